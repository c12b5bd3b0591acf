#pragma once
// The description of an attack (static tables of objects) and the record of one attack as delivered.
#include <cstdint>

#include "qzVec3.h"

class AttackShape;
class CombatCore;
class qzEntity;

// Attack flags the combat code itself reads; every other bit is passed through for the listeners.
enum : uint32_t {
    kAttackToOneHealth = 0x1,   // a damaging hit leaves exactly 1.0 health and never kills
    kAttackContactOnly = 0x20,  // touch sensor: no damage and no damage timeout
};

struct HitDesc {
    float damage = 0.0f;
    float force = 0.0f;  // knockback strength read by the target's listener
    qzVec3 direction;    // x turned to the attacker's facing
    int32_t hitType = 0;
    int32_t attackKind = 0;
    float stunTime = 0.0f;   // seconds
    float rehitTime = 0.0f;  // seconds before the same attack may strike the same target again
    uint32_t flags = 0;
    qzEntity* source = nullptr;  // stamped from the attacker core's hit source at each contact
    float damageDealt = 0.0f;    // written only by a damaging hit
};

// A description in the order the tables give it: damage, knockback strength, direction (x, y), hit type, attack
// kind, stun and re-hit times, flags.
inline HitDesc HitRow(float damage, float force, float dx, float dy, int32_t hitType, int32_t kind, float stun,
                      float rehit, uint32_t flags) {
    HitDesc d;
    d.damage = damage;
    d.force = force;
    d.direction = qzVec3(dx, dy, 0.0f);
    d.hitType = hitType;
    d.attackKind = kind;
    d.stunTime = stun;
    d.rehitTime = rehit;
    d.flags = flags;
    return d;
}

// The strike of a stage hazard (a flame, a mine, a falling platform): knocked up and away with force 30, attack
// kind 6, stunned for a second.
inline HitDesc HazardHit(float damage, float rehitTime = 0.0f) {
    HitDesc d;
    d.damage = damage;
    d.force = 30.0f;
    d.direction = qzVec3(0.5f, 0.5f, 0.0f);
    d.attackKind = 6;
    d.stunTime = 1.0f;
    d.rehitTime = rehitTime;
    return d;
}

// The strike of a falling hazard (a cauldron's magma glob, a lava drop, the airship's cannonball): damage 2,
// force 10, attack kind 2, stunned for half a second, not again for 2 s.
inline HitDesc FallingHazardHit() {
    HitDesc d;
    d.damage = 2.0f;
    d.force = 10.0f;
    d.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.attackKind = 2;
    d.stunTime = 0.5f;
    d.rehitTime = 2.0f;
    return d;
}

struct HitInfo {
    // Every field zero or null, a fresh attack id, no player.
    HitInfo();
    void Copy(const HitInfo& other) { *this = other; }

    // The global attack counter: ids start at 1.
    static uint32_t NextAttackId();

    CombatCore* target = nullptr;
    HitDesc desc;
    float rehitTime = 0.0f;
    uint32_t attackId = 0;
    qzVec3 origin;
    AttackShape* sourceShape = nullptr;
    int32_t playerIndex = -1;  // survives new attacks
};
