/*
 * Turns linked rows of a dialogue table into pages of text with a portrait and a voice, then shows
 * them and reacts to the buttons. Init loads the tables and builds the frames; Start refuses to
 * run before it, then follows the row links and fills the fixed page table. Update does the rest
 * on each call: it reveals the current page, offers options at a branch, moves on, and at the end
 * handles the trigger and clears the pages. Update can call Start and itself again through options
 * and triggers, so state read before such a call may be stale after it.
 */
#include "media/DialogueManager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "save/BodySwap.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/SoundTables.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzCamera.h"
#include "qzFileReader.h"
#include "qzFont.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"
#include "qzTextFormatter.h"
#include "qzTextTag.h"
#include "qzWorldManager.h"

int32_t g_dialogueNumber = 0;

namespace {
// kCol_Text has to stay last. It has no entry in kColumnNames, because the text column is named
// after the language and is looked up again on each language change.
enum Column { kCol_Speaker, kCol_NextID, kCol_NextID2, kCol_NextID3, kCol_Branch, kCol_Trigger, kCol_Text };
constexpr const char* kColumnNames[] = {"Speaker", "NextID", "NextID2", "NextID3", "Branch", "Trigger"};
// The position in this list is the character index: m_characterIndex picks the prefix here and its
// hash in m_prefixHashes, so the order matters.
constexpr const char* kPrefixes[DialogueManager::kCharacters] = {"TQM_", "TQF_", "PRQ_", "PLQ_", "SPQ_", "KQ_", "DEF_"};
constexpr uint32_t kDefaultPass = 6;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPlayerTypeCrowned = 3;
constexpr uint32_t kUnmappedSpeaker = 0xC6602662u;  // its portrait is never remapped
constexpr float kRevealCap = 10000.0f;
constexpr float kHalfWidth = 20.0f, kHalfHeight = 12.0f;  // the 40 x 24 unit screen before it is set up
constexpr int32_t kChallengeMode = 3;
constexpr uint32_t kCurioPrice = 1000, kArmorPrice = 800;
// One donation sets one bit of uDonation: curios use bits 0 to 2 and armor bits 4 to 6. A
// kDonationBits above 4 would make the two groups overlap.
constexpr uint32_t kCurioFirstBit = 0, kArmorFirstBit = 4, kDonationBits = 3;
constexpr float kArrowCycle = 80.0f, kArrowShownAfter = 40.0f;  // sixtieths of a second
constexpr uint32_t kTextAlignment = 81, kOptionAlignment = 84;

// Both buffers are reused for each row that Start walks. s_nameText receives the row's formatted
// text without the speaker's name; s_formatted receives the text that is laid out, with the name
// in front when one is shown.
char s_nameText[DialogueManager::kTextBufferSize];
char s_formatted[DialogueManager::kTextBufferSize];

float BorderY() { return qzRenderDevice::GetIfExists() ? qzRenderDevice::Get()->GetBorderOffset().y : 0.0f; }
// The screen's left, right and top edges in world units.
struct ScreenEdges {
    float left, right, top;
};
ScreenEdges Edges() {
    const qzCamera& camera = qzCamera::GetScreen();
    float halfWidth = camera.GetViewWidth() * 0.5f, halfHeight = camera.GetViewHeight() * 0.5f;
    // A camera without a view size would put all edges on the eye's position. With the fallback
    // and an eye at the origin the edges are -20, 20 and 12.
    if (halfWidth <= 0.0f || halfHeight <= 0.0f) halfWidth = kHalfWidth, halfHeight = kHalfHeight;
    const qzVec3& eye = camera.GetEye();
    return ScreenEdges{eye.x - halfWidth, eye.x + halfWidth, eye.y + halfHeight};
}

uint32_t Utf8Count(const char* text, const char* end) {
    // Utf8Length runs to a NUL, so the range is copied out to give it one at the right place.
    std::string part(text, size_t(end - text));
    return Utf8Length(part.c_str());
}

// The letters of a name wrapped in a colour tag count alone.
uint32_t VisibleNameLength(const char* name) {
    // Counting starts after the first closing angle bracket and stops at the next opening one, so
    // Bob inside a colour tag counts 3 and the tag's own letters do not. A name without a bracket
    // counts whole.
    const char* open = strchr(name, '>');
    if (!open) return Utf8Count(name, name + strlen(name));
    const char* close = strchr(open + 1, '<');
    return Utf8Count(open + 1, close ? close : open + 1 + strlen(open + 1));
}

// The session's name code can turn the text Japanese; without a session only the language does.
bool JapaneseText() { return SessionManager::Exists() ? IsJapaneseText() : qzPlatform::Get().IsJapanese(); }

bool IsCrownedHero() { return SaveManager::Get()->GetActiveRecord().uPlayerType == kPlayerTypeCrowned; }
}  // namespace

DialogueManager& DialogueManager::Get() {
    static DialogueManager s_instance;
    return s_instance;
}

DialogueManager::~DialogueManager() { Close(); }

// An empty cell and an absent table both come back as null, so callers need only one test for
// "nothing here".
const char* DialogueManager::Cell(int32_t row, int32_t column) const {
    const char* text = m_dialogue ? m_dialogue->Get(row, column) : nullptr;
    return text && *text ? text : nullptr;
}

