#include "bosses/BossSpawn.h"

#include "objects/MoneyValue.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"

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

void RecordFightStart(uint32_t objectType, const qzSpawnPoint* spawnPoint, bool markCheckpoint) {
    SessionManager* session = SessionManager::GetIfExists();
    if (!session) return;
    for (int32_t i = 0; i < 4; ++i) SessionFields::BossTracker(*session, i) = 1;
    SessionFields::BossTracker(*session, 5) = 0;
    SessionFields::BossTracker(*session, 6) = 0;
    if (markCheckpoint) SessionFields::ProgressCheckpoint(*session) = -2;
    const bool beaten = SaveManager::Exists() &&
                        (SaveManager::Get()->GetActiveRecord().uProgressFlags & tqEnv::GetStageBit(qzWorldManager::s_currentState));
    session->m_pendingBossReward = beaten ? 0u : uint32_t(MoneyValueOfObject(int32_t(objectType), spawnPoint));
}

}  // namespace BossSpawn
