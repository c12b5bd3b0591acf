/*
 * Adds four moves to the shared battle fighter, in a contiguous range of states. StartSpecialMove
 * turns an input kind into a state request, and the enter, update and exit handlers then test the
 * state: most of what is not one of these moves goes to BattleFighter unchanged. m_enterPrevState,
 * recorded on entry, tells a move what it was started from. m_spawnSlots holds the wand's shot and
 * so decides whether another may be fired.
 */
#include "battle/btTolvinOstrel.h"

#include "enemies/FireBall.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"

const HitDesc btTolvinOstrel::kDigSlashHit = {1.0f, 20.0f, qzVec3(0.2f, 1.4f, 0.0f), 3, 5, 1.0f / 12.0f, 1.0f, 0u,
                                              nullptr, 0.0f};
const HitDesc btTolvinOstrel::kDownThrustHit = {1.0f, 25.0f, qzVec3(0.0f, -1.0f, 0.0f), 4, 4, 0.0f, 0.25f, 0x42u,
                                                nullptr, 0.0f};

btTolvinOstrel::btTolvinOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                               int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btTolvinOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_inchOutAllowed = 1;
}

void btTolvinOstrel::StartSpecialMove(int32_t kind) {
    switch (kind) {
        case kMoveAttack: m_stateMachine.RequestState(IsGrounded() ? kStateDigSlash : kStateDigSlashAir); break;
        case kMoveSpecial:
            // While a shot is alive the input is dropped, not queued.
            if (!HasLiveShot()) m_stateMachine.RequestState(kStateWandShot);
            break;
        case kMoveDown:
            // Asking again during the thrust would restart it, so a repeated input does nothing.
            if (GetState() != kStateDownThrust) m_stateMachine.RequestState(kStateDownThrust);
            break;
        default: break;
    }
}

void btTolvinOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    const int32_t state = GetState();
    // The victim's response flags go along with the three bounce speeds, 37, 24 and 12 by default.
    if (state == kStateDownThrust) BounceOffStrike(flags, m_bounceStrong, m_bounceMedium, m_bounceWeak);
    // A slash that connected may be cancelled into a jump.
    if (state == kStateDigSlash && m_combat.m_bAttackLanded) m_stateFlags |= kStateFlagJump;
    // The base runs last, after the bounce and the jump flag are in place.
    BattleFighter::OnAttackLanded(victim, flags);
}

void btTolvinOstrel::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    // The base records the state left only for its own states; these moves read it too.
    m_enterPrevState = m_stateMachine.m_prevState;
    switch (state) {
        case kStateDigSlash: EnterDigSlash(false, kDigSlashHit); break;
        case kStateDigSlashAir: EnterDigSlash(true, kDigSlashHit); break;
        case kStateDownThrust:
            m_stateFlags = kDownThrustFlags;
            // Coming straight from a jump, the move also keeps the jump-hold flag.
            if (m_enterPrevState == kStateJump) m_stateFlags |= kStateFlagJumpHold;
            PlayAnim("downThrust", -1, 1.0f, true);
            SetupAttackShape(kDownThrustHit, false);
            break;
        case kStateWandShot:
            PlayAnim("wandShoot", 1, 1.0f, true);
            if (IsGrounded()) m_stateFlags = kWandGroundFlags;
            else m_stateFlags = m_enterPrevState == kStateJump ? kWandAfterJumpFlags : kWandAirFlags;
            // Called after PlayAnim because the muzzle point is read from the animation now
            // playing.
            FireWandShot();
            break;
        default: break;
    }
}

void btTolvinOstrel::FireWandShot() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    // With no animation the offset is zero and the shot starts from the fighter's own position.
    qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("projectile") : qzVec3();
    point.y -= m_spriteOffset.y;
    // Coming from a skid, the point's x is mirrored, which puts the muzzle on the other side of
    // the body.
    if (m_enterPrevState == kStateSkid) point.x = -point.x;
    qzVec3 at;
    // A muzzle beyond a screen-wrap edge is carried across it, so the shot starts at the wrapped
    // position.
    ScreenWrapArea::WrapPoint(GetPosition() + point, at);
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    auto* shot = new FireBall(env, at, qzVec3(kShotSpeed * facing, 0.0f, 0.0f), FireBall::kKindWand);
    // At 20 units per second for 1.1 seconds, a shot that keeps its speed covers about 22 units.
    shot->m_lifetime = kShotLifetime;
    SetEntityTreeActive(shot, false);
    ApplyAttackOwner(&shot->m_combat, false, false);
    // Written after ApplyAttackOwner, so that call cannot replace this stun time.
    shot->m_combat.GetAttackHitInfo().desc.stunTime = kShotHitStop;
    // Filling the slot makes HasLiveShot true, which blocks the next wand input until the shot is
    // gone.
    m_spawnSlots.AttachToSlotA(shot);
    qzEntity::AddChild(env->GetRootEntity(), shot);
}

void btTolvinOstrel::UpdateWandShot(float dt) {
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    // Ground or air is tested anew on each update, so walking off a ledge or landing in mid-move
    // swaps the flags and the way the move ends.
    if (!IsGrounded()) {
        m_stateFlags &= ~kStateFlagJump;
        m_stateFlags |= kStateFlagAirControl;
        m_runSpeed = 0.0f;
        // In the air the move is left through EndAirMove; on the ground it goes to idle, with the
        // run flag restored first.
        if (ended) EndAirMove();
        return;
    }
    ApplyConveyorSpeed(kGroundSlowdown * dt);
    m_stateFlags |= kStateFlagJump;  // a jump cancels the recovery
    m_stateFlags &= ~kStateFlagAirControl;
    if (ended) {
        m_stateFlags |= kStateFlagRun;
        m_stateMachine.RequestState(kStateIdle);
    }
}

void btTolvinOstrel::OnStateUpdate() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        return;
    }
    if (qzEntity::IsDead()) return;
    const float dt = m_stateMachine.m_lastDt;
    switch (state) {
        case kStateDigSlash:
        case kStateDigSlashAir: UpdateDigSlash(dt, false); break;
        case kStateDownThrust:
            // Touching ground while still moving up does not count as a landing, so a rise that
            // has just begun is not cut into.
            if (IsGrounded() && GetVelocity().y <= 0.0f) UpdateRunInput();
            break;
        case kStateWandShot: UpdateWandShot(dt); break;
        default: break;
    }
}

void btTolvinOstrel::OnStateExit() {
    // The machine has already moved on when this runs, so the state being left is the previous
    // one.
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateDigSlash || left == kStateDigSlashAir) {
        // The slashes refresh the hit mask and skip the base exit; the down-thrust and the wand
        // shot go through the base.
        UpdateHitMask();
        return;
    }
    BattleFighter::OnStateExit();
}