void DialogueManager::Init() {
    if (!m_pass) m_pass = qzRenderPass::Get(kDefaultPass);
    // On a second call the tables, frames and arrow are kept, and the speakers are read again only
    // if the language has changed.
    if (m_initialised) {
        ReloadLanguage(false);
        return;
    }
    qzStringTable::Acquire(kDialoguePath, m_dialogue);
    qzStringTable::Acquire(kSpeakersPath, m_speakerTable);
    const ScreenEdges edges = Edges();
    const float top = edges.top + BorderY();
    auto newFrame = [&](uint32_t columns, float x) {
        TiledRectAnim* frame = new TiledRectAnim(kFrameStyle, false);
        frame->m_paletteHookOption = 1;
        frame->m_pass = m_pass;
        frame->Build(columns, kFrameRows);
        frame->m_position = qzVec3(x, top, 0.0f);
        frame->SetVisible(false);
        return frame;
    };
    // The portrait frame starts at the left edge and the text frame one portrait frame's width
    // further right, so a change of kPortraitFrameColumns also moves the text frame.
    if (!m_textFrame) m_textFrame = newFrame(kTextFrameColumns, edges.left + TiledRectAnim::kTileSize * kPortraitFrameColumns);
    if (!m_portraitFrame) m_portraitFrame = newFrame(kPortraitFrameColumns, edges.left);
    if (!m_arrow) {
        m_arrow = new qzAnimComponent(m_pass);
        // A still image that blinks through its visibility.
        if (qzFileReader::IsInData(kArrowBank)) {
            m_arrow->SetAnb(kArrowBank);
            m_arrow->Play(kArrowSequence, -1, 0.0f);
            m_arrow->SetFrame(0);
        }
        m_arrow->m_position = qzVec3(edges.right - 1.4f, top - 4.1f, 0.0f);
        m_arrow->SetVisible(false);
    }
    const qzStringTable& dialogue = *m_dialogue.Get();
    // These columns do not depend on the language and are looked up once. The text column is
    // filled in by ReloadLanguage.
    for (int c = 0; c < kCol_Text; ++c) {
        m_columns[c] = dialogue.FindIndex(kColumnNames[c], dialogue.GetColumnBuckets(), dialogue.GetColumnBucketCount());
    }
    for (uint32_t c = 0; c < kCharacters; ++c) m_prefixHashes[c] = qzHashString(kPrefixes[c]);
    m_pageTime = 0.0f;
    m_currentPage = m_pageCount = 0;
    // Must be set before the reload, which returns at once while the manager is not initialised.
    m_initialised = true;
    ReloadLanguage(true);
}

// Finds the text column for the current language and rebuilds the speaker list. Pages that are
// already laid out keep their old text. Pointers into m_speakers, and the names and paths taken
// from it, do not survive the rebuild.
void DialogueManager::ReloadLanguage(bool force) {
    const int32_t language = int32_t(qzPlatform::Get().GetLanguage());
    if (!m_initialised || (!force && language == m_language)) return;
    const qzStringTable& dialogue = *m_dialogue.Get();
    const char* languageName = qzPlatform::GetLanguageName(uint32_t(language));
    m_columns[kCol_Text] = dialogue.FindIndex(languageName, dialogue.GetColumnBuckets(), dialogue.GetColumnBucketCount());
    m_language = language;

    const qzStringTable& speakers = *m_speakerTable.Get();
    auto cell = [&](int32_t row, const char* column) -> const char* {
        const int32_t index = speakers.FindIndex(column, speakers.GetColumnBuckets(), speakers.GetColumnBucketCount());
        if (index == qzStringTableFormat::kInvalidIndex) return nullptr;
        const char* text = speakers.Get(row, index);
        return text && *text ? text : nullptr;
    };
    const std::string swapColumn = std::string(languageName) + "Swap";
    m_speakers.clear();
    // Row 0 is left out and each later row adds one entry, even without a key, so an index into
    // m_speakers is the table row less one. Pages keep that index rather than a pointer, and it
    // still fits after a reload.
    for (uint32_t row = 1; row < speakers.GetRowCount(); ++row) {
        Speaker speaker;
        const char* key = cell(int32_t(row), "Speaker");
        speaker.key = key ? key : "";
        speaker.keyHash = key ? qzHashString(key) : 0;
        if (const char* text = cell(int32_t(row), "Portrait")) speaker.portrait = text;
        if (const char* text = cell(int32_t(row), "PortraitKing")) speaker.crownedPortrait = text;
        if (const char* text = cell(int32_t(row), "Anim")) speaker.anim = text;
        if (const char* text = cell(int32_t(row), "Palette")) speaker.palette = text;
        if (const char* text = cell(int32_t(row), languageName)) {
            speaker.name = text;
            speaker.hasName = true;
        }
        // Only language 0 has a separate column for swapped names; in the others the swapped name
        // equals the normal one. An empty swapped name falls back to the normal name.
        const char* swapped = language == 0 ? cell(int32_t(row), swapColumn.c_str()) : speaker.name.c_str();
        speaker.swappedName = swapped ? swapped : "";
        const bool useSwapped = swapped && *swapped && BodySwap::IsNameTextSwapped(speaker.key.c_str());
        speaker.displayName = useSwapped ? speaker.swappedName : speaker.name;
        const char* voice = cell(int32_t(row), "VO");
        speaker.voiceEvent = voice ? qzSoundManager::Get().FindEventIndex(voice) : kNoVoice;
        const char* wildcard = cell(int32_t(row), "Wildcard");
        // A wildcard of 0 means the record serves whichever character is played. Otherwise it
        // holds the hash of one character's prefix, to be compared with m_prefixHashes.
        speaker.wildcard = wildcard ? qzHashString(wildcard) : 0;
        m_speakers.push_back(speaker);
    }
}

bool DialogueManager::InitIfNeeded() {
    if (!m_initialised && qzFileReader::IsInData(kDialoguePath)) Init();
    return m_initialised;
}

// The voice is stopped while its handle is still held, and the pages go before the frames and
// tables. Pointers are nulled, so a second Close, such as the one from the destructor, deletes
// nothing twice. After it Init builds everything anew.
void DialogueManager::Close() {
    StopVoice();
    m_voice.Reset();
    ClearLines();
    delete m_textFrame;
    delete m_portraitFrame;
    delete m_arrow;
    m_textFrame = m_portraitFrame = nullptr;
    m_arrow = nullptr;
    m_speakers.clear();
    m_lastSpeaker = -1;
    m_dialogue.Reset();
    m_speakerTable.Reset();
    m_initialised = false;
}

const DialogueManager::Speaker* DialogueManager::FindSpeaker(uint32_t hash) const {
    for (const Speaker& speaker : m_speakers) {
        if (speaker.keyHash == hash) return &speaker;
    }
    return nullptr;
}

