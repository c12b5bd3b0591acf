/*
 * Draws an item as a sprite built from its row in ItemDefines, with border and overlay as further
 * sprites about the same point. Create builds the sprite and then runs SetItem, which later calls
 * use to change the item; both go through LoadRow when the bank or sequence has to change. The
 * sprite's own position carries m_offset, so SetPosition adds it and GetPosition takes it off,
 * keeping border and overlay on the unshifted point. The level, palette and fancy border calls
 * work from the m_itemType set last.
 */
#include "hud/ItemIcon.h"

#include <algorithm>

#include "hud/HudTables.h"
#include "hud/ItemDefines.h"
#include "hud/RelicHUD.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"

namespace {
constexpr const char kRelicsSequence[] = "relics";
constexpr const char kJapaneseSequence[] = "JPN";
constexpr const char kFancyBorder[] = "relicBorderFancy";
constexpr int32_t kMidasCoin = 37;
constexpr int32_t kAlwaysFancySlot = 24;

bool ShowsNothing(int32_t type) { return type == 0 || type == 102 || !ItemDefines::IsValid(type); }
bool IsReaperRelic(int32_t type) { return type >= 146 && type <= 157; }

qzTexture* Palette(int32_t index) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && index >= 0 ? palettes->GetPalette(index, true) : nullptr;
}

void LoadBank(qzAnimComponent* sprite, const char* bank, int32_t bankPalette) {
    // A bank absent from the data leaves the sprite as it was, so callers check GetBank before
    // playing a sequence.
    if (qzFileReader::IsInData(bank)) sprite->SetAnb(bank, Palette(bankPalette));
}

// Clamped before the cast: a row frame of -1 gives 0, where a plain cast would give 4294967295.
uint32_t ShownFrame(int32_t frame) { return frame < 0 ? 0u : uint32_t(frame); }
}  // namespace

uint32_t ItemIcon::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

ItemIcon::~ItemIcon() { m_children.DestroyComponents(); }

bool ItemIcon::TakesOffset(int32_t type, float* offset) {
    if (type == 29) *offset = kScrollOffset;
    else if (type == 58 || type == 134 || type == 171 || type == 172) *offset = kCoinOffset;
    else return false;
    return true;
}

void ItemIcon::Create(const qzVec3& position, qzRenderPass* pass, bool withBorder, int32_t itemType) {
    m_itemType = itemType;
    QZ_ASSERT_TEXT(m_itemType < ItemDefines::kItemTypeCount, "m_itemType < ItemDefines::kItemTypeCount");
    m_pSprite = new qzAnimComponent(pass);
    m_pSprite->m_position = position;
    // These two types skip LoadRow and take the items bank directly; the SetItem call below then
    // hides the sprite.
    if (itemType == 0 || itemType == 102) {
        LoadBank(m_pSprite, HudTables::kItemsBank, -1);
        if (m_pSprite->GetBank()) m_pSprite->Play(kRelicsSequence, -1, 0.0f);
    } else {
        LoadRow(itemType);
    }
    m_pSprite->m_scale = qzVec3(1.0f, 1.0f, 0.0f);
    m_pSprite->SetVisible(true);
    m_children.AddComponent(m_pSprite, true);
    // Runs after the position is set because it shifts the sprite by the type's offset: type 29
    // placed at y 5.0 ends at 4.2, while GetPosition still answers 5.0.
    SetItem(itemType, false);
    if (!withBorder) return;
    SetBorder(pass, false);
    // Swaps the plain border just made for the fancy sequence; without the bank the plain one
    // stays.
    if (IsReaperRelic(itemType) && qzFileReader::IsInData(HudTables::kReaperRelicBank)) {
        m_pBorder->SetAnb(HudTables::kReaperRelicBank);
        m_pBorder->Play(kFancyBorder, -1, 1.0f);
    }
}

// The row's bank, sequence (held), frame and palette; "JPN" for the coin while Japanese text is active.
void ItemIcon::LoadRow(int32_t itemType) {
    const ItemDefine& row = ItemDefines::Get(itemType);
    LoadBank(m_pSprite, row.bank, row.bankPalette);
    if (!m_pSprite->GetBank()) return;
    const bool japanese = itemType == kMidasCoin && SessionManager::Exists() && IsJapaneseText();
    m_pSprite->Play(japanese ? kJapaneseSequence : row.sequence, -1, 0.0f, true);
    m_pSprite->SetFrame(japanese ? 0u : ShownFrame(row.frame));
    ApplyPalette(row.itemPalette);
}

void ItemIcon::ApplyPalette(int32_t palette) {
    // A negative index or a palette that cannot be had leaves the present palette in place.
    if (qzTexture* texture = Palette(palette)) m_pSprite->m_sprite.m_palette = texture;
}

