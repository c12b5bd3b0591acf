#pragma once
// Drops treasure gems worth a value at a position. (The gem pieces come with the stage objects; until then the
// drop keeps what was asked of it.)
#include <cstdint>

#include "qzVec3.h"

class qzEnv;

void SpawnGemsForValue(qzEnv* env, const qzVec3& position, uint32_t value);

namespace GemSpawn {
struct Record {
    uint32_t calls = 0;
    uint32_t lastValue = 0;
    uint32_t totalValue = 0;
};
Record& GetRecord();
}  // namespace GemSpawn
