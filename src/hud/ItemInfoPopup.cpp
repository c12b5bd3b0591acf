/*
 * Runs the window of a collected item as a state machine driven by Update: it waits out the delay,
 * opens a tiled frame, fills it once the frame has stopped moving, closes on a button and then
 * reports finished. Show asks the world to hold the stage for the popup, and the closing state or
 * the destructor withdraws it again. Mode 0 builds text and icon, mode 2 makes no frame and waits
 * for m_ready, and other modes open a frame without contents. The parts belong to m_children;
 * m_texts and m_icon are further pointers used to reach and hide them.
 */
#include "hud/ItemInfoPopup.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "hud/InterfaceTables.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/RelicHUD.h"
#include "hud/TiledRectAnim.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqWorld.h"
#include "tables/SoundTables.h"

namespace {
constexpr int32_t kSoundScene = 0;
constexpr int32_t kPopupAlchemist = 1, kPopupReaper = 2;
constexpr int32_t kNoRelicSlot = 26, kAlwaysUpgradedSlot = 24;
constexpr uint32_t kNameColour = 0xFF0038FCu, kWhite = 0xFFFFFFFFu;
constexpr float kNameDepthOffset = 4.0f;
constexpr uint32_t kCentred = 4, kCentredWrapped = 20;
const char* const kUseKey = InterfaceTables::kItemInfoStringKeys[0];
const char* const kUseAltKey = InterfaceTables::kItemInfoStringKeys[1];
const char* const kTrashKey = InterfaceTables::kItemInfoStringKeys[2];
constexpr const char kSkeletonAltKey[] = "relic_spq_skeleton_desc_lvl1_alt";

bool In(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }
bool Japanese(uint32_t language) {
    return language == kLanguage_JapaneseKanji || language == kLanguage_JapaneseKana;
}
// The five languages with longer words.
bool WideLanguage(uint32_t language) {
    return language == kLanguage_Italian || language == kLanguage_German || language == kLanguage_French ||
           language == kLanguage_Spanish || language == kLanguage_BrazilianPortuguese;
}
// Player types above 3 count as hero 0, which also keeps the shift in AlternateInput between 0 and
// 3.
uint32_t Hero(const SaveSlotRecord& record) { return record.uPlayerType <= 3 ? record.uPlayerType : 0u; }

// The relic behind the item is upgraded: slot 24 always counts as upgraded.
bool UpgradedRelic(int32_t itemType, const SaveSlotRecord& record) {
    const int32_t slot = GetRelicSlot(itemType);
    // The bound comes first, so an item whose slot is 26 or more does not reach the level lookup.
    return slot < kNoRelicSlot && (slot == kAlwaysUpgradedSlot || GetRelicUpgradeLevel(record, slot) > 0);
}
bool AlternateInput(const SaveSlotRecord& record) {
    // One bit per hero: for hero 2 a mask of 4 gives true and a mask of 3 gives false.
    return (SaveData::GetGlobalBlock().uRelicInputType >> Hero(record)) & 1u;
}
uint32_t MapColour(uint32_t colour) {
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && palettes->IsOverrideActive()) {
        return palettes->MapFromSourcePalette(palettes->m_overrideIndex, colour);
    }
    return colour;
}
qzRenderPass* Pass() { return qzRenderPass::Get(qzRenderPass::kPass_Hud); }
}  // namespace

