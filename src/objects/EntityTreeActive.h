#pragma once
// The two wrap switches of an entity tree. Active false takes an entity, its children, the second draws of
// their animations and the wrapped hit tests of their combat cores out of the screen wrapping; suspended false
// marks them for the wrap areas that leave suspended objects alone. Only the first 128 animation and combat
// components of each entity are switched.
#include <cstdint>

class qzEntity;

constexpr uint32_t kEntityFlag_TreeInactive = 0x4;
constexpr uint32_t kEntityFlag_TreeSuspended = 0x8;
// Set on the sprite of every animation component of an inactive (suspended) entity.
constexpr uint32_t kSpriteFlag_TreeInactive = 0x10;
constexpr uint32_t kSpriteFlag_TreeSuspended = 0x40;
constexpr uint32_t kEntityTreeMaxComponents = 128;

void SetEntityTreeActive(qzEntity* entity, bool active);
void SetEntityTreeSuspended(qzEntity* entity, bool active);
