#pragma once
// The six gear slots of the inventories (the progress items that are not relics) and the names and counts a
// gear item is shown with. They read the save record and the session and change nothing.
#include <cstdint>

struct SaveSlotRecord;

// Raised whenever the hero's relics, curios, tonics or equipment change; the views that mirror the inventory
// outside the inventory menu lower it once they have refreshed. One flag for the whole game.
extern bool InventoryChangedFlag;

// Index of the lowest set bit; -1 for 0.
int32_t LowestSetBitIndex(uint32_t mask);

// What the gear functions read besides the record.
struct GearView {
    const SaveSlotRecord* record = nullptr;  // null: every slot is empty
    int32_t playerType = 0;
    int32_t locketState = 0;  // the reaper's locket word of the session's current stage record
    int32_t gameState = 0;
    uint32_t relicInputType = 0;  // the saved relic input mode, one bit per hero
    // The active save record, its hero (a value outside 0 to 3 reads as 0), the locket, the running state and
    // the relic input mode.
    static GearView Current();
};

// Item type of gear slot 0 to 5 for the hero; 0 for an empty slot or a slot outside 0 to 5.
int32_t GetGearItem(int32_t slot, const GearView& view);
int32_t GetGearItem(int32_t slot);

// The string keys of an item's title and description and the numbers its description is filled with, in order.
struct GearItemTexts {
    const char* titleKey = "";
    const char* descKey = "";
    int32_t values[4] = {};
    uint32_t valueCount = 0;
};
GearItemTexts GetGearItemTexts(int32_t itemType, const GearView& view);