// A negative index stands for the current character. The match is on the wildcard alone, so a
// record without one is not found this way.
const DialogueManager::Speaker* DialogueManager::FindCharacterRecord(int32_t characterIndex) const {
    if (!m_initialised) return nullptr;
    if (characterIndex < 0) characterIndex = m_characterIndex;
    if (characterIndex >= int32_t(kCharacters)) return nullptr;
    for (const Speaker& speaker : m_speakers) {
        if (speaker.wildcard == m_prefixHashes[characterIndex]) return &speaker;
    }
    return nullptr;
}

// The portrait a speaker shows: the crowned hero's own when the record has one, the Japanese variant while the
// text is Japanese; null without one.
const char* DialogueManager::PortraitOf(const Speaker* speaker) const {
    if (!speaker) return nullptr;
    const std::string& path =
        IsCrownedHero() && !speaker->crownedPortrait.empty() ? speaker->crownedPortrait : speaker->portrait;
    if (path.empty()) return nullptr;
    return JapaneseText() ? GetLocalizedPortraitPath(path.c_str()) : path.c_str();
}

const char* DialogueManager::GetCharacterPortrait(int32_t characterIndex) const {
    return PortraitOf(FindCharacterRecord(characterIndex));
}

const char* DialogueManager::GetCharacterName(int32_t characterIndex) const {
    const Speaker* speaker = FindCharacterRecord(characterIndex);
    return speaker ? speaker->displayName.c_str() : nullptr;
}

const DialogueManager::Speaker* DialogueManager::GetLineSpeaker(int32_t line) const {
    if (!m_initialised) return nullptr;
    int32_t index = m_lastSpeaker;
    if (m_pageCount > 0) {
        // Past the last page m_currentPage equals m_pageCount, so a negative line is pulled back:
        // with 3 pages, 3 becomes 2. With no pages at all the speaker of the last page built is
        // used, which is how it can still be asked for after the pages are cleared.
        const uint32_t page = line < 0 ? std::min(m_currentPage, m_pageCount - 1) : uint32_t(line);
        if (page >= m_pageCount) return nullptr;
        index = m_pages[page].speaker;
    }
    return index >= 0 && index < int32_t(m_speakers.size()) ? &m_speakers[index] : nullptr;
}

// Returns the path of the portrait, not a readable name; GetSpeakerDisplayName gives the text.
const char* DialogueManager::GetSpeakerName(int32_t line) const { return PortraitOf(GetLineSpeaker(line)); }

const char* DialogueManager::GetSpeakerDisplayName(int32_t line) const {
    const Speaker* speaker = GetLineSpeaker(line);
    return speaker ? speaker->displayName.c_str() : nullptr;
}

qzVec3 DialogueManager::GetTextAnchor() const {
    const ScreenEdges edges = Edges();
    return qzVec3(edges.left + 5.5f, edges.top + BorderY() - 0.8f, 0.0f);
}

qzVec3 DialogueManager::GetPortraitPosition() const {
    const ScreenEdges edges = Edges();
    return qzVec3(edges.left + 2.4f, edges.top + BorderY() - 2.4f, 0.0f);
}

void DialogueManager::SetRenderPass(qzRenderPass* pass) {
    m_pass = pass;
    for (TiledRectAnim* frame : {m_textFrame, m_portraitFrame}) {
        if (!frame) continue;
        const bool shown = frame->IsVisible();
        // The frame is hidden while it still has its old pass, and only then is the pass changed.
        // The earlier visibility is then written straight to the field, without going through
        // SetVisible.
        frame->SetVisible(false);
        frame->m_pass = pass;
        frame->m_visible = shown ? 1 : 0;
    }
}

void DialogueManager::ApplyPaletteOverride() {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    const bool active = palettes && palettes->IsOverrideActive();
    qzTexture* texture = active ? palettes->GetPalette(palettes->m_overrideIndex, true) : nullptr;
    const int32_t index = active ? palettes->m_overrideIndex : -1;
    for (TiledRectAnim* frame : {m_textFrame, m_portraitFrame}) {
        if (!frame) continue;
        frame->m_paletteTexture = texture;
        frame->m_paletteIndex = index;
    }
    // The arrow has no palette index to clear, so it is given back its own base palette when there
    // is no override or the override has no texture.
    if (m_arrow) m_arrow->m_sprite.m_palette = active && texture ? texture : m_arrow->m_basePalette;
}

void DialogueManager::PlaySound(int32_t event) { SoundTables::Play(m_emitter, kSoundScene, event); }

void DialogueManager::PlayVoice() {
    if (m_currentPage >= m_pageCount) return;
    const int32_t event = m_pages[m_currentPage].voiceEvent;
    // The once-per-page voice does not start again; any other starts again once the last one ended.
    if (m_voicePlaying && (event == kVoiceOncePerPage || m_voice)) return;
    // m_voicePlaying is left false here, so the next Update tries again and the voice starts once
    // the transition is over.
    if (qzWorldManager::IsTransitioning()) return;
    if (qzSoundEvent* held = m_voice.Get()) held->Stop(false);
    m_voice = SoundTables::Play(m_emitter, kSoundScene, event);
    m_voicePlaying = true;
}

// Clearing m_voicePlaying is what lets the next page start its voice, including one that plays
// once per page. Repeated calls are cheap, which matters because Update calls this on each pass
// over a revealed page.
void DialogueManager::StopVoice() {
    if (!m_voicePlaying) return;
    if (qzSoundEvent* held = m_voice.Get()) held->Stop(false);
    m_voice.Reset();
    m_voicePlaying = false;
}

void DialogueManager::SetWorldDisplay(bool on) const {
    tqWorld* world = tqWorld::GetIfExists();
    // In challenge mode the display flag is left as it is, both when a dialogue opens and when it
    // ends.
    if (world && world->GetMode() != kChallengeMode) world->m_display = on ? 1 : 0;
}

