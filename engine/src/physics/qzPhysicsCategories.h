#pragma once
// What the contact listener and the character controller both read of a fixture's category.
#include <cstdint>

#include "qzFixtureFilter.h"
#include "qzPhysicsComponent.h"

constexpr uint32_t kCategoryPassFromBelow = 0x2 | 0x40;
constexpr uint32_t kCategoryReactive = 0x8;

// The category bits of a component's primary shape; 0 without one.
inline uint32_t PrimaryCategory(const qzPhysicsComponent* c) {
    return c && c->m_primaryShape.IsValid() ? qzFixtureGetFilter(c->m_primaryShape.Get()).m_categoryBits : 0;
}
