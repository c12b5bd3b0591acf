#pragma once
// Built by the object factory for TOLVIN_OSTREL_BOSS (194).
#include "stage/LevelObject.h"

class TolvinOstrelBoss : public LevelObject {
public:
    TolvinOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("TolvinOstrelBoss", env, spawnPoint, position) { s_pInstance = this; }

    ~TolvinOstrelBoss() override {
        if (s_pInstance == this) s_pInstance = nullptr;
    }
    // The single current instance (null when none); the friendly companion's rival scan reads it.
    static inline TolvinOstrelBoss* s_pInstance = nullptr;
};
