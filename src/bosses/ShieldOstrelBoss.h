#pragma once
// Built by the object factory for SHIELD_OSTREL_BOSS (245).
#include <cstdint>

#include "stage/LevelObject.h"

class ShieldOstrelBoss : public LevelObject {
public:
    ShieldOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ShieldOstrelBoss", env, spawnPoint, position) { s_pInstance = this; }

    ~ShieldOstrelBoss() override {
        if (s_pInstance == this) s_pInstance = nullptr;
    }
    // The single current instance (null when none); the friendly companion's rival scan reads it.
    static inline ShieldOstrelBoss* s_pInstance = nullptr;

    // Its fight's state: the reaper's caltrop breaks on its guard in some of them.
    int32_t GetState() const { return m_state; }
    int32_t m_state = 0;
};