uint32_t ItemInfoPopup::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Items with a case of their own are settled first, whatever their relic level. The rest start
// from 11 by 6 tiles, widened for languages with longer words and made a row taller for the
// reaper's upgraded relics, whose description holds two levels. For the reaper in German, an
// upgraded relic gives {13, 7, 19} and a plain one {13, 6, 17}.
ItemInfoPopup::FrameSize ItemInfoPopup::GetFrameSize(int32_t itemType, uint32_t language,
                                                     const SaveSlotRecord& record) {
    switch (itemType) {
    case 101:
        return {15, 7, language == kLanguage_English || language == kLanguage_French ? 17 : 19};
    case 66: return {13, 6, 17};
    case 28: return {13, 6, 19};
    case 61: case 144: case 169: return {13, 7, 19};
    case 138: case 139: return {WideLanguage(language) ? 13 : 11, 5, 17};
    default: break;
    }
    // English does not reach the reaper's rule below: an upgraded relic keeps the 11 by 6 frame
    // there, except for item 154.
    if (language == kLanguage_English) {
        return itemType == 154 && UpgradedRelic(itemType, record) ? FrameSize{13, 7, 17} : FrameSize{11, 6, 17};
    }
    int32_t columns = 11;
    // Spanish has to be tested before WideLanguage, which includes it too and would give 13
    // columns instead of 15.
    if (language == kLanguage_Spanish || language == kLanguage_Russian) columns = 15;
    else if (WideLanguage(language)) columns = 13;
    if (Hero(record) == kPopupReaper && UpgradedRelic(itemType, record)) return {columns, 7, 19};
    return {columns, 6, 17};
}

ItemInfoPopup::ItemInfoPopup(int32_t itemType, const qzVec3& position, int32_t mode, float delay)
    : m_itemType(itemType), m_position(position), m_delay(delay), m_mode(mode) {
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
}

ItemInfoPopup::~ItemInfoPopup() {
    // A popup deleted while it still holds the stage must not stay registered.
    if (tqWorld* world = tqWorld::TryGet(); world && world->m_pPauseObject == this) {
        world->m_pPauseObject = nullptr;
        world->m_pauseKind = tqWorld::kPause_None;
    }
    m_children.DestroyComponents();
}

void ItemInfoPopup::Update(float dt) {
    m_emitter.Update(dt);
    tqWorld* world = tqWorld::TryGet();
    switch (m_state) {
    case kState_Waiting:
        // The delay stands still while something else holds the stage. A delay of 0.01 with
        // updates of 1/60 second runs out in the first one.
        if (m_delay > 0.0f && (!world || world->m_pauseKind == tqWorld::kPause_None)) m_delay -= dt;
        if (m_delay <= 0.0f && !m_opened) Show();
        if (m_mode == 2) {
            if (m_ready) m_state = kState_Shown;
        } else if (m_frame && !m_frame->IsAnimating()) {
            // Waits for the opening movement to end, so text and icon do not appear over a
            // half-open frame.
            BuildText();
            m_state = kState_Shown;
        }
        break;
    case kState_Shown: {
        qzInput* input = qzInput::GetIfExists();
        const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
        if (!controller) break;
        for (const char* action : {"start", "buttonA", "buttonB", "buttonC"}) {
            // Any nonzero value counts, with no check that the press is new. The first one found
            // ends the scan, so the window closes and sounds once.
            if (controller->GetActionValueByName(action) == 0.0f) continue;
            if (m_frame) m_frame->Close();
            SoundTables::Play(m_emitter, kSoundScene, kCloseSound);
            HideContents();
            m_state = kState_Closing;
            break;
        }
        break;
    }
    case kState_Closing:
        if (!m_frame || !m_frame->IsAnimating()) {
            if (world && world->m_pauseKind == kOverlayKind) {
                world->m_pPauseObject = nullptr;
                world->m_pauseKind = tqWorld::kPause_None;
            }
            if (world && world->m_pPauseObject == this) world->m_pPauseObject = nullptr;
            m_state = kState_Finished;
        }
        break;
    default: break;
    }
    m_children.UpdateComponents(dt);
}

