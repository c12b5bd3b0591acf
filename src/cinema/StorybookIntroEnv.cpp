/*
 * Plays the picture book as a state machine: Start leads to Intro, Idle and Outro, which repeat
 * once per page until the last page or a skip leads to Finish and the switch to the first stage.
 * The constructor loads every palette image and bank of the two packs up front, so turning a page
 * only looks palettes up by path hash. Entering Intro advances m_pageIndex and reads the page's
 * timings, text and palette range from its bank; the updates then turn state time into palette
 * step, text alpha and light. Nothing may call Page() before the first Intro, because the index
 * starts at -1.
 */
#include "cinema/StorybookIntroEnv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFilePak.h"
#include "qzHashString.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSteamStats.h"
#include "qzTextComponent.h"
#include "qzTexture.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kPass = 6;  // drawn after the stage, on the screen camera
constexpr int32_t kMusicScene = 2;
constexpr int32_t kPreloadPalette = 0, kPreloadBank = 1;
constexpr int32_t kExitOutType = 5, kExitInType = 4;
constexpr float kExitOutHold = 0.3f;
constexpr uint32_t kTextBufferSize = 2048;
constexpr uint32_t kTextAlignment = 12;
constexpr float kTextSpacing = 0.5f;
constexpr int32_t kFontPalettes[3] = {97, 98, 99};
constexpr int32_t kCyclePage = 4;
constexpr const char* kCyclePalettes[4] = {"palettes/storyBookVorozer/storyBook_Vorozer5_18.png",
                                           "palettes/storyBookVorozer/storyBook_Vorozer5_19.png",
                                           "palettes/storyBookVorozer/storyBook_Vorozer5_20.png",
                                           "palettes/storyBookVorozer/storyBook_Vorozer5_21.png"};

// Default depth falls with the layer number: layer 0 gets 14, layer 6 gets 2.
float LayerDepth(int32_t layer) { return 2.0f * float(StorybookIntroEnv::kMaxLayers - layer); }

void SetClearBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xff000000u);
    clear->m_clearColourFlag = 1;
}
}  // namespace

StorybookIntroEnv::StorybookIntroEnv() {
    DialogueManager::Get().Init();
    const uint32_t playerType = SaveManager::Get()->GetActiveRecord().uPlayerType;
    m_playerType = playerType < uint32_t(StorybookPage::kCampaignCount) ? playerType : 0;  // a damaged save reads as 0

    // The common pack goes first, so the campaign's banks can name palettes from either pack,
    // while the common banks find only their own. If both packs hold the same path, FindPalette
    // returns the common image.
    LoadPack(kCommonPak, 0);
    char campaignPak[64];
    snprintf(campaignPak, sizeof(campaignPak), kCampaignPak, StorybookPage::GetToken(m_playerType));
    LoadPack(campaignPak, 1);

    m_stateMachine.m_listener = this;
    // Components that are members of this object are added with false, those created with new are
    // added with true.
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Start);
    SetClearBlack();
    m_strings.Bind("menus/menus.stb");
    AddComponent(&m_soundEmitter, false);

    qzRenderPass* pass = qzRenderPass::Get(kPass);
    // The same seven layers serve every page; EnterPage rebinds them to the page's bank and hides
    // the ones it does not need.
    for (int32_t i = 0; i < kMaxLayers; ++i) {
        qzAnimComponent* layer = new qzAnimComponent(pass);
        layer->SetAnb(kLayerBank);
        layer->Play(kSequence, 1);
        layer->m_position = qzVec3(0.0f, 0.0f, 0.0f);
        layer->m_sprite.m_depthBias = LayerDepth(i);
        AddComponent(layer, true);
        m_layers[i] = layer;
    }

    for (int32_t i = 0; i < 3; ++i) m_fontPalettes[i] = PaletteManager::Get()->GetPalette(kFontPalettes[i], true);
    m_text = new qzTextComponent();
    m_text->Setup(pass, "fonts/pressStart_8.fnt", "test", 0xffffffffu, kTextAlignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                  false, false, qzTextBox{});
    m_text->m_position = qzVec3(0.0f, 0.0f, -1.0f);
    m_text->m_renderObject.m_extraSpacing = kTextSpacing;
    // The text refers to the m_fontPalettes array itself, so the array is filled first and must
    // stay in place as long as the text exists.
    m_text->m_renderObject.m_palettes = m_fontPalettes;
    m_text->m_renderObject.m_paletteCount = 3;
    m_text->SetAlpha(0.0f);
    m_text->SetVisible(false);
    AddComponent(m_text, true);

    AddComponent(&m_skipPrompt, false);
    // Other buttons only bring the line up; the skip itself still takes start.
    m_skipPrompt.m_showOtherButtons = true;

    qzSteamStats::SetInt(kStatNewGames, -1, qzSteamStats::GetInt(kStatNewGames, -1) + 1);

    m_pages = StorybookPage::GetPages(m_playerType);
    m_pageCount = StorybookPage::kPageCount;
    // EnterPage increments before it reads the page, so the first Intro lands on page 0.
    m_pageIndex = -1;
}

