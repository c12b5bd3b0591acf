/*
 * Runs the shared fighter behaviour in every state but the attack, whose entry is set up here in
 * full without calling the base.
 */
#include "battle/BattleFighterGeneric.h"

#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"

const HitDesc BattleFighterGeneric::kAttackHit = {1.0f, 25.0f, qzVec3(0.2f, 0.8f, 0.0f), 3, 5, 0.0f, 1.0f, 0u,
                                                  nullptr, 0.0f};

BattleFighterGeneric::BattleFighterGeneric(tqEnv* env, qzSpawnPoint* point, const char* bank,
                                           const BattleFighterDesc& desc, int32_t slot, const qzVec3& position,
                                           const qzVec3& size, int32_t paletteId)
    : BattleFighter("BattleFighterGeneric", env, point, bank, desc, slot, position, size, paletteId) {}

void BattleFighterGeneric::OnStateEnter() {
    if (GetState() != kStateAttack) {
        BattleFighter::OnStateEnter();
        return;
    }
    m_chargeTimer = 0.0f;
    m_attackBuffer = 0;
    // Facing is settled before the animation starts: holding left while facing right, or right
    // while facing left, turns the fighter once.
    if ((IsLeftHeld() && IsFacingRight()) || (IsRightHeld() && IsFacingLeft())) FlipFacing();
    m_stateFlags = 0x3c00088u;
    // The shape can be null, in which case the attack still plays, just without a hit being set
    // up.
    if (m_combat.m_pAttackShape) SetupAttackShape(kAttackHit, false);
    PlayAnim("attack", 1, m_attackAnimSpeed, true);
}
