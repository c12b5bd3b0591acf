#pragma once
// Built by the object factory for TENTACLE (87): a tentacle that lurks beyond the room's edge, thrusts out to its
// node (its head), sways there, spits wobbling bullets at a hero and withdraws. The node's rotation brings it out of
// a side wall, a negative vertical scale hangs it from the ceiling. It runs on a timetable every tentacle shares
// through the level clock ("TIME_IDLE" > 0) or on a hero entering a box around its head. The body is a column of
// segment sprites that turns hits aside; only the head can be wounded, and one head hit kills it. Heroes can stand
// on a box that covers the body.
#include "enemies/Enemy.h"

struct qzOrientedBox;
class qzPhysicsCharacter;

class Tentacle : public Enemy {
public:
    enum : int32_t { kStateHidden = 15, kStateEntering = 16, kStateOut = 17, kStateShot = 18, kStateExiting = 19 };
    enum : int32_t { kVertical = 0, kFromRightWall = 1, kFromLeftWall = 2 };
    static constexpr const char* kBank = "enemies/tentacle.anb";
    static constexpr uint16_t kPaletteIndex = 45;
    static constexpr int32_t kSegments = 20;
    static constexpr float kSegmentStep = 3.2f;
    static constexpr float kHeadReach = 1.55f;
    static constexpr int32_t kEnterSound = 385, kExitSound = 386, kOutSound = 387;

    Tentacle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation);
    ~Tentacle() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // The point a homing attack aims at: the head.
    void GetTargetPoint(qzVec3& out) const;
    // Whether the shared shot clock wrapped during this frame.
    bool IsCycleTick() const;
    bool IsTimed() const { return m_timeIdle > 0.0f; }

    float m_cycleTime = 0.0f;    // "TIME_CYCLE"
    float m_cycleOffset = 0.0f;  // "TIME_CYCLE_OFFSET"
    qzVec3 m_hiddenPos;
    int32_t m_orientation = kVertical;
    qzVec3 m_lastPos;
    qzPhysicsCharacter* m_bodyBox = nullptr;  // the standable box
    bool m_canShoot = true;      // cleared by "SHOOT"
    float m_shotTime = 1.1f;     // "SHOT_TIME"
    qzVec3 m_outerPos;
    qzVec3 m_innerPos;
    qzAnimComponent* m_segments[kSegments] = {};
    int32_t m_visibleSegments = 0;
    qzOrientedBox* m_attackBox = nullptr;
    qzOrientedBox* m_defenseBox = nullptr;
    float m_triggerRangeX = 15.0f, m_triggerRangeY = 25.0f;
    float m_enterSpeed = 30.0f, m_exitSpeed = 30.0f;
    qzVec3 m_velocity;
    qzVec3 m_homePos;
    qzVec3 m_swayOffset;
    float m_timeEnter = 0.4f, m_timeExit = 0.4f, m_timeIdle = 0.0f, m_timeOff = 1.0f;
    float m_timeOffset = 0.0f;   // "TIME_OFFSET", then the time carried into the current phase
    float m_shotPause = 0.0f;
    qzVec3 m_bodyBoxHalf;
    bool m_canExit = true;       // cleared by "CANT_EXIT"
    CombatCore m_headCore;
    bool m_headHit = false;
    float m_swaySpeedX = 2.0f, m_swayDistX = 0.2f, m_swaySpeedY = 3.0f, m_swayDistY = 0.1f;
    float m_idleVelX = 0.0f;     // "VEL_OVERRIDE_X"

private:
    bool IsHanging() const { return m_transform.m_scale.y < 0.0f; }
    bool IsHeroPresent() const;
    // The time spent in the current timed phase, the carried part included.
    float PhaseTime() const;
    // Leaves a timed phase of the length, carrying the time beyond it into the next.
    void EndPhase(float length, int32_t next);
    void UpdateFacing();
    void UpdateSegments();
    void UpdateState();
    void UpdateShapes();
    void UpdateBodyBox();
    void Shoot();
    qzVec3 MuzzleOffset() const;
    // Along the tentacle's axis, how far the head lies beyond the point toward the open room.
    float AxisBeyond(const qzVec3& point) const;
    void SpawnDeathPoofs();
};

// The tentacle's bullet: flies straight at a hero chosen at random with a sideways wave. A hit of kind 5 more than
// 0.15 s into its flight sends it back 20 % faster, after which it hurts enemies too.
class TentacleBullet : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateReflected = 1, kStateGone = 2 };
    static constexpr float kSpeed = 9.5f;
    static constexpr float kWave = 1.5f, kWaveRate = 3.0f;
    static constexpr float kLife = 10.0f;
    static constexpr float kReflectDelay = 0.15f;
    static constexpr float kReflectFactor = -1.2f;

    TentacleBullet(qzEnv* env, const qzVec3& position);
    ~TentacleBullet() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzVec3 m_velocity;
    float m_angle = 0.0f;
    qzVec3 m_waveAxis;
};
