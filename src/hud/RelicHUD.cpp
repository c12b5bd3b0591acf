/*
 * Turns a relic slot number into its item type, upgrade level and magic cost, and draws that slot
 * as an icon. The free functions read the slot table, the active save record and the session's
 * name codes. RelicHUD builds its sprites once in the constructor, then SetRelic picks bank,
 * sequence, frame, palette and border for a slot. Update calls SetRelic again when the contents of
 * a visible chalice no longer match those the icon was drawn with. The sprites live in m_children
 * and are destroyed with the RelicHUD.
 */
#include "hud/RelicHUD.h"

#include <algorithm>

#include "hud/HudTables.h"
#include "hud/ItemDefines.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderDevice.h"

#include "save/SaveManager.h"
#include "save/SessionManager.h"

namespace {
// Challenge cost rules: byte 9, bits 3 to 5 of the challenge's name codes.
constexpr uint32_t kCodeRelicsFree = 8 * 9 + 3;
// With byte 9 times 8 bits, the three rules come to codes 75, 76 and 77.
constexpr uint32_t kCodeRelicsHalf = 8 * 9 + 4;
constexpr uint32_t kCodeRelicsDouble = 8 * 9 + 5;

// The name code that makes the slot free; 0 for none.
uint32_t FreeCode(int32_t slot) {
    // Slot 1 gives code 6 and slot 10 gives 15; slots 13 to 22 map onto the same 6 to 15, so one
    // code frees a relic and a curio alike. Chalice slots 11 and 12 get 0.
    if (slot >= 1 && slot <= 10) return static_cast<uint32_t>(slot + 5);
    if (slot >= 13 && slot <= 22) return static_cast<uint32_t>(slot - 7);
    if (slot == 23) return 237;
    if (slot == 24) return 238;
    return 0;
}

// Without a session no code counts as active, so costs stay at their table values.
bool IsCodeActive(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

bool AllBits(uint32_t mask, int32_t first, int32_t last) {
    for (int32_t bit = first; bit <= last; ++bit) {
        if (!(mask & (1u << bit))) return false;
    }
    return true;
}
}  // namespace

int16_t GetRelicSlot(int32_t itemType) {
    // The range is answered before the table is searched: item type 45 gives 13 although no table
    // row holds it.
    if (itemType >= 33 && itemType <= 45) return int16_t(itemType - 32);
    for (int32_t slot = 0; slot < kRelicSlotCount; ++slot) {
        if (kRelicSlots[slot].itemType == itemType) return int16_t(slot);
    }
    return 0;
}

int32_t GetChaliceItemType(int32_t slot) {
    if (slot != 11 && slot != 12) return 0;
    return int32_t(SaveManager::Get()->GetActiveRecord().rChaliceContents[slot - 11]) + 46;
}

bool AllRelicsOwned(uint32_t mask) { return AllBits(mask, 1, 12); }

// Slot 24 is not asked for: bits 13 to 23 are enough.
bool AllCuriosOwned(uint32_t mask) { return AllBits(mask, 13, 23); }

bool AllCuriosUpgraded(uint32_t mask) {
    if (!AllCuriosOwned(mask)) return false;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    // Runs over the same slots as AllCuriosOwned, so a level saved for slot 24 does not matter
    // here.
    for (int32_t slot = 13; slot <= 23; ++slot) {
        if (GetRelicUpgradeLevel(record, slot) == 0) return false;
    }
    return true;
}

uint32_t GetRelicUpgradeLevel(const SaveSlotRecord& record, int32_t slot) {
    if (slot < 1 || slot >= kRelicSlotCount) return 0;
    return record.rSubWeaponUpgradeLevel[slot];
}

uint8_t GetRelicMagicCost(int32_t slot, bool applyModifiers) {
    uint8_t cost = 0;
    // Slot 25, between the table's end and the no-relic value 26, keeps cost 0.
    if (slot >= 0 && slot < kRelicSlotCount) cost = kRelicSlots[slot].magicCost;
    else if (slot == kRelicSlotNone) cost = 1;
    if (!applyModifiers) return cost;
    if (IsCodeActive(kCodeRelicsFree)) return 0;
    if (IsCodeActive(kCodeRelicsHalf)) {
        // Halving rounds down but a relic that costs something keeps at least 1: slot 18 goes from
        // 7 to 3, a cost of 1 stays 1. A cost of 0 stays 0.
        if (cost != 0) cost = cost / 2 > 0 ? uint8_t(cost / 2) : 1;
    } else if (IsCodeActive(kCodeRelicsDouble)) {
        // The dearest row, slot 22 at 40, doubles to 80, so the result fits a byte.
        cost = uint8_t(cost * 2);
    }
    const uint32_t code = FreeCode(slot);
    if (code && IsCodeActive(code)) return 0;
    return cost;
}

namespace {
constexpr int32_t kChaliceContentsRow = 46;  // item type of empty chalice contents; the rest follow
constexpr int32_t kJapaneseCoinSlot = 5;

bool IsChaliceSlot(int32_t slot) { return slot == 11 || slot == 12; }
bool IsReaperSlot(int32_t slot) { return slot >= 13 && slot <= 24; }

const ItemDefine& SlotRow(int32_t slot) { return ItemDefines::Get(kRelicSlots[slot].itemType); }

int32_t ChaliceContents(int32_t slot) {
    return int32_t(SaveData::GetChaliceContent(uint32_t(slot - 11)));
}

qzAnimComponent* NewRelicSprite(qzRenderPass* pass, const qzVec3& position, qzObject& owner) {
    qzAnimComponent* sprite = new qzAnimComponent(pass);
    sprite->m_position = position;
    owner.AddComponent(sprite, true);
    return sprite;
}

// On a missing bank the sprite is left as it was, and callers skip the Play that would need the
// new bank.
bool Load(qzAnimComponent* sprite, const char* bank) {
    if (!qzFileReader::IsInData(bank)) return false;
    sprite->SetAnb(bank);
    return true;
}
}  // namespace

uint32_t RelicHUD::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

RelicHUD::RelicHUD(const qzVec3& position, qzRenderPass* pass, int32_t slot) : m_position(position) {
    // Slots outside the table, 26 included, become 0; SetRelic below then hides the icon.
    if (slot >= kRelicSlotCount || slot < 0) slot = 0;
    m_pIcon = NewRelicSprite(pass, position, m_children);
    if (slot == 0) {
        if (Load(m_pIcon, HudTables::kItemsBank)) m_pIcon->SetSequence("relics");
    } else {
        const ItemDefine& row = SlotRow(slot);
        if (Load(m_pIcon, row.bank)) m_pIcon->Play(row.sequence, -1, 1.0f);
        if (row.frame >= 0) m_pIcon->SetFrame(uint32_t(row.frame));
        int32_t palette = row.itemPalette;
        if (IsChaliceSlot(slot)) {
            m_chaliceBank = true;
            m_chaliceShown = ChaliceContents(slot);
            palette = ItemDefines::Get(kChaliceContentsRow + m_chaliceShown).itemPalette;
        }
        ApplyPalette(palette);
    }
    // The border must exist before SetRelic, which decides by the upgrade level whether it shows;
    // CreateFancyBorder itself leaves it hidden.
    if (IsReaperSlot(slot)) CreateFancyBorder();
    SetRelic(slot);
}

RelicHUD::~RelicHUD() { m_children.DestroyComponents(); }

// The result serves both as the frame number and as the border's condition, so slot 24 has its
// border whatever the save holds.
uint32_t RelicHUD::ShownLevel(int32_t slot) {
    if (slot == 24) return 1;
    return std::min(GetRelicUpgradeLevel(SaveManager::Get()->GetActiveRecord(), slot), 2u);
}

// A negative palette, no manager or no texture leaves the icon's present palette in place.
void RelicHUD::ApplyPalette(int32_t palette) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (palette < 0 || !palettes) return;
    if (qzTexture* texture = palettes->GetPalette(palette, true)) m_pIcon->m_sprite.m_palette = texture;
}

