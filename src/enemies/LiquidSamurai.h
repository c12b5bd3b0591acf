#pragma once
// Built by the object factory for LIQUID_SAMURAI (156).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzHashString.h"

class LiquidSamurai : public LevelObject {
public:
    LiquidSamurai(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("LiquidSamurai", env, spawnPoint, position, scale) {}

    // The level property "TYPE" names the form: its index in this table.
    static constexpr uint32_t s_formHashes[3] = {qzHashStringConst("BOW"), qzHashStringConst("SWORD"),
                                                 qzHashStringConst("MULTI")};
};
