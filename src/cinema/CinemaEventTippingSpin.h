#pragma once
// The alchemist's and crowned hero's clockwork-tower flyby (214): six pillars crash down from above the view, the
// "tinker" hops back in surprise, "mona" and the alchemist "plague" step onto two of them and ride them up out of
// the picture while the tinker runs back and forth in panic.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzVec3.h"

class TransitionPillar;
class qzEntity;

class CinemaEventTippingSpin : public CinemaEvent {
public:
    static constexpr int32_t kPillarCount = 6;
    static constexpr int32_t kMonaPillar = 2, kPlaguePillar = 4;
    static constexpr float kCrashAt = 11.0f, kWalkAt = 11.5f, kRideAt = 13.0f;
    static constexpr float kCrashDrop = -16.8f, kRideRise = 23.2f;
    static constexpr float kPillarDrop[kPillarCount] = {1.0f, -1.0f, -2.0f, 0.0f, 1.0f, -3.0f};

    CinemaEventTippingSpin(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    float m_runTimer = 0.0f;
    bool m_running = false;
    qzEntity* m_tinker = nullptr;
    qzEntity* m_plague = nullptr;
    qzEntity* m_mona = nullptr;
    TransitionPillar* m_pillars[kPillarCount] = {};
    float m_pillarDrop[kPillarCount] = {};
    qzVec3 m_velocity;
    qzVec3 m_accel;

private:
    void CreatePillars();
    void JumpStep(float dt);
    void Run(float dt);
    // Walks the actor toward the pillar's x at the speed (its sign the direction) until it has reached it.
    void WalkTo(qzEntity* actor, int32_t pillar, float speed, float dt);
    void Shake(float intensity, float duration);

    qzVec3 m_home;  // where the tinker lands
};
