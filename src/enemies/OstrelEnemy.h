#pragma once
// Built by the object factory for OSTREL_ENEMY (18).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzHashString.h"

class OstrelEnemy : public LevelObject {
public:
    OstrelEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("OstrelEnemy", env, spawnPoint, position, scale) {}

    // The level property "type" names the variant: its index in this table.
    static constexpr uint32_t s_typeHashes[5] = {qzHashStringConst("normal"), qzHashStringConst("dasher"),
                                                 qzHashStringConst("leaper"), qzHashStringConst("tosser"),
                                                 qzHashStringConst("master")};
};
