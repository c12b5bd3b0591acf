/*
 * Works out which item type each of six gear slots shows for the hero in play, and which string
 * keys and numbers describe it. GearView::Current gathers the inputs; GetGearItem turns slot and
 * hero into an item type, and that type then goes to GetGearItemTexts with the same view. Counts
 * are derived from the record on each call and nothing is cached, so a changed record shows in the
 * next call. Type 0 means an empty slot.
 */
#include "hud/GearItems.h"

#include <algorithm>
#include <bitset>

#include "hud/BloodSkulls.h"
#include "hud/ItemDefines.h"
#include "objects/ItemPickup.h"
#include "objects/LevelCollectables.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "towns/SongScroll.h"

bool InventoryChangedFlag = false;

namespace {
constexpr uint32_t kHealthUpgradesShown = 6;
constexpr uint32_t kMagicUpgradesShown = 7;
// These two slots share gear slot 3 of the plague hero and are masked out of the relic test for
// slot 0.
constexpr uint32_t kChaliceSlots = (1u << 11) | (1u << 12);
constexpr uint32_t kRelicSlotBits = 0x01FFFFFEu;  // slots 1 to 24
// Progress bits 1 to 8 without bit 7: the locket's pieces.
constexpr uint32_t kLocketProgressBits = 0x17Eu;
// The mask above has seven bits, so collecting alone shows at most 7 of 8; the full count needs a
// locket word above 0.
constexpr uint32_t kLocketPieces = 8;
// An item type past the item table shows no item: a damaged save must not reach the icon's assertion.
constexpr int32_t kFirstInvalidItem = 204;

int32_t BitCount(uint32_t word) { return static_cast<int32_t>(std::bitset<32>(word).count()); }

// Armour 0 and 1 both show the plain item and each further level is one item type on: armour 3
// with plain 10 gives 3 + 10 - 1 = 12.
int32_t ArmourItem(uint32_t armour, int32_t plain) {
    if (armour <= 1) return plain;
    // Added in 64 bits because a damaged armour word near the 32-bit maximum would otherwise wrap
    // round to a small item type and pass the limit.
    const int64_t item = int64_t(armour) + plain - 1;
    return item < kFirstInvalidItem ? static_cast<int32_t>(item) : 0;
}

bool HasSongScrolls(const SaveSlotRecord& record) {
    return SongScroll::CountUnplayed(record) != 0 || SongScroll::CountCollected(record) != 0;
}

int32_t MealTicketsHeld(const SaveSlotRecord& record) {
    // Clamped because a record may hold more tickets turned in than collected: 2 against 3 gives
    // 0, not -1.
    return std::max(0, BitCount(record.uMealTicketCollected & 0x3Fu) - BitCount(record.uMealTicketTurnedIn & 0x3Fu));
}

int32_t CurrentStageCount(const SaveSlotRecord& record, int32_t gameState) {
    return static_cast<int32_t>(CountStageBloodSkulls(ItemPickup::StageIndexOf(gameState), record));
}
}  // namespace

int32_t LowestSetBitIndex(uint32_t mask) {
    // Without this test the loop would find no bit to stop at. For 12, binary 1100, the result is
    // 2.
    if (mask == 0) return -1;
    int32_t index = 0;
    while (!((mask >> index) & 1u)) ++index;
    return index;
}

// The record is borrowed, not copied, so the view must not outlive it; the other fields are values
// of this moment. Without a save manager the record stays null and the hero 0.
GearView GearView::Current() {
    GearView view;
    if (SaveManager::Exists()) {
        view.record = &SaveManager::Get()->GetActiveRecord();
        view.playerType = view.record->uPlayerType <= 3 ? static_cast<int32_t>(view.record->uPlayerType) : 0;
    }
    if (SessionManager::Exists()) view.locketState = SessionManager::Get()->m_stageRecords[0].m_locketState;
    view.gameState = qzWorldManager::s_currentState;
    view.relicInputType = SaveData::GetGlobalBlock().uRelicInputType;
    return view;
}

int32_t GetGearItem(int32_t slot, const GearView& view) {
    if (!view.record || slot < 0 || slot > 5) return 0;
    const SaveSlotRecord& r = *view.record;
    const bool health = r.uPlayerHealthUpgrade > 0;
    const bool magic = r.uPlayerMagicUpgrade > 0;
    const bool skulls = HasAnyBloodSkull(r);
    switch (view.playerType) {
        case PLAYERTYPE_TOLVIN: {
            // Slot 5 stays filled after the last ticket is turned in, as either held or turned-in
            // tickets are enough.
            const int32_t items[6] = {18,
                                      ArmourItem(r.uPlayerArmor, 10),
                                      health ? 8 : 0,
                                      magic ? 9 : 0,
                                      HasSongScrolls(r) ? 29 : 0,
                                      MealTicketsHeld(r) > 0 || (r.uMealTicketTurnedIn & 0x3Fu) ? 30 : 0};
            return items[slot];
        }
        case PLAYERTYPE_PLAGUE: {
            const uint32_t relics = r.uSubWeaponCollected;
            const int32_t chalice = (relics >> 12) & 1u ? 66 : (relics >> 11) & 1u ? 43 : 0;
            const int32_t items[6] = {relics & kRelicSlotBits & ~kChaliceSlots ? 31 : 0,
                                      ArmourItem(r.uPlayerArmor, 23),
                                      health || magic ? 8 : 0,
                                      chalice,
                                      HasSongScrolls(r) ? 29 : 0,
                                      skulls ? 58 : 0};
            return items[slot];
        }
        case PLAYERTYPE_VOROZER: {
            // Only locket word 2 changes the item; word 1 keeps 145 although its text already
            // counts all eight pieces.
            const int32_t items[6] = {view.locketState == 2 ? 34 : 145,
                                      ArmourItem(r.uPlayerArmor, 158),
                                      health ? 142 : 0,
                                      magic ? 143 : 0,
                                      r.uPlayerUpgrades & 1u ? 144 : 0,
                                      skulls ? 134 : 0};
            return items[slot];
        }
        case PLAYERTYPE_KING: {
            const int32_t items[6] = {0, 0, health ? 8 : 0, 0, 0, skulls ? 171 : 0};
            return items[slot];
        }
        default:
            return slot == 1 ? 10 : 0;
    }
}