void ItemInfoPopup::Show() {
    // Set at once so that Update calls Show a single time, though the state stays waiting while
    // the frame opens.
    m_opened = true;
    if (m_mode != 2) {
        const FrameSize size = GetFrameSize(m_itemType, qzPlatform::Get().GetLanguage(), SaveManager::Get()->GetActiveRecord());
        m_descWidth = size.descWidth;
        m_frame = new TiledRectAnim(0, false);
        m_frame->m_animatable = 1;
        m_frame->m_pass = Pass();
        // Under the palette override the tiles take its remapped copies, as the stage around them does.
        if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && palettes->IsOverrideActive()) {
            m_frame->m_paletteHookOption = 1;
        }
        m_frame->Build(uint32_t(size.columns), uint32_t(size.rows));
        m_frame->SetVisible(true);
        // Half the tile counts, rounded down, place the frame about the screen centre: 11 by 6
        // gives -5 tiles - 0.8 across and 3 tiles + 0.8 up. The popup's m_position plays no part
        // here; it moves the texts.
        m_frame->m_position = qzVec3(-float(size.columns / 2) * TiledRectAnim::kTileSize - 0.8f,
                                     float(size.rows / 2) * TiledRectAnim::kTileSize + 0.8f, 0.9f);
        m_frame->Open();
        m_children.AddComponent(m_frame, true);
    }
    SoundTables::Play(m_emitter, kSoundScene, kOpenSound);
    // Not owned: the HUD deletes the popup, so a shop replacing the overlay must not.
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(kOverlayKind, this, false);
}

qzTextComponent* ItemInfoPopup::AddText(const char* text, uint32_t colour, uint32_t alignment, float boxWidth,
                                        const qzVec3& position) {
    if (!qzFileReader::IsInData(InterfaceTables::kMenuFont)) return nullptr;
    auto* component = new qzTextComponent();
    const qzTextBox box{1, boxWidth, 0.0f, 0.0f};
    component->Setup(Pass(), InterfaceTables::kMenuFont, text, MapColour(colour), alignment, qzVec3(1.0f, 1.0f, 1.0f),
                     0, 0, true, false, box);
    component->m_position = position;
    component->SetVisible(true);
    m_children.AddComponent(component, true);
    // A text past kMaxTexts would still be drawn, but HideContents would not reach it; BuildText
    // adds three at most.
    if (m_textCount < kMaxTexts) m_texts[m_textCount++] = component;
    return component;
}