StorybookIntroEnv::~StorybookIntroEnv() {
    if (m_bStopMusic) m_soundEmitter.StopByKey(kMusicEvents[m_playerType], true);
    SetClearBlack();
    // The layers and preloads draw with the palettes: they go first.
    DestroyComponents();
    // With a render device the deletion is deferred through it; without one the textures are
    // deleted at once.
    for (uint32_t i = 0; i < m_paletteCount; ++i) {
        if (qzRenderDevice::GetIfExists()) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_palettes[i]);
        else delete m_palettes[i];
        m_palettes[i] = nullptr;
    }
    for (AssetRef& pack : m_packs) pack.Reset();
}

// Palette images first, then the banks, whose default palettes name those images.
void StorybookIntroEnv::LoadPack(const char* path, int32_t slot) {
    // m_paletteCount and m_preloadCount run on across both calls, so the limits of 255 palettes
    // and 20 preloads hold for the two packs together. Too many palettes trip an assertion, while
    // surplus banks are only logged and skipped.
    AssetRef& pack = m_packs[slot];
    pack = AssetManager::GetAsset(path);
    QZ_ASSERT_TEXT(pack && pack->GetPak(), "pack", "storybook pack \"%s\" missing", path);
    const qzFilePak* pak = pack->GetPak();
    AssetManager::ForEachPakEntry(pak, [&](const PakEntryInfo& entry) {
        if (entry.m_preloadKind != kPreloadPalette) return;
        QZ_ASSERT_TEXT(m_paletteCount < kPaletteCount, "m_paletteCount < kPaletteCount", "%s", path);
        qzTexture* texture = new qzTexture();
        qzTexture::LoadPng(texture, entry.m_path);
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(texture->GetPixels());
        const uint32_t width = texture->GetWidth();
        // The entry count is measured from the pixels; an image without readable pixels counts its
        // full width.
        texture->m_paletteEntryCount =
            float(pixels ? StorybookPage::GetPaletteLength(pixels, width * texture->GetHeight(), width) : width);
        m_palettes[m_paletteCount] = texture;
        m_paletteHashes[m_paletteCount] = qzHashString(entry.m_path);
        ++m_paletteCount;
    });
    AssetManager::ForEachPakEntry(pak, [&](const PakEntryInfo& entry) {
        if (entry.m_preloadKind != kPreloadBank) return;
        if (m_preloadCount >= kMaxPreloads) {
            qzLog("Storybook pack \"%s\" holds more than %u banks: \"%s\" is not preloaded\n", path, kMaxPreloads,
                  entry.m_path);
            return;
        }
        const qzAnbBankRef bank = qzAnbBank::Acquire(entry.m_path);
        const char* palette =
            qzAnbBank::GetPropertyString(qzAnbBank::FindProperty(bank->GetBankProperties(), qzHashString("defaultPal")));
        QZ_ASSERT_TEXT(palette, "propPal", "bank \"%s\" of \"%s\" has no \"defaultPal\"", entry.m_path, path);
        qzLog(" Load with pal %s\n", palette ? palette : "");
        qzAnimComponent* preload = new qzAnimComponent(qzRenderPass::Get(kPass));
        // A default palette that was not loaded is logged by FindPalette, and the bank is then set
        // up with a null palette.
        preload->SetAnb(entry.m_path, palette ? FindPalette(palette) : nullptr);
        preload->SetVisible(false);
        AddComponent(preload, true);
        m_preloads[m_preloadCount++] = preload;
    });
}

