#include "towns/SongScroll.h"

#include <bitset>

#include "save/SaveData.h"

uint32_t SongScroll::CountCollected(const SaveSlotRecord& record) {
    const uint64_t sheets = record.uSongScrollsCollected & ((uint64_t(1) << kCount) - 1);
    return static_cast<uint32_t>(std::bitset<64>(sheets).count());
}
