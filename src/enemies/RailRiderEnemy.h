#pragma once
// Built by the object factory for RAIL_RIDER_ENEMY (285): an enemy that rides the level's grind rails. It has
// no terrain collision: it snaps onto the nearest rail, rides it at its own or the rail's speed, flies off the
// rail's end and catches the next rail it meets falling. A jumping rider leaps off at a hero close in front.
#include "enemies/Enemy.h"
#include "objects/RailListener.h"

class RailRiderEnemy : public Enemy {
public:
    enum : int32_t { kStateRide = 15, kStateFlyOff = 16, kStateFall = 17 };
    enum : uint32_t { kFlagJump = 0x1, kFlagOpposite = 0x2 };
    static constexpr const char* kBank = "enemies/railRider.anb";
    static constexpr uint16_t kJumperPalette = 474;
    static constexpr float kLeapReach = 8.0f, kLeapAfter = 0.2f;
    static constexpr float kPopLift = 20.0f, kDropSpeed = -5.0f;

    RailRiderEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction);
    ~RailRiderEnemy() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;

    RailListener m_rail;
    float m_riderSpeed = 0.0f;
    bool m_useRailSpeed = true;
    uint32_t m_riderFlags = 0;
    float m_startDelay = 0.0f;

private:
    qzPhysicsCharacter* Character() const;
    void Ride();
    void Fly();
    void LeaveRail();
};
