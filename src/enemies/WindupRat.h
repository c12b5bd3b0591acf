#pragma once
// Built by the object factory for WINDUP_RAT (116): a clockwork rat that scurries back and forth on its platform,
// faster while a hero is level with it. A hero in front of it draws a last lunge, after which it winds down, lies
// still a while and winds itself up again. A hit knocks it away, wound down. The level clock decides whether it
// starts running or wound down.
#include "enemies/Enemy.h"

class WindupRat : public Enemy {
public:
    enum : int32_t {
        kStateRun = 15,
        kStateLunge = 16,
        kStateWindUp = 17,
        kStateWoundDown = 18,
        kStateLand = 19,
    };
    static constexpr const char* kBank = "enemies/windupRat.anb";
    static constexpr uint16_t kPaletteIndex = 73;
    static constexpr float kBoostTime = 0.2f;     // seconds to double speed while a hero is level with it
    static constexpr float kLevelBand = 3.0f;     // "level with it": within this vertically
    static constexpr float kLungeReach = 6.0f;
    static constexpr float kLungeAfter = 1.0f;    // running time before it may lunge
    static constexpr float kLungeFactor = 1.8f, kBraking = 14.0f;
    static constexpr float kKnockX = 9.0f, kKnockY = 12.0f, kKnockYFlip = 16.0f;
    static constexpr float kTurnSpot = 0.2f, kStallTime = 0.8f;
    static constexpr int32_t kLungeSound = 448, kWindUpSound = 447;

    WindupRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    float m_runSpeed = 7.0f;   // "VEL_X"
    bool m_knocked = false;
    float m_offExtra = 0.0f;   // the extra wait of the current wound-down period ("TIMEOFFSET" at first)
    float m_timeOn = 3.0f;     // "TIMEON"
    float m_boost = 0.0f;
    float m_timeOff = 0.75f;   // "TIMEOFF"
    float m_stallTime = 0.0f;
    float m_turnX = 0.0f;

private:
    qzPhysicsCharacter* Character() const;
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void UpdateRun(float dt);
    // Ends the braking once the horizontal velocity no longer runs against it.
    void UpdateBraking();
};
