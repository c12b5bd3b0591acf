#include "bosses/EnchantressEnergyBall.h"

#include "bosses/EnchantressBoss.h"
#include "enemies/Enemy.h"

namespace enchantress_ball {
ProjectileDesc BallDesc(bool lantern) {
    ProjectileDesc desc;
    desc.anbPath = lantern ? EnchantressBoss::kLanternBallBank : EnchantressBoss::kBallBank;
    desc.sequenceName = "Default";
    desc.attackMask = 1 | 4;  // the heroes and her floor blocks
    desc.size = qzVec3(0.5f, 0.5f, 0.5f);
    desc.lifetime = EnchantressEnergyBall::kLifetime;
    desc.flags = kProjectile_StruckByKind5;
    desc.hit = kEnemyTouchHit;
    return desc;
}
}  // namespace enchantress_ball

EnchantressEnergyBall* EnchantressEnergyBall::Spawn(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                                    bool lantern) {
    return env ? new EnchantressEnergyBall(env, position, velocity, enchantress_ball::BallDesc(lantern), lantern) : nullptr;
}

EnchantressEnergyBall::EnchantressEnergyBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                             const ProjectileDesc& desc, bool lantern)
    : Projectile(env, position, velocity, desc), m_lantern(lantern) {
    m_objectType = kObjectType;
}
