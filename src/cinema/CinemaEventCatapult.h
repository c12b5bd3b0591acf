#pragma once
// The alchemist's and crowned hero's alchemy-lab flyby (210): the "catapult" fires twice as a show while the
// script flings its passengers: "launch_1" off the screen, then "launch_2", who first jumps into the basket, while
// the "operator" cheers. Alongside, "percy" walks up to the "arcanist" and a heart rises between them.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzEntity.h"
#include "qzVec3.h"

class CinemaEventCatapult : public CinemaEvent {
public:
    static constexpr int32_t kLastLaunchPhase = 6, kLastPercyPhase = 3;
    static constexpr int32_t kHeartsKind = 17;
    static constexpr float kFireAt = 13.0f;
    static constexpr float kArmDelay = 28.0f / 60.0f;  // from the fire to the fling
    static constexpr float kFlingTime = 2.0f, kJumpTime = 1.1f;
    static constexpr float kFlingSpeed = 100.0f;
    static constexpr float kGravity = -64.0f;

    CinemaEventCatapult(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    qzEntityRef m_hearts;  // the effect removes itself once played out
    float m_percyClock = 0.0f;
    int32_t m_percyPhase = 0;
    bool m_passedTop = false;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    qzEntity* m_catapult = nullptr;
    qzEntity* m_launch1 = nullptr;
    qzEntity* m_launch2 = nullptr;
    qzEntity* m_operator = nullptr;
    float m_flipTimers[2] = {};
    qzEntity* m_percy = nullptr;
    qzEntity* m_arcanist = nullptr;

private:
    void Find();
    void UpdatePercy(float dt);
    void UpdateLaunch(float dt);
    void Fire();
    // Counts the timer down and flips the actor's facing when it runs out, drawing the next wait in [0.35, most].
    void Flip(qzEntity* actor, float& timer, float most, float dt);
    void JumpStep(float dt);
};
