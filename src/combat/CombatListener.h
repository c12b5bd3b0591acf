#pragma once
// How the owner of a combat core decides and hears about hits. Owners embed it as a secondary base; every
// operation has a harmless default.
#include <cstdint>

#include "combat/HitInfo.h"

class CombatCore;

// Response flags (GetHitResponse); 0 means the attack does not strike. Listeners add further bits for each
// other and for the hit effects (0x4, 0x40, 0x80, 0x100); the core passes them through.
enum : uint32_t {
    kHitDamage = 0x1,
    kHitBlocked = 0x2,
    kHitSurvives = 0x4,
    kHitStruckEnemy = 0x40,
    kHitNoPrediction = 0x80,  // left out of the decisive-hit prediction
    kHitWantsSparks = 0x100,
    kHitLethal = 0x200,       // added by the core when the hit will kill
    kHitRepelled = 0x400,     // the attacker gets no stun and no landed mark; alone it is not reported
    kHitClash = 0x10000,
    kHitNoTimeout = 0x20000,  // no damage timeout unless kHitDamage is set too
};

class CombatListener {
public:
    virtual ~CombatListener() = default;
    virtual uint32_t GetHitResponse(const HitInfo&) { return kHitDamage; }
    // May rewrite the core's private copy of the hit.
    virtual void AdjustDamage(HitInfo&) {}
    virtual void OnDamaged(HitInfo&) {}
    virtual void OnBlocked(HitInfo&) {}
    virtual void OnRepelled(HitInfo&) {}
    virtual void OnKilled(HitInfo&) {}
    // A hero has marked this listener's core as the target of its next attack (the reaper's dash glow).
    virtual void OnTargeted(CombatCore* /*by*/, uint32_t /*flags*/) {}
    virtual void OnAttackLanded(CombatCore* /*victim*/, uint32_t /*responseFlags*/) {}
    virtual void OnAttackClash(CombatCore* /*other*/, uint32_t /*flags*/) {}
    virtual void OnStunStart() {}
    virtual void OnStunEnd() {}
};
