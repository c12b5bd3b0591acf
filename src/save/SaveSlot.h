#pragma once
// One-time effects of a name code on the save slot created with it: items, upgrades and story progress.
#include <cstdint>

struct SaveSlotRecord;

class SaveSlot {
public:
    // The effects of code n (a bundle's members in order) on the slot; a reaper slot then turns its relics
    // into the reaper's own.
    static void ApplyNameCode(SaveSlotRecord& slot, int32_t n);
    static void ApplyNameCodes(SaveSlotRecord& slot, uint32_t count, const int32_t* ids);
    // The effect of code 39: the ghost rooms count as cleared.
    static void MarkGhostRoomsCleared(SaveSlotRecord& slot);
};
