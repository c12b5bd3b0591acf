#include "objects/GemSpawn.h"

namespace GemSpawn {
Record& GetRecord() {
    static Record s_record;
    return s_record;
}
}  // namespace GemSpawn

void SpawnGemsForValue(qzEnv*, const qzVec3&, uint32_t value) {
    GemSpawn::Record& record = GemSpawn::GetRecord();
    ++record.calls;
    record.lastValue = value;
    record.totalValue += value;
}
