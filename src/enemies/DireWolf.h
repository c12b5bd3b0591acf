#pragma once
// Built by the object factory for DIRE_WOLF (142): a wolf that charges along the ground at the nearest player,
// turns when the player gets behind it, with "EDGE" turns back at ledges, bounces off walls and growls now and
// then while on screen.
#include "enemies/Enemy.h"

class DireWolf : public Enemy {
public:
    enum : int32_t {
        kStateRun = 15,
        kStateTurn = 16,
        kStateFall = 18,
    };
    static constexpr const char* kBank = "enemies/direWolf.anb";
    static constexpr uint16_t kPaletteIndex = 76;
    static constexpr float kTopSpeed = 16.75f;
    static constexpr float kRampAcceleration = 11.0f;
    static constexpr float kAcceleration = 32.0f;
    static constexpr float kCooldownAcceleration = 42.0f;
    static constexpr float kRampTime = 1.0f;
    static constexpr float kTurnCooldown = 0.9f;
    static constexpr float kTurnDistance = 1.6f;
    static constexpr float kBounceSpeed = 25.125f;
    static constexpr int32_t kGrowlSound = 454;

    DireWolf(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnFirstUpdate() override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    float m_rampTime = 0.0f;
    bool m_turnAtEdges = false;
    float m_turnCooldown = 0.0f;
    float m_growlTimer = 0.0f;

private:
    void Growl();
    void LimitSpeed();
    void Run();
    void WallBounce();
    bool IsPlayerBehind(float minDistance);
    qzPhysicsCharacter* Character() const;
};
