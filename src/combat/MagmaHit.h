#pragma once
// The strike of molten magma (a cauldron's glob, a lava drop): damage 2, force 10, attack kind 2, stunned for half a
// second, not again for 2 s.
#include "combat/HitInfo.h"

inline HitDesc MagmaHit() {
    HitDesc d;
    d.damage = 2.0f;
    d.force = 10.0f;
    d.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.attackKind = 2;
    d.stunTime = 0.5f;
    d.rehitTime = 2.0f;
    return d;
}
