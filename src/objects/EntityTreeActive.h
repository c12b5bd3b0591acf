#pragma once
// Marks an entity and all its children inactive (or active again) for the stage objects that look at the
// mark; an inactive entity is still drawn and updated.
#include <cstdint>

class qzEntity;

constexpr uint32_t kEntityFlag_TreeInactive = 0x4;
// Set on the sprite of every animation component of an inactive entity.
constexpr uint32_t kSpriteFlag_TreeInactive = 0x80;

void SetEntityTreeActive(qzEntity* entity, bool active);