void StorybookIntroEnv::Update(float dt) {
    qzEnv::Update(dt);
    // Added after the base update, so whatever runs inside that update sees the total without this
    // frame's dt.
    m_totalTime += dt;
}

qzTexture* StorybookIntroEnv::FindPalette(const char* path) const {
    const uint32_t hash = qzHashString(path);
    for (uint32_t i = 0; i < m_paletteCount; ++i) {
        if (m_paletteHashes[i] == hash) return m_palettes[i];
    }
    qzLog(" UH OH, CAN't FIND %s\n", path);
    return nullptr;
}

// Reads from the layer the page names as its property layer, so it gives this page's values only
// once EnterPage has bound the layers to the new bank. The result is null when neither name
// exists.
const char* StorybookIntroEnv::GetPageString(const char* name) const {
    const qzAnimComponent* layer = m_layers[Page().m_propertyLayer];
    char suffixed[128];
    snprintf(suffixed, sizeof(suffixed), "%s_%s", name, StorybookPage::GetToken(m_playerType));
    const char* value = layer->GetPropertyString(suffixed);
    return value ? value : layer->GetPropertyString(name);
}

// The fallback covers only a missing property; one that is present but not numeric reads as 0
// through atof.
float StorybookIntroEnv::PageFloat(const char* name, float fallback) const {
    const char* value = GetPageString(name);
    return value ? float(atof(value)) : fallback;
}

int32_t StorybookIntroEnv::PageInt(const char* name, int32_t fallback) const {
    const char* value = GetPageString(name);
    return value ? int32_t(atoi(value)) : fallback;
}

// Maps a position from 0 to 1 onto a palette step and from there onto an image number. With
// m_palStart 0, m_palCount 22 and a first palette of 1, position 0.5 gives step 10 and image 11,
// and position 1 gives step 21 and image 22. Without force an unchanged step returns early, which
// spares the lookup and leaves a palette set by CycleVorozerPalette in place.
void StorybookIntroEnv::SetPaletteFade(float position, bool force) {
    const float p = std::clamp(position, 0.0f, 1.0f);
    const int32_t step = m_palStart + int32_t(float(m_palCount - Page().m_firstPalette) * p);
    if (!force && step == m_currentPaletteIndex) return;
    m_currentPaletteIndex = step;
    // The step equal to m_palNotVisible borrows the image of step 1. Visibility is decided
    // separately below: the layers are hidden at step 0 whatever m_palNotVisible holds.
    const int32_t number = (step == m_palNotVisible ? 1 : step) + Page().m_firstPalette;
    char path[256];
    Page().FormatPalettePath(number, path, sizeof(path));
    m_currentPalette = FindPalette(path);
    for (int32_t i = 0; i < m_layerCount; ++i) {
        m_layers[i]->m_sprite.m_palette = m_currentPalette;
        m_layers[i]->SetVisible(step != 0);
    }
}

// Loops four palettes on one page of the reaper's book, and does nothing elsewhere. It replaces
// the layers' palette but leaves m_currentPaletteIndex alone, so it must run after SetPaletteFade
// in the same update, and the outro fade takes over again as soon as its step changes.
void StorybookIntroEnv::CycleVorozerPalette() {
    if (m_playerType != uint32_t(StorybookPage::kReaper) || m_pageIndex != kCyclePage) return;
    m_cycleTimer -= m_stateMachine.m_lastDt;
    if (m_cycleTimer <= 0.0f) {
        // The timer restarts in full, so one call advances at most one frame however long dt was.
        m_cycleTimer = kCycleTime;
        m_cycleFrame = (m_cycleFrame + 1) % 4;
    }
    m_currentPalette = FindPalette(kCyclePalettes[m_cycleFrame]);
    for (int32_t i = 0; i < m_layerCount; ++i) m_layers[i]->m_sprite.m_palette = m_currentPalette;
}

