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
    // Scenes that place the boss as an actor ask for a state of its machine (which comes with the boss) and
    // hide it until their script shows it.
    void RequestState(int32_t state) { m_requestedState = state; }
    void HideSprite() { m_spriteHidden = true; }
    int32_t m_requestedState = -1;
    bool m_eventSpawned = false;
    bool m_spriteHidden = false;
    // The single current instance (null when none); the friendly companion's rival scan reads it.
    static inline TolvinOstrelBoss* s_pInstance = nullptr;
};
