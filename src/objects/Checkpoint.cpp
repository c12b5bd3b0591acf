#include "objects/Checkpoint.h"

#include "combat/CombatSound.h"
#include "stage/tqEnv.h"

Checkpoint::Checkpoint(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject(className, env, spawnPoint, position) {
    m_combat.Init(env, nullptr, 1.0f, 1, 0);
}

void Checkpoint::Strike() {
    HitInfo hit;
    hit.desc.damage = 1.0f;
    m_combat.ReceiveHit(0, hit);
    PlayCombatSound(nullptr, kSoundStrike);
}
