#include "enemies/LavaFish.h"

#include "objects/HookComponent.h"

LavaFish::LavaFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("LavaFish", env, spawnPoint, position) {
    m_pHook = new HookComponent(nullptr);
    AddComponent(m_pHook, true);
}
