#pragma once
// A magic projectile; kind 2 is the armoured hero's wand fireball. It flies straight at its velocity with its
// combat block's attack. (Its sprites, kinds and impacts come with the enemies that cast it.)
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"

class FireBall : public LevelObject, public CombatListener {
public:
    static constexpr int32_t kKindWand = 2;

    FireBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);

    void Update(float dt) override;

    CombatCore m_combat{this};
    qzVec3 m_velocity;
    int32_t m_kind;
};