void StorybookIntroEnv::SetLight(float f) {
    m_light = StorybookPage::GetPageLight(Page(), m_playerType, m_pageIndex, f);
    ControllerLight::SetAll(m_light);
}

void StorybookIntroEnv::EnterPage() {
    ++m_pageIndex;
    m_text->SetVisible(false);
    const StorybookPage& page = Page();
    m_layerCount = kMaxLayers;
    for (int32_t i = 0; i < kMaxLayers; ++i) {
        qzAnimComponent* layer = m_layers[i];
        layer->SetAnb(page.m_anbPath);
        layer->Play(kSequence, 1, 0.0f);
        layer->SetVisible(true);
        const qzAnbSequenceNode* sequence = layer->GetSequence();
        // Layer i shows frame i of the sequence, so the frame count decides how many layers the
        // page has: with five frames the loop stops at i = 5 and layers 0 to 4 remain.
        if (!sequence || sequence->m_frameCount < uint32_t(i + 1)) {
            m_layerCount = i;
            break;
        }
        layer->SetFrame(uint32_t(i));
        layer->SetFrameTimeLeft(0.0f);
        // The shift value belongs to the sprite renderer; this screen only reads past it.
        const char* depth = layer->GetPropertyString("d");
        layer->m_sprite.m_depthBias = depth ? float(atof(depth)) : LayerDepth(i);
        // When several layers carry the property, the last one read wins; palCountEnter below can
        // still override it.
        if (const char* count = layer->GetPropertyString("palCount")) m_palCount = atoi(count);
    }
    for (int32_t i = m_layerCount; i < kMaxLayers; ++i) m_layers[i]->SetVisible(false);

    m_palCount = PageInt("palCountEnter", m_palCount);
    m_palNotVisible = 0;
    m_palStart = PageInt("palStart", 0);
    m_cycleTimer = kCycleTime;
    m_cycleFrame = 0;
    // Forced, because the new page has to take its own palette even when the step number equals
    // the one left by the previous page.
    SetPaletteFade(0.0f, true);

    m_timeIntro = PageFloat("time_intro", 0.5f);
    // Defaults to the picture's fade time, so it has to be read after m_timeIntro. Without the
    // property the text starts when the picture is fully in.
    m_textIntro = PageFloat("text_intro", m_timeIntro);
    m_textFade = PageFloat("text_fade", 1.0f);
    m_timeIdle = PageFloat("time_idle", 2.0f);
    m_timeOutro = PageFloat("time_outro", 0.5f);

    const qzAnimComponent* propertyLayer = m_layers[page.m_propertyLayer];
    if (const qzAnbProperty* box = propertyLayer->FindPropertyByName("text_box")) {
        // Positions scale by 0.1 and sizes by 0.2, with m_value as the width: an m_x of 50 and a
        // width of 100 become 5 and 20. A page without a rectangle keeps the text's current box
        // and position.
        if (box->GetType() == qzAnbBank::kProperty_Rect) {
            m_text->SetBox(2, 0.2f * box->m_value, 0.2f * box->m_height, 0.0f);
            m_text->m_position = qzVec3(0.1f * box->m_x, 0.1f * box->m_y, -1.0f);
        }
    }
    m_text->m_renderObject.m_alignment = kTextAlignment;

    const char* key = GetPageString("text_string");
    QZ_ASSERT_TEXT(key, "propStr", "page %i of \"%s\" has no \"text_string\"", m_pageIndex, page.m_anbPath);
    // A key of a single space is used as the text itself, which gives a page without words and no
    // table lookup. A missing key or row becomes an empty string.
    const char* row = key ? (strcmp(key, " ") == 0 ? key : m_strings.Get(key)) : "";
    char text[kTextBufferSize];
    snprintf(text, sizeof(text), "%s", row ? row : "");
    // The name codes are replaced in place, hence the local copy; the text swaps then work on the
    // filtered result.
    DialogueManager::ApplyNameCodeFilters(text);
    m_text->SetText(BodySwap::ApplyTextSwaps(text));
    m_text->SetAlpha(0.0f);
    m_text->SetVisible(true);
}

