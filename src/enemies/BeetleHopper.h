#pragma once
// Built by the object factory for BEETLE_HOPPER (259): a beetle that travels in a chain of low hops, turning at
// walls, ledges and room edges; it may wait off screen, or wait for a player and leap onto a fixed point.
#include "enemies/Enemy.h"

class BeetleHopper : public Enemy {
public:
    enum : int32_t {
        kStateHop = 15,
        kStateWaitOffscreen = 16,
        kStateRest = 17,
        kStateWaitToJump = 18,
        kStateJump = 19,
    };
    static constexpr const char* kBank = "enemies/beetleHopper.anb";
    static constexpr float kTile = 1.6f;
    static constexpr float kGravity = -64.0f;
    static constexpr float kLandingProbe = 25.6f;
    static constexpr int32_t kJumpSound = 245;

    BeetleHopper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    float m_hopSpeed = 0.0f;
    float m_hopLift = 0.0f;
    float m_restTime = 0.0f;
    float m_jumpDistance = 9.6f;
    qzVec3 m_landingPoint;
    float m_jumpApex = 12.0f;
    float m_triggerRange = 8.0f;
    float m_playerTimer = 0.0f;
    float m_playerTimerReset = 0.0f;
    float m_speedMin = 17.0f;
    float m_speedMax = 19.0f;
    float m_liftMin = 7.0f;
    float m_liftMax = 10.0f;
    bool m_ignoreEdge = false;
    bool m_seen = false;

private:
    void ReadLevelKeys();
    void FindLandingPoint();
    void Steer();
    void UpdateHop();
    void UpdateRest();
    // Counts the player timer down while it runs and the beetle faces away from the nearest player.
    bool CountDownPlayerTimer();
    qzPhysicsCharacter* Character() const;
};
