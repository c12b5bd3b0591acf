/*
 * Creates the boss without a spawn point, then parents it to the stage root.
 */
#include "bosses/DarkKestrinBoss.h"

#include "bosses/BossSpawn.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"

DarkKestrinBoss* SpawnDarkAcolyteBoss(const qzVec3& position) {
    tqEnv* env = tqWorld::TryGetEnv();
    if (!env) return nullptr;
    // Exact comparison, so a caller's point even 0.001 from the origin counts as its own position.
    const bool atMarker = position.x == 0.0f && position.y == 0.0f && position.z == 0.0f;
    DarkKestrinBoss* boss =
        new DarkKestrinBoss(env, nullptr, BossSpawn::ResolvePosition(env, position, "kestrin_bust_in"), 0);
    boss->m_mode = atMarker ? 1 : 2;
    boss->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), boss);
    return boss;
}
