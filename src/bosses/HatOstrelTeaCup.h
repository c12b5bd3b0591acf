#pragma once
// A tea cup (kind 0, a falling arc, thrown as the hat boss falls) or saucer (kind 1, a straight line, thrown as it
// rises): it shatters on anything it touches, on a hit, or near the room's floor or sides. It has no physics body.
#include <cstdint>

#include "bosses/HatOstrelProjectile.h"

class HatOstrelTeaCup : public HatOstrelProjectile {
public:
    static constexpr const char* kBank = "enemies/hatOstrelTeaCup.anb";
    enum : int32_t { kKindCup = 0, kKindSaucer = 1 };
    enum : int32_t { kStateFlying = 0, kStateBroken = 1 };

    HatOstrelTeaCup(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    int32_t m_kind;
};