void ItemInfoPopup::BuildText() {
    if (m_mode != 0) return;
    const uint32_t language = qzPlatform::Get().GetLanguage();
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const ItemDefine& row = ItemDefines::Get(m_itemType);
    const int32_t item = m_itemType;
    const qzVec3& p = m_position;
    // Shared vertical shift of the use line and the description, built up by the steps below. Item
    // 138 with a one-line German name ends at -1.2 + 0.4 = -0.8, so its description stands at p.y
    // + 0.2.
    float d = 0.0f;

    // 1. Name.
    const float nameY = language == kLanguage_JapaneseKanji ? 4.7f : 4.5f;
    qzTextComponent* name = AddText(m_strings.GetOrBlank(row.nameKey), kNameColour, kCentred, 17.0f,
                                    p + qzVec3(item == 66 ? 1.2f : 0.0f, nameY, 0.0f));
    // Takes the position changes below when there is no name component.
    qzVec3 unused;
    qzVec3& namePosition = name ? name->m_position : unused;
    if (name) {
        name->StoreOffset(qzVec3(0.0f, 0.0f, kNameDepthOffset));
        name->m_renderObject.m_shownLines = 2;
        // The name gets its line limit and one update before its width and line count are read, as
        // the icon's place and d depend on them.
        name->Update(1.0f / 60.0f);
    }
    // Half the centred name's width plus one unit puts the icon to its left: a width of 6 gives
    // -4.
    float iconX = -(name ? name->GetTextWidth() : 0.0f) / 2.0f - 1.0f;
    float iconY = p.y + 4.1f;
    if (name && name->GetLineCount() > 1) {
        name->m_renderObject.m_extraSpacing = 0.2f;
        d = -0.8f;
    }

    // 2. Item adjustments, in order.
    switch (item) {
    case 30: case 99: case 100: case 164: case 165: case 101: case 28: case 144: iconX -= 0.4f; break;
    case 66: iconX += 0.8f; break;
    case 138: case 139:
        namePosition.y -= 2.0f;
        d -= 1.2f;
        if (WideLanguage(language) || language == kLanguage_Russian) d += 0.4f;
        iconX -= 0.8f;
        iconY = p.y + 2.9f;
        break;
    case 16: case 17: iconX -= 0.2f; break;
    default: break;
    }
    if (item == 101) iconY -= 0.4f, namePosition.y -= 0.4f, d += 0.8f;
    if (item == 93) iconY += 0.2f;
    if (item == 61 || item == 169 || item == 144) namePosition.y -= 0.4f, d += 0.8f;

    // 3. Use line; the alchemist cannot use the armoured hero's relics.
    const bool alchemistRelic = Hero(record) == kPopupAlchemist && In(item, 33, 45);
    if (alchemistRelic) {
        // With no use line to make room for, the description moves up by 0.8.
        d += 0.8f;
    } else if (In(item, 33, 45) || In(item, 90, 98) || In(item, 146, 157)) {
        AddText(m_strings.GetOrBlank(AlternateInput(record) ? kUseAltKey : kUseKey), kWhite, kCentred, 30.0f,
                p + qzVec3(-0.01f, d + 3.0f, 0.0f));
    }

    // 4. Description.
    const char* descKey = row.promptKey[0] != '\0' ? row.promptKey : row.descKey;
    if (item == 156 && !AlternateInput(record)) descKey = kSkeletonAltKey;
    // For the alchemist, items 43 and 44 keep their own text, while the other relics from 33 to 45
    // show the one under kTrashKey.
    if (alchemistRelic && item != 43 && item != 44) descKey = kTrashKey;
    qzTextComponent* description = AddText(m_strings.GetOrBlank(descKey), kWhite, kCentredWrapped, float(m_descWidth),
                                           p + qzVec3(0.0f, d + 1.0f, 0.0f));
    if (description) description->m_renderObject.m_extraSpacing = item == 61 || item == 169 ? 0.3f : 0.2f;

    // 5. Icon.
    m_icon = new ItemIcon();
    // Built once the steps above have settled iconX and iconY; Create adds the item's own vertical
    // offset on top of them.
    m_icon->Create(qzVec3(iconX, iconY, p.z - 1.0f), Pass(), false, item);
    m_children.AddComponent(m_icon, true);

    // 6. The reaper's upgraded relic shows its level-2 text beside the level-1 one.
    if (Hero(record) == kPopupReaper && In(item, InterfaceTables::kLevelTwoFirstItem, InterfaceTables::kLevelTwoLastItem) && UpgradedRelic(item, record)) {
        char levelTwoKey[128];
        InterfaceTables::MakeLevelTwoKey(row.descKey, levelTwoKey, sizeof(levelTwoKey));
        char combined[qzTextComponent::kFormatBufferSize];
        const char* format = Japanese(language) ? "%s\n<f cn=en>%s</f>" : "%s <f cn=en>%s</f>";
        qzLocalizedFormat::Format(combined, sizeof(combined), format, levelTwoKey,
                                  {m_strings.GetOrBlank(descKey), m_strings.GetOrBlank(levelTwoKey)});
        if (description) {
            // Both levels go into the existing component, so the order and number of texts stay as
            // they were.
            description->SetText(combined);
            // The two levels stand on lines of their own, inside a margin of one unit each side.
            if (Japanese(language)) description->SetBox(1, float(m_descWidth) - 1.0f, 0.0f, 0.0f);
        }
        if (m_icon->m_pSprite) {
            // Holds frame 1, the one SetRelicLevelFrame picks for level 1; the huge time left
            // keeps the animation from moving on.
            m_icon->m_pSprite->SetFrame(1);
            m_icon->m_pSprite->SetFrameTimeLeft(FLT_MAX);
        }
    }
}

// The frame is left visible so that its closing movement can still be seen. Texts and icon are
// hidden, not deleted; the destructor disposes of them through m_children.
void ItemInfoPopup::HideContents() {
    for (int32_t i = 0; i < m_textCount; ++i) m_texts[i]->SetVisible(false);
    if (m_icon) m_icon->SetVisible(false);
}
