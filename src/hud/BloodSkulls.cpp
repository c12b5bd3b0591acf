/*
 * Treats a save record's stage collectable words as bit sets, one word per stage. The two counts
 * and the any-test look at bits 0 to 29 only, while the single-bit query accepts all 32, so it can
 * report a bit the counts leave out.
 */
#include "hud/BloodSkulls.h"

#include <bitset>

#include "save/SaveData.h"

namespace {
// A word of 0xC0000001 counts as 1, because bits 30 and 31 are masked off.
constexpr uint32_t kSkullBits = 0x3fffffffu;
uint32_t CountWord(uint32_t word) { return static_cast<uint32_t>(std::bitset<32>(word & kSkullBits).count()); }
}  // namespace

uint32_t CountBloodSkulls(const SaveSlotRecord& record) {
    uint32_t count = 0;
    for (uint32_t word : record.rStageCollectables) count += CountWord(word);
    return count;
}

uint32_t CountStageBloodSkulls(int32_t stageIndex, const SaveSlotRecord& record) {
    return stageIndex < 0 || stageIndex > 31 ? 0u : CountWord(record.rStageCollectables[stageIndex]);
}

bool HasAnyBloodSkull(const SaveSlotRecord& record) {
    for (uint32_t word : record.rStageCollectables) {
        if (word & kSkullBits) return true;
    }
    return false;
}

bool IsStageCollectableSet(int32_t stageIndex, int32_t bit, const SaveSlotRecord& record) {
    // Checked before the shift, since shifting a 32-bit word by a negative amount or by 32 or more
    // is undefined.
    if (stageIndex < 0 || stageIndex > 31 || bit < 0 || bit > 31) return false;
    return (record.rStageCollectables[stageIndex] >> bit) & 1u;
}