void StorybookIntroEnv::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Start:
            for (qzAnimComponent* layer : m_layers) layer->SetVisible(false);
            break;
        case kState_Intro: EnterPage(); break;
        case kState_Idle:
            // Completes a text fade that began late: with time_intro 0.5, text_fade 1 and
            // text_intro 1, the intro ends at 1.5 seconds with the text at half alpha.
            m_text->SetAlpha(1.0f);
            SetPaletteFade(1.0f, true);
            break;
        case kState_Outro:
            if (GetPageString("palFade")) {
                m_palStart = m_currentPaletteIndex;
                // Makes the outro run on from the current step to the image numbered palFade. From
                // step 21 with palFade 30 and a first palette of 1, the count is 9, so the last
                // step is 21 + 8 = 29, which is image 30.
                m_palCount = PageInt("palFade", 0) - m_palStart;
            }
            m_palNotVisible = PageInt("palNotVisible", m_palNotVisible);
            break;
        case kState_Finish:
            m_skipPrompt.m_enabled = false;
            m_text->SetVisible(false);
            qzWorldManager::RequestState(kExitOutType, kFirstStage, kExitInType, -1.0f, -1.0f, kExitOutHold);
            break;
        default: break;
    }
}

void StorybookIntroEnv::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kState_Start: m_stateMachine.RequestState(kState_Intro); break;
        case kState_Intro: {
            const int32_t music = kMusicEvents[m_playerType];
            // Checked on every update of the first two pages, so the music is started again if it
            // is not playing by then; later pages never start it.
            if (m_pageIndex <= 1 && t > kMusicDelay && !m_soundEmitter.IsPlaying(music)) m_soundEmitter.Play(kMusicScene, music);
            SetPaletteFade(t / m_timeIntro, false);
            if (t / m_timeIntro >= 1.0f) CycleVorozerPalette();
            // The intro lasts until the later of the text's start and the picture fade plus one
            // text fade. The defaults give max(0.5, 1.5) = 1.5 seconds.
            const float end = std::max(m_textIntro, m_timeIntro + m_textFade);
            if (t > m_textIntro) m_text->SetAlpha(std::clamp((t - m_textIntro) / m_textFade, 0.0f, 1.0f));
            SetLight(t / end);
            if (t > end) m_stateMachine.RequestState(kState_Idle);
            break;
        }
        case kState_Idle:
            CycleVorozerPalette();
            if (t > m_timeIdle) m_stateMachine.RequestState(kState_Outro);
            break;
        case kState_Outro: {
            const float u = t / m_timeOutro;
            // A start step of 0 replays the intro's range backwards down to the hidden step 0. Any
            // other start runs forwards, as the palFade range set on entering the outro needs.
            SetPaletteFade(m_palStart != 0 ? u : 1.0f - u, false);
            m_text->SetAlpha(std::clamp(1.0f - u, 0.0f, 1.0f));
            SetLight(1.0f - u);
            // Going back to Intro is what turns the page, since EnterPage advances the index. On
            // the last of seven pages, index 6, 6 + 1 equals the count and the book finishes.
            if (t > m_timeOutro) m_stateMachine.RequestState(m_pageIndex + 1 == m_pageCount ? kState_Finish : kState_Intro);
            break;
        }
        case kState_Finish:
            // Asked again while refused, so a request made during another switch never strands the player.
            if (!qzWorldManager::IsStatePending()) {
                qzWorldManager::RequestState(kExitOutType, kFirstStage, kExitInType, -1.0f, -1.0f, kExitOutHold);
            }
            break;
        default: break;
    }
    // Until kSkipDelay has passed the prompt is kept disabled, which also clears any request it
    // holds. The check follows the switch, so a skip is requested after any state change the page
    // asked for in the same update. Finish is excluded, so the exit is not entered a second time.
    if (m_totalTime > kSkipDelay) {
        m_skipPrompt.m_enabled = m_stateMachine.GetState() != kState_Finish;
        if (m_skipPrompt.m_skipRequested && m_stateMachine.GetState() != kState_Finish) {
            m_stateMachine.RequestState(kState_Finish);
        }
    } else {
        m_skipPrompt.m_enabled = false;
    }
}
