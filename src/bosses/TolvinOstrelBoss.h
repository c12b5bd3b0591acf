#pragma once
// Built by the object factory for TOLVIN_OSTREL_BOSS (194).
#include "stage/LevelObject.h"

class qzAnimComponent;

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
    // Marker mode: a scene steers the boss through the target point (the zero vector for none) and writes its
    // character controller's horizontal speed.
    bool m_markerMode = false;
    qzVec3 m_targetPoint;
    float m_velocityX = 0.0f;
    qzAnimComponent* m_sprite = nullptr;  // the main sprite, once the boss has its banks
    bool m_eventSpawned = false;
    bool m_spriteHidden = false;
    // The single current instance (null when none); the friendly companion's rival scan reads it.
    static inline TolvinOstrelBoss* s_pInstance = nullptr;
};
