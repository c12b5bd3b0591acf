/*
 * Declares a fighter that overrides the move, enter and update hooks of the base to fit in one
 * extra state.
 */
#pragma once
// The slasher: the fighter base with one slash on the attack press.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"

class btSlasher : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 20;
    static constexpr int32_t kHeroType = 19;
    // It takes the first number the base leaves for moves, so one comparison separates it from the
    // shared states.
    static constexpr int32_t kStateSlash = kFirstMoveState;
    static constexpr float kSwingSoundTime = 0.083333f;
    static constexpr int32_t kSoundSwing = 0xde;
    static const HitDesc kSlashHit;

    btSlasher(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
              const qzVec3& position, const qzVec3& size, int32_t paletteId);
    void StartSpecialMove(int32_t kind) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
};
