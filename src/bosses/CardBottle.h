#pragma once
// The bottle the crowned hero throws: it keeps where it was thrown from, the juice abilities it carries (bits 1,
// 2 and 4) and its velocity. Its flight and burst come with the bosses that throw bottles of their own.
#include <cstdint>

#include "qzEntity.h"

class CardBottle : public qzEntity {
public:
    CardBottle(qzEnv* env, const qzVec3& position, const qzVec3& thrower, uint32_t abilityMask, const qzVec3& velocity)
        : qzEntity(env, nullptr), m_thrower(thrower), m_abilityMask(abilityMask), m_velocity(velocity) {
        SetPosition(position);
    }

    qzVec3 m_thrower;
    uint32_t m_abilityMask;
    qzVec3 m_velocity;
};