void DialogueManager::Donate(uint32_t price, uint32_t firstBit) {
    tqWorld* world = tqWorld::GetIfExists();
    QZ_ASSERT_TEXT(world, "s_singleton");
    if (!world) return;
    Player* player = world->m_pEnv ? world->m_pEnv->m_pPlayer[0] : nullptr;
    // Without a player, or with less than the price, nothing is taken and another dialogue is
    // started instead. The Update with zero time puts its first page on screen in the same frame.
    if (!player || player->GetMoney() < price) {
        Start("curioUpgrade_jar_needmore", true);
        Update(0.0f);
        return;
    }
    PlaySound(kDonationSound);
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    slot.uMoneySpent += price;
    player->RemoveMoney(price, true);
    // Sets the lowest clear bit of the group. With uDonation at 0x11 an armor donation finds bit 4
    // taken and sets bit 5, giving 0x31.
    for (uint32_t bit = firstBit; bit < firstBit + kDonationBits; ++bit) {
        if (!(slot.uDonation & (1u << bit))) {
            slot.uDonation |= 1u << bit;
            break;
        }
    }
}

void DialogueManager::HandleTrigger(const char* trigger) {
    if (!trigger) return;
    if (strcmp(trigger, "TriggerCurioDonate") == 0) Donate(kCurioPrice, kCurioFirstBit);
    else if (strcmp(trigger, "TriggerArmorDonate") == 0) Donate(kArmorPrice, kArmorFirstBit);
}

// With a prefix the search goes from the specific to the general: character 2 tries PRQ_, then
// DEF_, then TQM_ in front of the key. Character 0 has already tried TQM_ first, so that last step
// is left out.
int32_t DialogueManager::FindLineRow(const char* key, bool usePrefix) const {
    const qzStringTable& dialogue = *m_dialogue.Get();
    auto findRow = [&](const std::string& name) {
        return dialogue.FindIndex(name.c_str(), dialogue.GetRowBuckets(), dialogue.GetRowBucketCount());
    };
    if (!usePrefix) return findRow(key);
    int32_t row = findRow(std::string(kPrefixes[m_characterIndex]) + key);
    if (row == qzStringTableFormat::kInvalidIndex) row = findRow(std::string("DEF_") + key);
    if (row == qzStringTableFormat::kInvalidIndex && m_characterIndex != 0) row = findRow(std::string("TQM_") + key);
    return row;
}

bool DialogueManager::HasLine(const char* key, bool usePrefix) const {
    if (!m_dialogue || !key) return false;
    return FindLineRow(key, usePrefix) != qzStringTableFormat::kInvalidIndex;
}

const char* DialogueManager::GetString(int32_t row) const { return m_dialogue ? m_dialogue->Get(row, 0) : nullptr; }

// Paths are compared without regard to case. A path with no Japanese variant is returned as the
// same pointer, so the result may live only as long as the argument.
const char* DialogueManager::GetLocalizedPortraitPath(const char* path) {
    static const char* const kBanks[][2] = {
        {"dialogue/charPortraitKestrin.anb", "dialogue/charPortraitKestrinJPN.anb"},
        {"dialogue/charPortraitsPoQ.anb", "dialogue/charPortraitsPoQJPN.anb"},
        {"dialogue/charPortraitZubaz.anb", "dialogue/charPortraitZubazJPN.anb"},
        {"dialogue/charPortraitE.anb", "dialogue/charPortraitEJPN.anb"},
    };
    if (!path) return nullptr;
    for (const auto& bank : kBanks) {
        if (strcasecmp(path, bank[0]) == 0) return bank[1];
    }
    return path;
}

// Several pages can point at one layout, and only the page marked as owner deletes it; the others
// just drop the pointer. The whole tables are walked rather than the counts. m_lastSpeaker is left
// alone, so the last speaker can still be asked for.
void DialogueManager::ClearLines() {
    for (Page& page : m_pages) {
        delete page.portrait;
        delete page.japanesePortrait;
        page.portrait = page.japanesePortrait = nullptr;
        if (page.ownsText) delete page.text;
        page.text = nullptr;
        page.ownsText = false;
        page.reveal = 0.0f;
    }
    for (Option& option : m_options) {
        delete option.text;
        option.text = nullptr;
    }
    delete m_cursor;
    m_cursor = nullptr;
    m_optionCount = 0;
    m_pageTime = 0.0f;
    m_currentPage = m_pageCount = 0;
}

// The next Update sees a position past the end and clears the pages. It does not go through the
// step that handles a trigger, so the skipped dialogue's trigger does not run.
void DialogueManager::SkipToEnd() {
    m_currentPage = m_pageCount;
    m_pageTime = 0.0f;
}

float DialogueManager::GetRevealedCount() const {
    // With no current page the largest float is returned, so a test for "at least this many shown"
    // succeeds.
    return m_currentPage < m_pageCount ? m_pages[m_currentPage].reveal : 3.4028235e38f;
}

bool DialogueManager::IsPageRevealed() const {
    if (m_currentPage >= m_pageCount || !m_pages[m_currentPage].text) return false;
    return m_pages[m_currentPage].reveal >= float(m_pages[m_currentPage].text->m_renderObject.GetShownGlyphCount() - 1);
}

// The colours of the layout's colour tags move to the override palette. Once per layout: the pages of a row
// share it, and a colour mapped twice could move again.
void DialogueManager::RemapColourTags(qzTextComponent& layout, const PaletteManager& palettes) {
    // The cache hands out const entries, but the tag objects behind them are changed in place, so
    // the new colour stays with the layout for as long as it lives.
    const qzGlyphCacheEntry* entries = layout.m_renderObject.GetGlyphCache();
    for (int32_t i = 0; i < layout.m_renderObject.GetGlyphCacheSize(); ++i) {
        if (!(entries[i].flags & qzGlyphCacheEntry::kEntry_OpenTag) || !entries[i].item) continue;
        qzTextTag* tag = static_cast<qzTextTag*>(const_cast<void*>(entries[i].item));
        if (tag->m_type != qzTextTag::kType_Colour) continue;
        qzTextTagColour* colour = static_cast<qzTextTagColour*>(tag);
        colour->m_colour = palettes.MapFromSourcePalette(palettes.m_overrideIndex, colour->m_colour);
    }
}

