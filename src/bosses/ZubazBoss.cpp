#include "bosses/ZubazBoss.h"

#include "bosses/BossSpawn.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"

ZubazBoss* SpawnWhipBoss(const qzVec3& position) {
    tqEnv* env = tqWorld::TryGetEnv();
    if (!env) return nullptr;
    ZubazBoss* boss = new ZubazBoss(env, nullptr, BossSpawn::ResolvePosition(env, position, "zubaz_bust_in"));
    boss->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), boss);
    return boss;
}
