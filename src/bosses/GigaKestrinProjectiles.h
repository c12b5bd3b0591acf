#pragma once
// What the giant reaper rival throws: lanterns lobbed in an arc and straight chest bullets, finger flames that
// fall onto its rails and run along them, and the redemption flames of its ending.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/GrindRail.h"
#include "objects/SilhouetteComponent.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzEnv;

// The body every thrown shot of the giant shares: a sprite of the giant's bank with its silhouette, a combat core
// of one health that any damage kills, and its own state machine, started in state 0.
class GigaKestrinProjectile : public qzEntity, public CombatListener, public StateListener {
public:
    GigaKestrinProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const char* sequence,
                          float depth);
    ~GigaKestrinProjectile() override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnStateUpdate() override {}
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    SilhouetteComponent m_silhouette;
};

// A lantern (kind 2) or a chest bullet (kind 0). A lantern struck by a slash is batted back harmless.
class GigaKestrinShot : public GigaKestrinProjectile {
public:
    enum Kind : int32_t { kChestBullet = 0, kLantern = 2 };
    enum State : int32_t { kFlying = 0, kGone = 1, kBatted = 2 };

    GigaKestrinShot(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);
    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;

    int32_t m_kind;
    bool m_armed = true;
};

// Falls until it lands on a rail, then runs along the track in its base direction, hopping onto the next piece
// of the same lane; off the track it falls again.
class FingerFlame : public GigaKestrinProjectile {
public:
    enum State : int32_t { kFlying = 0, kRiding = 1, kGone = 2, kReflected = 3 };
    static constexpr float kGravity = -64.0f;
    static constexpr int32_t kRideFrames = 3;

    FingerFlame(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const qzVec3& baseVelocity);
    ~FingerFlame() override;
    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    GrindRail* GetRail() const { return m_rider.m_rail; }

    qzVec3 m_baseVelocity;
    GrindRailRider m_rider;
    float m_progress = 0.0f;
    int32_t m_rideCount = 0;

private:
    void SearchLanding(float dt);
    void Ride(float dt);
    bool StillOnRail() const;
};

// One of the eight flames of the giant's ending: waits, circles out of the first hero, flies to its place along
// the bottom of the view, flickers there in step with the others and dissipates. State 5 is a loose dart.
class RedemptionFlame : public qzEntity, public StateListener {
public:
    enum State : int32_t { kWaiting = 0, kRising, kFlying, kResting, kDissipating, kDarting, kGone };
    static constexpr const char* kBank = "effects/redemptionFlames.anb";
    static constexpr float kCircle = 2.4f;

    RedemptionFlame(qzEnv* env, const qzVec3& position, const qzVec3& mid, const qzVec3& end, float delay,
                    float travel, float angle);
    ~RedemptionFlame() override;
    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    qzVec3 m_from, m_mid, m_end;
    qzTween m_tweenA, m_tweenB;
    float m_delay;
    float m_travel;
    float m_angle;
    float m_time = 0.0f;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;

private:
    void Circle();
    void MoveAlong();
};
