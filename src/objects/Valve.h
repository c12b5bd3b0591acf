#pragma once
// A wheel the hero spins by hitting it: every hit speeds it up, and the spin runs down at "DECREASE" per
// second. Other objects name it with their "VALVE" key and read how far it is open. Built by the object
// factory for VALVE (100).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class Valve : public LevelObject, public CombatListener, public StateListener {
public:
    static constexpr const char* kBank = "objects/valve.anb";
    static constexpr int32_t kSoundHit = 166;
    static constexpr float kSpinPerHit = 0.2f;
    static constexpr float kMaxRate = 2.0f;
    static constexpr int32_t kHitFrames = 2;

    Valve(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Valve() override;

    // 0 while the wheel rests, up to 1 spun at the top rate.
    float GetOpenAmount() const { return m_remaining / m_peak * m_rate * 0.5f; }

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzSoundEmitter m_sound;
    int32_t m_hitFrames = 0;  // 2 after a hit, down by one each update: readers take 1 or more as a fresh hit
    float m_spinPerHit = kSpinPerHit;
    float m_decrease = 1.0f;  // spin lost per second
    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_pLever = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    float m_remaining = 0.0f;  // spin left
    float m_rate = 0.0f;       // spin rate, 0 to 2.0
    float m_peak = 1.0f;       // spin left right after the last hit
};