int32_t GetGearItem(int32_t slot) { return GetGearItem(slot, GearView::Current()); }

// Starts from the item table's own keys, which stay for types without a case here and for a view
// without a record; the cases then replace keys and numbers together.
GearItemTexts GetGearItemTexts(int32_t itemType, const GearView& view) {
    GearItemTexts texts;
    const ItemDefine& row = ItemDefines::Get(itemType);
    texts.titleKey = row.nameKey;
    texts.descKey = row.descKey;
    if (!view.record) return texts;
    const SaveSlotRecord& r = *view.record;
    const int32_t health = static_cast<int32_t>(r.uPlayerHealthUpgrade);
    const int32_t magic = static_cast<int32_t>(r.uPlayerMagicUpgrade);
    const bool alchemist = view.playerType == PLAYERTYPE_PLAGUE;
    // The values array holds four numbers and the loop does not check, so no case may pass more
    // than four.
    auto set = [&texts](const char* title, const char* desc, std::initializer_list<int32_t> values) {
        texts.titleKey = title;
        texts.descKey = desc;
        texts.valueCount = 0;
        for (int32_t value : values) texts.values[texts.valueCount++] = value;
    };
    const int32_t skulls = static_cast<int32_t>(CountBloodSkulls(r));
    switch (itemType) {
        case 8:
            if (alchemist) {
                set("gear_plq_upgrade_name", "gear_plq_upgrade_desc",
                    {health, magic, static_cast<int32_t>(ItemPickup::GetHealthBagCapacity(r))});
            } else {
                set("gear_health_name", "gear_health_desc", {health, int32_t(kHealthUpgradesShown)});
            }
            break;
        case 9:
            set("gear_magic_name", "gear_magic_desc", {magic, int32_t(kMagicUpgradesShown)});
            break;
        case 29: {
            const int32_t played = static_cast<int32_t>(SongScroll::CountPlayed(r));
            const int32_t unplayed = static_cast<int32_t>(SongScroll::CountUnplayed(r));
            if (alchemist) {
                set("gear_plq_songscroll_name", "gear_plq_songscroll_desc", {played, 41, unplayed});
            } else {
                set("gear_songscroll_name", "gear_songscroll_desc", {played, 46, unplayed});
            }
            break;
        }
        case 30:
            set("gear_mealticket_name", "gear_mealticket_desc", {MealTicketsHeld(r)});
            break;
        case 34:
        case 145:
            // Item 34 is also the armoured hero's relic: only the reaper's slot 0 shows it as the locket.
            if (itemType == 145 || view.playerType == PLAYERTYPE_VOROZER) {
                // Progress word 0x00E has three of the mask's bits and shows 3 of 8.
                const int32_t pieces = view.locketState > 0 ? int32_t(kLocketPieces)
                                                            : BitCount(r.uProgressFlags & kLocketProgressBits);
                set("gear_spq_locket_name", "gear_spq_locket_desc", {pieces, int32_t(kLocketPieces)});
            }
            break;
        case 58:
        case 171:
        case 172:
            set("gear_plq_coin_name", "gear_plq_coin_desc",
                {skulls, 420, CurrentStageCount(r, view.gameState), int32_t(CoinTotalForLevel(view.gameState))});
            break;
        case 134:
            set("gear_spq_skull_name", "gear_spq_skull_desc",
                {skulls, 100, CurrentStageCount(r, view.gameState), int32_t(SkullTotalForLevel(view.gameState))});
            break;
        case 142:
            set("gear_spq_will_name", "gear_spq_will_desc", {health, health + 4});
            break;
        // Magic upgrade 3 shows as 3 and 20 * 3 + 40 = 100.
        case 143:
            set("gear_spq_darkness_name", "gear_spq_darkness_desc", {magic, 20 * magic + 40});
            break;
        case 156:
            // The hero range is tested first, since a shift by a negative count or by 32 and more
            // is undefined. Only the description changes, and only when the hero's bit is clear or
            // the hero is out of range.
            if (view.playerType < 0 || view.playerType > 31 || !((view.relicInputType >> view.playerType) & 1u)) {
                texts.descKey = "relic_spq_skeleton_desc_lvl1_alt";
            }
            break;
        default:
            break;
    }
    return texts;
}
