#pragma once
// A small attack object that circles a centre point and can be sent off in a straight line. Its creator builds
// it, adds it to the environment's root entity and sets its orbit centre, angle and angular speed. The mage's
// energy ball (kind 0) circles at 2.8, strikes on touch and, launched, flies straight until it is 3.0 outside
// the view or 10 s have passed; the lightning ball's pieces (kind 4) stand at their centre. (The other kinds'
// looks and orbits come with the object's own issue.)
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"

class qzAnimComponent;

class OrbitProjectile : public qzEntity, public CombatListener {
public:
    static constexpr uint32_t kObjectType = OBJECTTYPE_ORBIT_PROJECTILE;
    static constexpr int32_t kKindEnergyBall = 0;
    static constexpr int32_t kKindLightningBall = 4;
    static constexpr const char* kEnergyBallBank = "enemies/gulperMage.anb";
    static constexpr uint16_t kEnergyBallPalette = 53;
    static constexpr float kEnergyBallRadius = 2.8f;
    static constexpr float kFlightTime = 10.0f;
    static constexpr float kViewMargin = 3.0f;

    OrbitProjectile(tqEnv* env, const qzVec3& centre, int32_t kind);
    ~OrbitProjectile() override;

    void Update(float dt) override;
    // Leaves the orbit, faces by the velocity's x and flies with it.
    void Launch(const qzVec3& velocity);
    bool IsLaunched() const { return m_launched; }

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzVec3 m_velocity;
    qzVec3 m_orbitCentre;
    float m_orbitAngle = 0.0f;      // radians; 0 straight above the centre, counter-clockwise
    int32_t m_kind;
    float m_age = 0.0f;
    float m_angularSpeed = 8.0f;    // radians per second
    bool m_launched = false;
    float m_flightTime = 0.0f;

private:
    void UpdateEnergyBall(float dt);
};
