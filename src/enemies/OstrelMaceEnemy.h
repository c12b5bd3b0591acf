#pragma once
// Built by the object factory for OSTREL_MACE_ENEMY (241), BIRDER_HERDER (262); it swings a chain mace.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzHashString.h"

class OstrelMaceEnemy : public LevelObject {
public:
    OstrelMaceEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("OstrelMaceEnemy", env, spawnPoint, position, scale) {}

    // Its mace asks for state 22 once the bird it carried is gone; the state is kept until its behaviour comes.
    void RequestState(int32_t state) { m_requestedState = state; }

    int32_t m_requestedState = -1;

    // The level property "type" names the variant: its index in this table.
    static constexpr uint32_t s_typeHashes[5] = {qzHashStringConst("normal"), qzHashStringConst("patrolStart"),
                                                 qzHashStringConst("patrol"), qzHashStringConst("stationary"),
                                                 qzHashStringConst("noHit")};
};