void ItemIcon::SetItem(int32_t itemType, bool forceReload) {
    m_itemType = itemType;
    if (!m_pSprite) return;
    if (ShowsNothing(itemType)) {
        m_pSprite->SetVisible(false);
        return;
    }
    m_pSprite->SetVisible(true);
    const ItemDefine& row = ItemDefines::Get(itemType);
    // When bank and sequence already match the row, setting the frame and palette is enough, so
    // the full load is kept for a mismatch or a forced call.
    if (forceReload || !m_pSprite->GetBank() || !m_pSprite->IsSequence(row.sequence) || !m_pSprite->IsAnb(row.bank)) {
        LoadRow(itemType);
    } else {
        const bool japanese = itemType == kMidasCoin && SessionManager::Exists() && IsJapaneseText();
        if (japanese) m_pSprite->Play(kJapaneseSequence, -1, 0.0f);
        m_pSprite->SetFrame(japanese ? 0u : ShownFrame(row.frame));
        ApplyPalette(row.itemPalette);
    }
    float offset = 0.0f;
    if (TakesOffset(itemType, &offset)) {
        // Adds the difference, not the whole offset, so repeated calls do not drift: going from
        // type 29 (-0.8) to type 58 (-0.6) moves the sprite by +0.2, and a second call with 58 by
        // 0.
        m_pSprite->m_position.y += offset - m_offset.y;
        m_offset.y = offset;
    }
}

void ItemIcon::SetBorder(qzRenderPass* pass, bool small) {
    if (!m_pBorder) {
        m_pBorder = new qzAnimComponent(pass);
        m_children.AddComponent(m_pBorder, true);
    }
    LoadBank(m_pBorder, HudTables::kHudBank, -1);
    if (m_pBorder->GetBank()) m_pBorder->Play(small ? "itemBorderSmall" : "itemBorder", -1, 1.0f);
    m_pBorder->m_position = GetPosition() + qzVec3(0.0f, 0.0f, small ? 0.1f : 0.0f);
    m_pBorder->m_scale = qzVec3(1.0f, 1.0f, 0.0f);
    m_pBorder->SetVisible(true);
}

uint32_t ItemIcon::RelicLevel() const {
    const int32_t slot = GetRelicSlot(m_itemType);
    if (slot == kAlwaysFancySlot) return 1;
    return GetRelicUpgradeLevel(SaveManager::Get()->GetActiveRecord(), slot);
}

void ItemIcon::SetBorderFancy() {
    if (!m_pBorder) {
        m_pBorder = new qzAnimComponent(m_pSprite ? m_pSprite->m_pass : nullptr);
        m_pBorder->m_position = GetPosition();
        m_children.AddComponent(m_pBorder, true);
    }
    LoadBank(m_pBorder, HudTables::kReaperRelicBank, -1);
    if (m_pBorder->GetBank()) m_pBorder->Play(kFancyBorder, -1, 1.0f);
    const int32_t slot = GetRelicSlot(m_itemType);
    // Kept in a member because SetVisible consults it later. It reflects the item and the save at
    // this moment, so this method has to run again after either changes. The slot range is tested
    // before RelicLevel is asked.
    m_fancyBorderVisible = slot >= 1 && slot < kRelicSlotCount && (slot == kAlwaysFancySlot || RelicLevel() >= 1);
    m_pBorder->SetVisible(m_fancyBorderVisible);
}

void ItemIcon::SetRelicLevelFrame() {
    // Levels above 2 share the last frame: level 3 gives frame 2.
    if (m_pSprite) m_pSprite->SetFrame(std::min(RelicLevel(), 2u));
}

void ItemIcon::SetChalicePalette() {
    if (!m_pSprite || (m_itemType != 43 && m_itemType != 44)) return;
    // Type 43 reads chalice 0 and type 44 chalice 1; the content is itself an item type, whose row
    // supplies the palette.
    const uint32_t content = SaveData::GetChaliceContent(uint32_t(m_itemType - 43));
    ApplyPalette(ItemDefines::Get(int32_t(content)).itemPalette);
}

void ItemIcon::SetVisible(bool on) {
    if (m_pSprite && !ShowsNothing(m_itemType)) m_pSprite->SetVisible(on);
    if (m_pBorder) m_pBorder->SetVisible(on && m_fancyBorderVisible);
    if (m_pOverlay) m_pOverlay->SetVisible(on);
}

void ItemIcon::SetPosition(const qzVec3& position) {
    if (m_pSprite) m_pSprite->m_position = position + m_offset;
    if (m_pBorder) m_pBorder->m_position = position;
    if (m_pOverlay) m_pOverlay->m_position = position + qzVec3(0.0f, 0.0f, -0.01f);
}

qzVec3 ItemIcon::GetPosition() const { return m_pSprite ? m_pSprite->m_position - m_offset : qzVec3(); }

void ItemIcon::AddOverlay(qzRenderPass* pass) {
    if (m_pOverlay) return;
    m_pOverlay = new qzAnimComponent(pass);
    m_pOverlay->m_position = GetPosition() + qzVec3(0.0f, 0.0f, -0.01f);
    m_pOverlay->m_scale = qzVec3(1.0f, 1.0f, 0.0f);
    m_pOverlay->SetVisible(true);
    m_children.AddComponent(m_pOverlay, true);
}

void ItemIcon::ShowTradedInMark(qzRenderPass* pass) {
    if (!qzFileReader::IsInData(HudTables::kHudBank)) return;
    AddOverlay(pass);
    m_pOverlay->SetAnb(HudTables::kHudBank);
    m_pOverlay->Play("plagueOverheatIcon", -1, 1.0f);
}

void ItemIcon::RemoveOverlay() {
    if (!m_pOverlay) return;
    // Detached before the delete, or m_children would keep a pointer to a freed sprite; the null
    // then lets AddOverlay build a new one.
    m_children.RemoveComponent(m_pOverlay);
    delete m_pOverlay;
    m_pOverlay = nullptr;
}

void ItemIcon::Update(float dt) { m_children.UpdateComponents(dt); }