uint32_t DialogueManager::TextColour() const {
    uint32_t colour = kWhite;
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && palettes->IsOverrideActive()) {
        colour = palettes->MapFromSourcePalette(palettes->m_overrideIndex, kWhite);
    }
    return colour;
}

// The caller owns the result. It starts hidden, and a null palette leaves the one the component
// already has.
qzAnimComponent* DialogueManager::NewPortrait(const char* bank, qzTexture* palette) const {
    qzAnimComponent* portrait = new qzAnimComponent(m_pass);
    portrait->SetAnb(bank);
    if (portrait->HasSequence("Default")) portrait->Play("Default", -1, 1.0f);
    if (palette) portrait->m_sprite.m_palette = palette;
    portrait->m_position = GetPortraitPosition();
    portrait->SetVisible(false);
    return portrait;
}

// Builds all pages at once and replaces whatever was showing, even when the key turns out not to
// exist. Text to insert into the rows must be in m_insertText beforehand. Nothing is visible until
// the next Update.
bool DialogueManager::Start(const char* key, bool usePrefix, ...) {
    QZ_ASSERT(m_initialised);
    if (!m_initialised) return false;
    m_pageTime = m_arrowTime = 0.0f;
    m_skipped = false;
    ClearLines();
    const qzStringTable& dialogue = *m_dialogue.Get();
    int32_t row = FindLineRow(key, usePrefix);
    QZ_ASSERT_TEXT(row != qzStringTableFormat::kInvalidIndex, "rowIndex != qzStringTableFormat::kInvalidIndex");
    if (row == qzStringTableFormat::kInvalidIndex) return false;

    const uint32_t language = qzPlatform::Get().GetLanguage();
    const uint32_t prefixHash = m_prefixHashes[m_characterIndex];
    const uint32_t colour = TextColour();
    PaletteManager* palettes = PaletteManager::GetIfExists();
    uint32_t previousSpeaker = 0;
    for (uint32_t rowsWalked = 0;; ++rowsWalked) {
        // A row whose text has no lines adds no page, so the page limit alone would not stop links
        // that run in a circle. The pages gathered so far are still shown.
        if (rowsWalked == kMaxRows) {
            qzLog("Dialogue \"%s\" walks more than %u rows: ended there\n", key, kMaxRows);
            m_waitForRelease = true;
            m_holdTime = 0.0f;
            return true;
        }
        const char* speakerCell = Cell(row, m_columns[kCol_Speaker]);
        const uint32_t speakerHash = speakerCell ? qzHashString(speakerCell) : 0;
        if (speakerHash == 0) return false;
        const Speaker* speaker = nullptr;
        // The first fitting record wins, so the table's order decides when a key appears more than
        // once. A record bound to another character is passed over.
        for (const Speaker& candidate : m_speakers) {
            if (candidate.keyHash == speakerHash && (candidate.wildcard == 0 || candidate.wildcard == prefixHash)) {
                speaker = &candidate;
                break;
            }
        }
        QZ_ASSERT_TEXT(speaker, "speakerAnim");
        if (!speaker) return false;
        const std::string& portraitPath =
            IsCrownedHero() && !speaker->crownedPortrait.empty() ? speaker->crownedPortrait : speaker->portrait;
        QZ_ASSERT_TEXT(!portraitPath.empty(), "speakerAnim");
        qzTexture* palette = nullptr;
        if (palettes && !speaker->palette.empty()) {
            const int32_t index = palettes->FindIndexByName(speaker->palette.c_str());
            if (index >= 0) palette = palettes->GetPalette(index, true);
        }
        // A record bound to the played character is drawn in the player's own palette, taken from
        // the hero type and armor in the active slot. This replaces the palette named in the
        // table.
        if (palettes && speaker->hasName && speaker->wildcard == prefixHash) {
            const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
            palette = palettes->GetPalette(PlayerUtil::GetPlayerPaletteId(true, 0, slot.uPlayerType, slot.uPlayerArmor), true);
        }

        const char* rowText = Cell(row, m_columns[kCol_Text]);
        if (m_insertText.empty()) {
            qzLocalizedFormat::Format(s_nameText, sizeof(s_nameText), rowText ? rowText : "", key, {});
        } else {
            qzLocalizedFormat::Format(s_nameText, sizeof(s_nameText), rowText ? rowText : "", key,
                                      {qzLocalizedFormat::Arg(m_insertText.c_str())});
        }
        uint32_t indent = 0;
        // The name is written only when the speaker changes. previousSpeaker starts at 0, a hash
        // refused above, so the first row shows its name unless names are turned off.
        if (speakerHash == previousSpeaker || !m_showNames) {
            snprintf(s_formatted, sizeof(s_formatted), "%s", s_nameText);
        } else {
            const char* name = speaker->hasName ? speaker->displayName.c_str() : "NEEDS NAME!";
            const bool japanese = language == kLanguage_JapaneseKanji || language == kLanguage_JapaneseKana;
            const char* separator = japanese ? "\xE3\x80\x8C" : ": ";
            // A name and text longer than the buffer are cut.
            if (snprintf(s_formatted, sizeof(s_formatted), "%s%s%s", name, separator, s_nameText) < 0) *s_formatted = 0;
            // Counts characters rather than bytes, because the reveal works in glyphs. Bob
            // followed by a colon and a space gives 5; the Japanese separator is three bytes but
            // adds only 1.
            indent = VisibleNameLength(name) + Utf8Count(separator, separator + strlen(separator));
        }
        previousSpeaker = speakerHash;
        ApplyNameCodeFilters(s_formatted);
        const char* final = BodySwap::ApplyTextSwaps(s_formatted);

        const uint32_t linesPerPage = language == kLanguage_JapaneseKanji ? 2 : 3;
        qzTextComponent* layout = new qzTextComponent();
        layout->Setup(m_pass, kFontPath, final, colour, kTextAlignment, qzVec3(1.0f, 1.0f, 1.0f), 0,
                      int32_t(linesPerPage), true, false, qzTextBox{1, kWrapWidth, 0.0f, 0.0f});
        layout->m_renderObject.m_extraSpacing = kLineSpacing;
        layout->m_position = GetTextAnchor();
        // Lays the text out now, so that the number of wrapped lines can be read just below.
        layout->Update(0.0f);
        bool taken = false;
        const char* trigger = Cell(row, m_columns[kCol_Trigger]);
        const qzTextFormatResults* results = layout->m_renderObject.GetResults();
        const uint32_t lineCount = results && results->numLines > 0 ? uint32_t(results->numLines) : 0;
        for (uint32_t p = 0; p * linesPerPage < lineCount; ++p) {
            // Content past the fixed page table is refused rather than written past it.
            if (m_pageCount >= kMaxPages) break;
            Page& page = m_pages[m_pageCount];
            page.row = row;
            // The distance from the start of the vector is the index; speaker must therefore point
            // into m_speakers itself and not at a copy.
            page.speaker = int32_t(speaker - m_speakers.data());
            m_lastSpeaker = page.speaker;
            const bool unmapped = speakerHash == kUnmappedSpeaker;
            page.portrait = NewPortrait(unmapped ? portraitPath.c_str() : BodySwap::RemapAnimBankPath(0, portraitPath.c_str()),
                                        palette);
            // Both portraits are made in advance, so Update can change between them on any frame
            // if the text turns Japanese or back.
            const char* japanese = GetLocalizedPortraitPath(portraitPath.c_str());
            page.japanesePortrait = NewPortrait(unmapped ? portraitPath.c_str() : BodySwap::RemapAnimBankPath(0, japanese),
                                                palette);
            page.text = layout;
            // The first page of the row owns the layout that the later ones borrow. Exactly one
            // owner is needed, since ClearLines deletes the text once for each owner.
            page.ownsText = p == 0;
            page.linesPerPage = linesPerPage;
            page.firstLine = p * linesPerPage;
            page.voiceEvent = speaker->voiceEvent;
            page.trigger = trigger ? trigger : "";
            page.branch.clear();
            page.reveal = 0.0f;
            page.indent = p == 0 ? indent : 0;
            taken = true;
            ++m_pageCount;
        }
        layout->SetVisible(false);
        // If the table was already full, no page refers to the layout and it has to be freed here.
        if (!taken) delete layout;
        else if (palettes && palettes->IsOverrideActive()) RemapColourTags(*layout, *palettes);
        // A branch ends the walk, because the row's link columns now hold the targets of the
        // options instead of the next row. BuildOptions reads them when the player gets there.
        if (const char* branch = Cell(row, m_columns[kCol_Branch])) {
            if (m_pageCount > 0) m_pages[m_pageCount - 1].branch = branch;
            return true;
        }
        const char* next = Cell(row, m_columns[kCol_NextID]);
        const int32_t nextRow = next ? dialogue.FindRowByHash(qzHashString(next)) : qzStringTableFormat::kInvalidIndex;
        // The button that opened the dialogue may still be down, so it has to be let go before it
        // can speed up the first page.
        if (nextRow == qzStringTableFormat::kInvalidIndex || m_pageCount >= kMaxPages) {
            m_waitForRelease = true;
            m_holdTime = 0.0f;
            return true;
        }
        row = nextRow;
    }
}

