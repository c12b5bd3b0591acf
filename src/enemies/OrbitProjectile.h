#pragma once
// A small attack object that circles a centre point (the lightning ball's four pieces are kind 4). Its
// creator builds it, adds it to the environment's root entity and sets its orbit angle and angular speed.
// (The orbit, the looks of the kinds and the attack come with the object itself; until then it keeps what it
// is given and stands at its centre.)
#include <cstdint>

#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"

class OrbitProjectile : public qzEntity {
public:
    static constexpr uint32_t kObjectType = OBJECTTYPE_ORBIT_PROJECTILE;
    static constexpr int32_t kKindLightningBall = 4;

    OrbitProjectile(tqEnv* env, const qzVec3& centre, int32_t kind)
        : qzEntity(env, nullptr), m_orbitCentre(centre), m_kind(kind) {
        m_objectType = kObjectType;
        m_transform.m_position = centre;
    }

    qzVec3 m_orbitCentre;
    float m_orbitAngle = 0.0f;      // radians; 0 straight above the centre, counter-clockwise
    int32_t m_kind;
    float m_angularSpeed = 8.0f;    // radians per second
};
