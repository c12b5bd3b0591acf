/*
 * Answers questions about a save slot's two sheet masks, collected and turned in, where bit n
 * stands for sheet n. It only reads the record and keeps nothing.
 */
#include "towns/SongScroll.h"

#include <bitset>

#include "save/SaveData.h"

namespace {
uint32_t CountSheets(uint64_t mask) {
    // The mask keeps bits 0 to 46, so stray higher bits are not counted. The shift needs the
    // 64-bit one, as 47 exceeds a 32-bit width.
    return static_cast<uint32_t>(std::bitset<64>(mask & ((uint64_t(1) << SongScroll::kCount) - 1)).count());
}
}  // namespace

uint32_t SongScroll::CountCollected(const SaveSlotRecord& record) { return CountSheets(record.uSongScrollsCollected); }

uint32_t SongScroll::CountPlayed(const SaveSlotRecord& record) { return CountSheets(record.uSongScrollsTurnedIn); }

uint32_t SongScroll::CountUnplayed(const SaveSlotRecord& record) {
    return CountSheets(record.uSongScrollsCollected & ~record.uSongScrollsTurnedIn);
}

uint32_t SongScroll::FirstUnplayed(const SaveSlotRecord& record) {
    const uint64_t unplayed = record.uSongScrollsCollected & ~record.uSongScrollsTurnedIn;
    for (uint32_t index = 0; index < kCount; ++index) {
        if ((unplayed >> index) & 1u) return index;
    }
    return kCount;
}

bool SongScroll::HasScroll(const SaveSlotRecord& record, int32_t index) {
    if (index < 0 || index >= 64) return false;
    return (record.uSongScrollsCollected >> index) & 1u;
}
