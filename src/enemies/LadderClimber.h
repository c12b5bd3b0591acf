#pragma once
// Built by the object factory for LADDER_CLIMBER (148): an enemy that lives on a ladder. It either climbs up and
// down a stretch of it on a fixed period, or waits out of sight above or below the view and climbs in once a hero
// comes near; at set moments it throws hammers to either side. It moves kinematically: no body of its own, no
// gravity.
#include <cstdint>

#include "enemies/Enemy.h"

class LadderClimber : public Enemy {
public:
    enum : int32_t {
        kStateWaiting = 15,
        kStateClimbing = 16,
        kStatePatrol = 17,
        kStateThrow = 18,
        kStatePause = 19,
    };
    static constexpr const char* kBank = "enemies/ladderClimber.anb";
    static constexpr float kTile = 1.6f;
    static constexpr float kThrowTime = 0.15f;     // seconds in state 18 before the next step
    static constexpr float kTriggerRadius = 1.6f;  // a hero this close horizontally may trigger the climb
    static constexpr float kScreenMargin = 1.6f;
    static constexpr float kDeathLift = 1.4f;
    static constexpr int32_t kKindDownThrust = 4;
    static constexpr uint32_t kResponseBounce = 0x06;

    LadderClimber(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzVec3 ScreenTopPoint() const;
    qzVec3 ScreenBottomPoint() const;
    void CheckTimedThrow();

    float m_throwPause = 0.05f;
    int32_t m_throwsAtTop = 0;
    int32_t m_throwsAtBottom = 0;
    int32_t m_throwsLeft = 0;
    float m_throwSpeedX = 0.3f;
    float m_throwSpeedY = 20.0f;
    bool m_forceLeft = false;
    bool m_forceRight = false;
    bool m_throwLeftSide = false;
    bool m_chaseTriggered = false;
    float m_chaseWait = 0.0f;
    bool m_chaseUp = true;
    float m_chaseSpeed = 0.0f;
    float m_triggerY = 0.0f;
    qzVec3 m_patrolCentre;
    float m_patrolTime = 4.0f;
    float m_patrolTimeOffset = 0.0f;
    float m_patrolHeight = 6.4f;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    bool m_patrolEased = true;
    qzVec3 m_position;
    float m_patrolClock = 0.0f;
    float m_throwTime = 0.0f;
    float m_throwTimeOffset = 0.0f;
    qzVec3 m_startPoint;  // where it waits and starts its climb

private:
    void Patrol();
    // Starts a series of hammers: the side flips unless a side is forced.
    void StartSeries(int32_t count);
    void FlipSide();
    void Throw();
};
