#include "hud/BloodSkulls.h"

#include <bitset>

#include "save/SaveData.h"

uint32_t CountBloodSkulls(const SaveSlotRecord& record) {
    uint32_t count = 0;
    for (uint32_t word : record.rStageCollectables) count += static_cast<uint32_t>(std::bitset<32>(word & 0x3fffffffu).count());
    return count;
}

bool IsStageCollectableSet(int32_t stageIndex, int32_t bit, const SaveSlotRecord& record) {
    if (stageIndex < 0 || stageIndex > 31 || bit < 0 || bit > 31) return false;
    return (record.rStageCollectables[stageIndex] >> bit) & 1u;
}