// An action name the controller does not know gives a negative index and counts as not pressed, as
// does a missing input system or controller.
bool DialogueManager::IsPressed(const char* action) const {
    qzInput* input = qzInput::GetIfExists();
    qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    if (!controller) return false;
    const int32_t index = controller->GetActionIndex(action);
    return index >= 0 && controller->GetActionValue(index) != 0.0f;
}

// The labels and the targets come from different rows. The labels form a chain that starts at the
// row named by the branch and follows NextID; the targets are the three link cells of the page's
// own row, matched to the labels by position.
void DialogueManager::BuildOptions() {
    const Page& page = m_pages[m_currentPage];
    const qzStringTable& dialogue = *m_dialogue.Get();
    std::vector<std::string> labels;
    int32_t labelRow = dialogue.FindIndex(page.branch.c_str(), dialogue.GetRowBuckets(), dialogue.GetRowBucketCount());
    while (labelRow != qzStringTableFormat::kInvalidIndex) {
        // More labels than option slots are refused, not written past the slots.
        if (labels.size() >= kMaxOptions) break;
        const char* label = Cell(labelRow, m_columns[kCol_Text]);
        labels.push_back(label ? label : "");
        const char* next = Cell(labelRow, m_columns[kCol_NextID]);
        labelRow = next ? dialogue.FindRowByHash(qzHashString(next)) : qzStringTableFormat::kInvalidIndex;
    }
    if (labels.empty()) return;
    const int32_t targets[kMaxOptions] = {m_columns[kCol_NextID], m_columns[kCol_NextID2], m_columns[kCol_NextID3]};
    m_optionCount = uint32_t(labels.size());
    // Each option is centred in an equal share of the text width: two options sit at one quarter
    // and three quarters, a single one in the middle.
    const float share = kWrapWidth / float(m_optionCount);
    const qzVec3 anchor = GetTextAnchor();
    float lineHeight = 0.0f;
    if (page.text && page.text->GetLineCount() > 0) {
        // The layout may hold more lines than one page shows, so the height is divided by no more
        // than the lines of a page.
        const int32_t lines = page.text->GetLineCount() < int32_t(page.linesPerPage) ? page.text->GetLineCount()
                                                                                     : int32_t(page.linesPerPage);
        lineHeight = page.text->GetTextHeight() / float(lines);
    }
    const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
    // Puts the options on the last line of the page: one line below the anchor with the two-line
    // kanji pages, two lines below with the three-line pages.
    const float y = kanji ? anchor.y - lineHeight - 0.4f : anchor.y - 2.0f * lineHeight - 0.3f;
    for (uint32_t i = 0; i < m_optionCount; ++i) {
        const char* target = Cell(page.row, targets[i]);
        m_options[i].target = target ? target : "";
        qzTextComponent* text = new qzTextComponent();
        text->Setup(m_pass, kFontPath, labels[i].c_str(), TextColour(), kOptionAlignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                    true, false, qzTextBox{1, share + 10.0f, 0.0f, 0.0f});
        text->m_position = qzVec3(anchor.x + share * 0.5f + float(i) * share, y, 0.0f);
        text->Update(0.0f);
        m_options[i].text = text;
    }
    m_selectedOption = 0;
    m_cursor = new CornerCursor(m_pass);
    m_cursor->m_moveSound = CornerCursor::kMoveSound;
    m_cursor->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Has to come last: it needs the option count, the selection and a laid-out text to measure.
    FitCursor();
}