void RelicHUD::SetRelic(int32_t slot) {
    const int32_t old = m_relicSlot;
    m_relicSlot = slot;
    if (slot <= 0) {
        m_pIcon->SetVisible(false);
        if (IsReaperSlot(old) && m_pFancyBorder) m_pFancyBorder->SetVisible(false);
        return;
    }
    // No relic (26), and no row past the table's 25 slots.
    if (slot >= kRelicSlotCount) {
        m_pIcon->SetVisible(false);
        return;
    }
    const ItemDefine& row = SlotRow(slot);
    bool loaded = false;
    // Load the slot's bank whenever the icon holds another, so a relic never plays in a foreign bank.
    if ((IsReaperSlot(slot) && slot != old) || !m_pIcon->IsAnb(row.bank)) loaded = Load(m_pIcon, row.bank);
    m_chaliceBank = IsChaliceSlot(slot);
    m_pIcon->SetVisible(true);
    // The Japanese coin has a sequence of its own, so the table's frame number is not applied to
    // it.
    const bool japanese = slot == kJapaneseCoinSlot && SessionManager::Exists() && IsJapaneseText();
    const char* sequence = japanese ? "JPN" : row.sequence;
    if (m_pIcon->GetBank() && (loaded || !m_pIcon->IsSequence(sequence))) m_pIcon->Play(sequence, 1, 0.0f, true);
    if (!japanese) {
        if (IsReaperSlot(slot)) m_pIcon->SetFrame(ShownLevel(slot));
        else if (row.frame >= 0) m_pIcon->SetFrame(uint32_t(row.frame));
    }
    if (IsChaliceSlot(slot)) {
        m_chaliceShown = ChaliceContents(slot);
        ApplyPalette(ItemDefines::Get(kChaliceContentsRow + m_chaliceShown).itemPalette);
    } else {
        ApplyPalette(row.itemPalette);
    }
    if (IsReaperSlot(slot) && m_pFancyBorder) m_pFancyBorder->SetVisible(ShownLevel(slot) != 0);
}

