#pragma once
// Built by the object factory for ENCHANTRESS_BOSS (167).
#include "stage/LevelObject.h"

class EnchantressBoss : public LevelObject {
public:
    EnchantressBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("EnchantressBoss", env, spawnPoint, position) {}
};
