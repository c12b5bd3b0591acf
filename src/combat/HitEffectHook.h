#pragma once
// What a struck core shows after each applied hit: sparks around the struck object chosen from the response
// flags and the attack's kind and hit type.
#include <cstdint>

#include "combat/HitInfo.h"

class qzAnimComponent;
class qzEnv;

class HitEffectHook {
public:
    virtual ~HitEffectHook() = default;
    virtual void OnHit(uint32_t responseFlags, const HitInfo& hit) = 0;
};

// The sparks every combat core shows.
class HitSparkEffects : public HitEffectHook {
public:
    HitSparkEffects(qzEnv* env, qzAnimComponent* anim) : m_pEnv(env), m_pAnim(anim) {}
    void OnHit(uint32_t responseFlags, const HitInfo& hit) override;

    qzEnv* m_pEnv;
    qzAnimComponent* m_pAnim;
    uint8_t m_bVersusSparks = 0;  // set by the versus fighters
};