void DialogueManager::HideBox() {
    if (m_textFrame) m_textFrame->SetVisible(false);
    if (m_portraitFrame) m_portraitFrame->SetVisible(false);
    if (m_arrow) m_arrow->SetVisible(false);
}

// Called after each change of the selection. Without options or a cursor it does nothing.
void DialogueManager::FitCursor() {
    if (!m_cursor || m_selectedOption < 0 || uint32_t(m_selectedOption) >= m_optionCount) return;
    m_cursor->MeasureText(m_options[m_selectedOption].text);
}

void DialogueManager::Update(float dt) {
    m_skipped = false;
    if (!m_initialised) return;
    // Runs before any test of the pages, so the emitter is also updated while no dialogue is open.
    m_emitter.Update(dt);
    if (int32_t(qzPlatform::Get().GetLanguage()) != m_language) ReloadLanguage(false);
    // The world's display comes back one update after the end. If a new dialogue has been started
    // meanwhile, its page turns the display off again further down.
    if (m_ended) {
        SetWorldDisplay(true);
        m_ended = false;
    }
    bool endedNow = false;
    if (m_currentPage >= m_pageCount) {
        // This is the update after the last page: the pages were left in place when the dialogue
        // ended and are only deleted now. m_ended is set so that the following update turns the
        // display on again.
        if (m_pageCount > 0) {
            StopVoice();
            HideBox();
            ClearLines();
            m_ended = true;
        } else {
            HideBox();
        }
    } else {
        Page& page = m_pages[m_currentPage];
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists(); queue && queue->GetItemCount() > 0) {
            // A notification covers the top of the screen: the box waits.
            HideBox();
            page.portrait->SetVisible(false);
            page.japanesePortrait->SetVisible(false);
            page.text->SetVisible(false);
            StopVoice();
            // Leaving here freezes the dialogue: the text does not advance, buttons are not read,
            // and the page goes on from the same letter later.
            return;
        }
        SetWorldDisplay(false);
        m_arrow->SetVisible(false);
        m_arrow->Update(dt);
        for (TiledRectAnim* frame : {m_textFrame, m_portraitFrame}) {
            frame->SetVisible(true);
            frame->Update(dt);
        }
        const uint32_t glyphCount = page.text->m_renderObject.GetShownGlyphCount();
        const float glyphs = float(glyphCount);
        // The speaker's name appears at once. With an indent of 5 the reveal starts at the fifth
        // glyph and only the spoken text is written out.
        if (float(page.indent) > page.reveal) page.reveal = float(page.indent);
        page.reveal += kRevealRate * dt;
        // The voice ends when one glyph is left. Until then PlayVoice is called on each update,
        // which starts a voice that had to wait and repeats one that has ended.
        if (page.reveal >= float(glyphCount - 1u)) StopVoice();
        else PlayVoice();
        bool complete = false;
        // Only a page that was complete at this point can be confirmed below. Fast-forward is
        // dropped here too, so it ends with the page it was started on.
        if (page.reveal >= glyphs) {
            m_fastForward = m_waitForRelease = false;
            m_holdTime = 0.0f;
            page.reveal = glyphs;
            complete = true;
        }
        if (page.reveal > kRevealCap) page.reveal = kRevealCap;
        page.text->m_renderObject.m_revealLimit = uint32_t(page.reveal);
        for (uint32_t i = 0; i < m_pageCount; ++i) {
            if (i == m_currentPage) continue;
            Page& other = m_pages[i];
            for (qzAnimComponent* portrait : {other.portrait, other.japanesePortrait}) {
                portrait->SetVisible(false);
                portrait->Update(dt);
            }
            // A page from the same row uses the same layout, and hiding it would hide the current
            // text as well.
            if (other.text == page.text) continue;
            other.text->SetVisible(false);
            // Only the owner updates a layout, so one shared by three pages does not run three
            // times as fast.
            if (other.ownsText) other.text->Update(dt);
        }
        page.text->m_renderObject.m_firstShownLine = int32_t(page.firstLine);
        page.text->SetVisible(true);
        page.text->Update(dt);
        const bool japanese = JapaneseText();
        page.portrait->SetVisible(!japanese);
        page.japanesePortrait->SetVisible(japanese);
        page.portrait->Update(dt);
        page.japanesePortrait->Update(dt);
        m_hasTrigger = !page.trigger.empty();
        // Copied on each update, so when the dialogue ends the trigger of the last page shown is
        // still at hand. Choosing an option overwrites it below.
        m_trigger = page.trigger;
        if (complete && !page.branch.empty() && m_optionCount == 0) {
            BuildOptions();
        } else if (complete && m_currentPage + 1 < m_pageCount) {
            // The arrow appears only while another page follows. Its clock runs in sixtieths: at
            // 0.5 s it stands at 30 and is hidden, at 1 s at 60 and is shown, at 1.5 s at 90,
            // which wraps to 10 and is hidden.
            m_arrow->SetVisible(std::fmod(std::trunc(m_arrowTime * 60.0f), kArrowCycle) > kArrowShownAfter);
        }
        m_pageTime += dt;
        m_arrowTime += dt;
        for (uint32_t i = 0; i < m_optionCount; ++i) m_options[i].text->Update(dt);
        if (m_optionCount > 0) {
            const int32_t selected = m_selectedOption;
            if (IsPressed("left")) {
                PlaySound(kOptionMoveSound);
                // The selection wraps at both ends: with three options, left from 0 goes to 2 and
                // right from 2 goes to 0.
                m_selectedOption = m_selectedOption == 0 ? int32_t(m_optionCount) - 1 : m_selectedOption - 1;
            }
            if (IsPressed("right")) {
                PlaySound(kOptionMoveSound);
                m_selectedOption = (m_selectedOption + 1) % int32_t(m_optionCount);
            }
            if (selected != m_selectedOption) FitCursor();
            if (m_cursor) m_cursor->Update(dt);
        }
        qzInput* input = qzInput::GetIfExists();
        if (input && input->GetPlayerController(0)) {
            const bool swapped = SaveData::GetGlobalBlock().uInputConfirmCancelSwap != 0;
            const bool confirm = IsPressed("buttonA") || IsPressed("buttonB") || IsPressed("buttonC");
            // While the button from an earlier step stays down, only the hold time grows; letting
            // go makes fast-forward available again.
            if (m_waitForRelease) {
                if (IsPressed("buttonA") || IsPressed("buttonB") || (IsPressed("buttonC") && swapped)) {
                    m_holdTime += dt;
                } else {
                    m_waitForRelease = false;
                    m_holdTime = 0.0f;
                }
            }
            if (!complete && !m_waitForRelease && confirm) m_fastForward = true;
            // Added after the shown length has been set, so the extra letters appear on the next
            // update.
            if (m_fastForward) page.reveal += kFastRevealRate * dt;
            if (complete && (confirm || (m_optionCount > 0 && IsPressed("start")))) {
                m_holdTime = 0.0f;
                m_fastForward = false;
                m_waitForRelease = true;
                // The swap setting exchanges which button cancels. Cancel does not choose at once:
                // it first moves to the last option, and pressed again there it confirms that
                // option like any other button.
                const bool cancel = IsPressed(swapped ? "buttonA" : "buttonB");
                if (m_optionCount > 0 && cancel && m_selectedOption != int32_t(m_optionCount) - 1) {
                    PlaySound(kOptionMoveSound);
                    m_selectedOption = int32_t(m_optionCount) - 1;
                    FitCursor();
                    if (m_cursor) m_cursor->Update(1.0f / 60.0f);
                } else if (m_optionCount > 0) {
                    m_skipAllowed = false;
                    PlaySound(kOptionConfirmSound);
                    const std::string target = m_options[m_selectedOption].target;
                    // An empty target or a trigger name ends the dialogue here. The branch page is
                    // the last page, so one step goes past the end; the Update below clears the
                    // pages, and the trigger is handled further down in this call.
                    // TriggerCurioDonate, for example, then reaches Donate with 1000 and bit 0.
                    if (target.empty() || target.compare(0, 7, "Trigger") == 0) {
                        ++m_currentPage;
                        m_pageTime = 0.0f;
                        m_trigger = target;
                        m_hasTrigger = !target.empty();
                    } else {
                        // The target is a full row key, so no character prefix is put in front.
                        // The Update that follows shows the new first page in this same frame.
                        Start(target.c_str(), false);
                    }
                    // The page (and its options) may be gone now: only the manager's own fields are read below.
                    Update(dt);
                    // The inner Update has just allowed skipping again. Options can be confirmed
                    // with start, and without this line the same press would also skip the
                    // dialogue it has just opened.
                    m_skipAllowed = false;
                } else {
                    ++m_currentPage;
                    m_pageTime = 0.0f;
                    if (m_currentPage < m_pageCount) PlayVoice();
                }
            }
            if (IsPressed("start") && m_skipAllowed && m_currentPage < m_pageCount) {
                // A choice cannot be skipped: start jumps to the branch page, and the large reveal
                // value makes it complete on the next update, when the options are built.
                if (!m_pages[m_pageCount - 1].branch.empty()) {
                    m_pageTime = 0.0f;
                    m_currentPage = m_pageCount - 1;
                    m_pages[m_currentPage].reveal = kRevealCap;
                    m_trigger = m_pages[m_currentPage].trigger;
                    m_hasTrigger = !m_trigger.empty();
                } else if (m_currentPage + 1 < m_pageCount) {
                    // The pages in between are never shown, so the last page's trigger is taken
                    // over by hand; otherwise the skipped dialogue would end with the current
                    // page's trigger.
                    m_trigger = m_pages[m_pageCount - 1].trigger;
                    m_hasTrigger = !m_trigger.empty();
                    m_pageTime = 0.0f;
                    m_currentPage = m_pageCount;
                    m_skipped = true;
                } else {
                    m_pageTime = 0.0f;
                    ++m_currentPage;
                }
            }
        }
        if (m_currentPage >= m_pageCount) {
            m_ended = true;
            endedNow = true;
        }
    }
    if (endedNow) {
        // A copy, because handling it can start another dialogue whose Update writes to m_trigger
        // while the name is still in use.
        const std::string trigger = m_trigger;
        HandleTrigger(m_hasTrigger ? trigger.c_str() : nullptr);
    }
    // Measures the time since a dialogue was last open; it goes back to zero as soon as a page is
    // current, including one opened by the trigger just above.
    m_finishedTime = m_currentPage >= m_pageCount ? m_finishedTime + dt : 0.0f;
    m_skipAllowed = true;
}

// Expects the lead byte to have been read already, with the cursor on the byte after it. If the
// byte before the cursor is not that lead, the answer is 0 and the cursor stays where it is.
uint32_t Utf8DecodeNext(uint8_t lead, const char** cursor) {
    // The engine's decoder reads from the lead byte; a NUL among the continuation bytes ends the text.
    const char* at = *cursor - 1;
    int32_t unlimited = -1;
    if (uint8_t(*at) != lead) return 0;
    const uint32_t code = qzUtf8Next(&unlimited, &at);
    *cursor = at;
    return code;
}

// Counts characters rather than bytes, so a three-byte character adds 1. Text with an invalid byte
// gives the count up to that byte.
uint32_t Utf8Length(const char* text) {
    uint32_t count = 0;
    const char* cursor = text;
    int32_t unlimited = -1;
    while (*cursor) {
        // The engine's reader answers 0 for an invalid lead byte (a stray continuation byte among them).
        if (qzUtf8Next(&unlimited, &cursor) == 0) break;
        ++count;
    }
    return count;
}
