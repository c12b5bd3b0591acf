#pragma once
// The fighter of every character without moves of its own, and the idle stand-in of a spawn point nobody plays:
// it runs and jumps; its attack button reaches only the charge release.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"

class BattleFighterGeneric : public BattleFighter {
public:
    static constexpr int32_t kStateAttack = kFirstMoveState;  // nothing requests it: no move kind starts it
    static const HitDesc kAttackHit;

    BattleFighterGeneric(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                         int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId);
    void OnStateEnter() override;
};
