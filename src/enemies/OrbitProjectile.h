#pragma once
// A small attack object that circles a centre point and can be sent off in a straight line. Its creator builds
// it, adds it to the environment's root entity and sets its orbit centre, angle and angular speed; the kind
// picks its look, orbit radius and team (one table, kOrbitKinds). Launched, it flies straight until it is 3.0
// outside the view or 10 s have passed. Only the energy ball (0) and the fire ball (1) can be struck.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class OrbitProjectile : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = OBJECTTYPE_ORBIT_PROJECTILE;
    static constexpr int32_t kKindEnergyBall = 0;
    static constexpr int32_t kKindFire = 1;
    static constexpr int32_t kKindFancyHat = 2;
    static constexpr int32_t kKindMilitaryHat = 3;
    static constexpr int32_t kKindLightningBall = 4;
    static constexpr int32_t kKindScytheWheel = 5;
    enum State : int32_t { kStateHold = 0, kStateFlight = 1, kStateRemoved = 4, kStateStruck = 5 };

    static constexpr const char* kEnergyBallBank = "enemies/gulperMage.anb";
    static constexpr uint16_t kEnergyBallPalette = 53;
    static constexpr float kEnergyBallRadius = 2.8f;
    static constexpr float kFireRadius = 3.0f;
    static constexpr float kFireGrowTime = 11.0f / 60.0f;
    static constexpr float kFireSpinStep = 1.0f / 15.0f;
    static constexpr float kHatHarmlessTime = 0.5f;
    static constexpr float kStormHarmlessTime = 0.5f;
    static constexpr float kStormLifetime = 10.0f;
    static constexpr float kStruckRemoveTime = 1.2f;
    static constexpr float kFlightTime = 10.0f;
    static constexpr float kViewMargin = 3.0f;

    OrbitProjectile(tqEnv* env, const qzVec3& centre, int32_t kind);
    ~OrbitProjectile() override;

    // Stores the kind and shows its look; masks and attack stay as they are.
    void SetKind(int32_t kind);
    // Faces by the velocity's x (a vertical one turns the sprite a quarter) and flies with it.
    void Launch(const qzVec3& velocity);
    bool IsLaunched() const;
    // The orbit radius of the kind at the object's age.
    float OrbitRadius() const;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat;
    qzVec3 m_velocity;
    qzVec3 m_orbitCentre;
    float m_orbitAngle = 0.0f;  // radians; 0 straight above the centre, counter-clockwise
    int32_t m_kind;
    float m_spinTimer = 0.0f;
    float m_age = 0.0f;
    float m_angularSpeed = 8.0f;  // radians per second
    float m_blinkTimer = 0.0f;

private:
    void Move(float dt);
    void Blink(float dt, bool endShown);
};
