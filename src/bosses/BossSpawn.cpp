#include "bosses/BossSpawn.h"

#include "qzAssert.h"
#include "qzSpawnManager.h"
#include "stage/tqEnv.h"

namespace BossSpawn {

qzVec3 ResolvePosition(const tqEnv* env, const qzVec3& position, const char* pointName) {
    if (position.x != 0.0f || position.y != 0.0f || position.z != 0.0f) return position;
    qzVec3 at;
    if (!env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(pointName, at)) {
        qzLog("Boss spawn: named point \"%s\" is not in the stage\n", pointName);
        return qzVec3();
    }
    return at;
}

}  // namespace BossSpawn
