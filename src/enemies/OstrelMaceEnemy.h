#pragma once
// Built by the object factory for OSTREL_MACE_ENEMY (241), BIRDER_HERDER (262).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzHashString.h"

class OstrelMaceEnemy : public LevelObject {
public:
    OstrelMaceEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("OstrelMaceEnemy", env, spawnPoint, position, scale) {}

    // The level property "type" names the variant: its index in this table.
    static constexpr uint32_t s_typeHashes[5] = {qzHashStringConst("normal"), qzHashStringConst("patrolStart"),
                                                 qzHashStringConst("patrol"), qzHashStringConst("stationary"),
                                                 qzHashStringConst("noHit")};
};
