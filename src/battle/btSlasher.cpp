/*
 * Adds a single slash state to the shared fighter: an attack press requests it, entering it arms
 * the hit and starts the animation, and the end of that animation hands over to EndAirMove, while
 * other states go to the base class.
 */
#include "battle/btSlasher.h"

#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"

const HitDesc btSlasher::kSlashHit = {1.0f, 20.0f, qzVec3(0.4f, 1.0f, 0.0f), 0, 1, 1.0f / 12.0f, 0.5f, 0u,
                                      nullptr, 0.0f};

btSlasher::btSlasher(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                     const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btSlasher", env, point, bank, desc, slot, position, size, paletteId) {
    m_knockbackScale = 1.0f;
    m_playerType = kHeroType;
    m_inchOutAllowed = 0;
}

void btSlasher::StartSpecialMove(int32_t kind) {
    if (kind == kMoveAttack) m_stateMachine.RequestState(kStateSlash);
}

void btSlasher::OnStateEnter() {
    if (GetState() != kStateSlash) {
        BattleFighter::OnStateEnter();
        return;
    }
    m_chargeTimer = 0.0f;
    FaceHeldDirection();
    m_attackBuffer = 0;
    m_stateFlags = 0x2c00080u;
    SetupAttackShape(kSlashHit, false);
    PlayAnim("slash", 1, m_attackAnimSpeed, true);
}

void btSlasher::OnStateUpdate() {
    if (GetState() != kStateSlash) {
        BattleFighter::OnStateUpdate();
        return;
    }
    if (m_stateMachine.HasStateTimeCrossed(kSwingSoundTime)) PlaySound(kSoundSwing);
    // The slash has no time limit of its own; it lasts as long as the animation, so
    // m_attackAnimSpeed also sets its length.
    if (m_pAnim->IsPlaying()) return;
    EndAirMove();
}