void RelicHUD::SetVisible(bool show) {
    // An empty slot's icon stays hidden even when the whole HUD is shown.
    if (m_relicSlot > 0 && m_relicSlot < kRelicSlotCount) m_pIcon->SetVisible(show);
    if (m_pFancyBorder) {
        const bool needsLevel = IsReaperSlot(m_relicSlot);
        m_pFancyBorder->SetVisible(show && (!needsLevel || ShownLevel(m_relicSlot) != 0));
    }
    if (m_pOverheatIcon) m_pOverheatIcon->SetVisible(show);
}

void RelicHUD::ShowOverheatIcon(qzRenderPass* pass, bool show) {
    // The sprite is created on the first request to show it; later calls only switch its
    // visibility, and hiding one that was not created does nothing.
    if (!m_pOverheatIcon && show) {
        m_pOverheatIcon = NewRelicSprite(pass, m_pIcon->m_position + qzVec3(0.0f, 0.0f, -0.01f), m_children);
        if (Load(m_pOverheatIcon, HudTables::kHudBank)) m_pOverheatIcon->Play("plagueOverheatIcon", -1, 1.0f);
    }
    if (m_pOverheatIcon) m_pOverheatIcon->SetVisible(show);
}

void RelicHUD::CreateFancyBorder() {
    if (m_pFancyBorder) return;
    m_pFancyBorder = NewRelicSprite(m_pIcon->m_pass, m_position, m_children);
    if (Load(m_pFancyBorder, HudTables::kReaperRelicBank)) {
        m_pFancyBorder->SetSequence("relicBorderFancy");
        m_pFancyBorder->m_speed = 1.0f;
    }
    m_pFancyBorder->SetVisible(false);
}

void RelicHUD::Update(float dt) {
    qzRenderDevice* device = qzRenderDevice::GetIfExists();
    // A redraw is asked for in the update that changes the icon and once more in the next one.
    if (m_refreshPending) {
        if (device) device->m_redrawRequest = 1;
        m_refreshPending = false;
    }
    m_children.UpdateComponents(dt);
    if (!m_watchChalice || !m_pIcon->m_visible || !IsChaliceSlot(m_relicSlot)) return;
    // SetRelic stores the new contents in m_chaliceShown, so the next update finds them equal and
    // stops here.
    if (m_chaliceShown == ChaliceContents(m_relicSlot)) return;
    if (device) device->m_redrawRequest = 1;
    SetRelic(m_relicSlot);
    m_refreshPending = true;
}
