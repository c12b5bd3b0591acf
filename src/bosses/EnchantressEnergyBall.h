#pragma once
// The enchantress's energy shot (ENCHANTRESS_BOSS_PROJ, 168): a ball flying straight on at its speed until it
// strikes something or its time runs out; a hero's blow of kind 5 sends it back. It sets her floor blocks on fire.
#include "combat/Projectile.h"

class EnchantressEnergyBall : public Projectile {
public:
    static constexpr uint32_t kObjectType = 168;
    static constexpr float kLifetime = 3.0f;

    // The caller adds it to the environment's root entity. The lantern ball takes its own bank.
    static EnchantressEnergyBall* Spawn(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool lantern);

    EnchantressEnergyBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const ProjectileDesc& desc,
                          bool lantern);

    bool m_lantern;
};
