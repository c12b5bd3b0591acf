#pragma once
// The timed lever: a hit (re)starts the stage's one switch countdown for the lever's "TIME_ON" seconds; the
// lever shows "on" while the countdown runs, whoever started it, and "off" otherwise. It never dies. Built by
// the object factory for SWITCH (26).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class SwitchCountdown;
class qzAnimComponent;

class Switch : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateOff = 0, kStateOn = 1 };
    static constexpr const char* kBank = "objects/switch.anb";
    static constexpr int32_t kSoundStart = 133;
    static constexpr float kDefaultTimeOn = 5.0f;

    Switch(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Switch() override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    SwitchCountdown* m_pTimer = nullptr;
    qzSoundEmitter m_sound;
    float m_timeOn = kDefaultTimeOn;

private:
    // The environment's countdown, looked up until found; null when the environment has none.
    SwitchCountdown* FindTimer();
    bool IsTimerRunning();
    // Enters a state: its looping sequence when already shown or first, else its change-over once.
    void PlayStateSequence(const char* looping, const char* change);
};
