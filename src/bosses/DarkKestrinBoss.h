#pragma once
// Built by the object factory for DARK_KESTRIN_BOSS (271), and by SpawnDarkAcolyteBoss when the dark acolyte
// bursts into the hub.
#include <cstdint>

#include "stage/LevelObject.h"

class DarkKestrinBoss;

// In the current stage, as a child of its root, never culled. The zero vector places it at the level point
// "kestrin_bust_in" (mode 1); any other position is its own (mode 2). Null outside a stage.
DarkKestrinBoss* SpawnDarkAcolyteBoss(const qzVec3& position);

class DarkKestrinBoss : public LevelObject {
public:
    DarkKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0)
        : LevelObject("DarkKestrinBoss", env, spawnPoint, position), m_value0(value0) {}

    int32_t m_value0;
    int32_t m_mode = 0;  // 1 burst in at the level point, 2 at a caller's position
};
