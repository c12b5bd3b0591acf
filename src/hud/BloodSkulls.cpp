#include "hud/BloodSkulls.h"

#include <bitset>

#include "save/SaveData.h"

uint32_t CountBloodSkulls(const SaveSlotRecord& record) {
    uint32_t count = 0;
    for (uint32_t word : record.rStageCollectables) count += static_cast<uint32_t>(std::bitset<32>(word & 0x3fffffffu).count());
    return count;
}
