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

namespace {
constexpr uint32_t kResponseRepelled = 0x400;
constexpr uint32_t kResponseStrong = 0x40;
constexpr uint32_t kResponsePushLeft = 0x800, kResponsePushRight = 0x1000;
constexpr uint32_t kResponseWeak = 0x10;
constexpr uint32_t kResponseMedium = 0x20 | 0x02;
constexpr float kPushDecay = 1.0f / 3.0f;
constexpr uint32_t kSlashGroundBit = 1u << 25;
}  // namespace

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
            if (!HasLiveShot()) m_stateMachine.RequestState(kStateWandShot);
            break;
        case kMoveDown:
            if (GetState() != kStateDownThrust) m_stateMachine.RequestState(kStateDownThrust);
            break;
        default: break;
    }
}

void btTolvinOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    const int32_t state = GetState();
    if (state == kStateDownThrust && !(flags & kResponseRepelled)) {
        bool bounced = true;
        m_stateFlags &= ~kStateFlagJumpHold;
        if (flags & kResponseStrong) {
            SetVelocity(qzVec3(0.0f, m_bounceStrong, 0.0f));
            if (flags & (kResponsePushLeft | kResponsePushRight)) {
                const float push = (flags & kResponsePushLeft) ? -0.5f * m_bounceStrong : 0.5f * m_bounceStrong;
                m_externalVelocity.m_startVelocity.x = push;
                m_externalVelocity.m_timeLeft.x = kPushDecay;
                m_externalVelocity.m_duration.x = kPushDecay;
                SetVelocity(qzVec3(0.0f, 0.9f * m_bounceStrong, 0.0f));
            }
        } else if (flags & kResponseWeak) {
            SetVelocity(qzVec3(0.0f, m_bounceWeak, 0.0f));
        } else if (flags & kResponseMedium) {
            SetVelocity(qzVec3(0.0f, m_bounceMedium, 0.0f));
        } else {
            bounced = false;
        }
        if (bounced) PlaySound(kSoundBounce);
    }
    // A slash that connected may be cancelled into a jump.
    if (state == kStateDigSlash && m_combat.m_bAttackLanded) m_stateFlags |= kStateFlagJump;
    BattleFighter::OnAttackLanded(victim, flags);
}

void btTolvinOstrel::EnterDigSlash(bool air) {
    m_chargeTimer = 0.0f;
    m_attackBuffer = 0;
    FaceHeldDirection();
    m_stateFlags = air ? kDigSlashAirFlags : kDigSlashFlags;
    if (air && (m_airJumpHoldTime > 0.0f || m_enterPrevState == kStateJump)) m_stateFlags |= kStateFlagJumpHold;
    SetupAttackShape(kDigSlashHit, false);
    PlayAnim("digSlash", 1, m_attackAnimSpeed, true);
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
        case kStateDigSlash: EnterDigSlash(false); break;
        case kStateDigSlashAir: EnterDigSlash(true); break;
        case kStateDownThrust:
            m_stateFlags = kDownThrustFlags;
            if (m_enterPrevState == kStateJump) m_stateFlags |= kStateFlagJumpHold;
            PlayAnim("downThrust", -1, 1.0f, true);
            SetupAttackShape(kDownThrustHit, false);
            break;
        case kStateWandShot:
            PlayAnim("wandShoot", 1, 1.0f, true);
            if (IsGrounded()) m_stateFlags = kWandGroundFlags;
            else m_stateFlags = m_enterPrevState == kStateJump ? kWandAfterJumpFlags : kWandAirFlags;
            FireWandShot();
            break;
        default: break;
    }
}

void btTolvinOstrel::FireWandShot() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("projectile") : qzVec3();
    point.y -= m_spriteOffset.y;
    if (m_enterPrevState == kStateSkid) point.x = -point.x;
    qzVec3 at;
    ScreenWrapArea::WrapPoint(GetPosition() + point, at);
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    auto* shot = new FireBall(env, at, qzVec3(kShotSpeed * facing, 0.0f, 0.0f), FireBall::kKindWand);
    shot->m_lifetime = kShotLifetime;
    SetEntityTreeActive(shot, false);
    ApplyAttackOwner(&shot->m_combat, false, false);
    shot->m_combat.GetAttackHitInfo().desc.stunTime = kShotHitStop;
    m_spawnSlots.AttachToSlotA(shot);
    qzEntity::AddChild(env->GetRootEntity(), shot);
}

void btTolvinOstrel::UpdateDigSlash(float dt) {
    if (m_stateMachine.HasStateTimeCrossed(kSlashSoundTime)) PlaySound(kSoundSlash);
    const bool armourBit2 = (m_armour & 0x4) != 0;
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    if (IsGrounded()) {
        if (!armourBit2 || !m_knockback.IsActive()) ApplyConveyorSpeed(kGroundSlowdown * dt);
        m_stateFlags |= kSlashGroundBit;
        m_stateFlags &= ~kStateFlagAirControl;
        if (ended) {
            m_stateFlags |= kStateFlagRun;
            m_stateMachine.RequestState(kStateIdle);
        }
    } else {
        m_stateFlags &= ~(kSlashGroundBit | kStateFlagJump);
        if (armourBit2) {
            if (!m_knockback.IsActive()) ApplyConveyorSpeed(kGroundSlowdown * dt);
            m_stateFlags &= ~kStateFlagAirControl;
        } else {
            m_stateFlags |= kStateFlagAirControl;
            m_runSpeed = 0.0f;
        }
        if (ended) EndAirMove();
    }
    if (armourBit2) SetVelocityY(0.0f);
}

void btTolvinOstrel::UpdateWandShot(float dt) {
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    if (!IsGrounded()) {
        m_stateFlags &= ~kStateFlagJump;
        m_stateFlags |= kStateFlagAirControl;
        m_runSpeed = 0.0f;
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
        case kStateDigSlashAir: UpdateDigSlash(dt); break;
        case kStateDownThrust:
            if (IsGrounded() && GetVelocity().y <= 0.0f) UpdateRunInput();
            break;
        case kStateWandShot: UpdateWandShot(dt); break;
        default: break;
    }
}

void btTolvinOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateDigSlash || left == kStateDigSlashAir) {
        UpdateHitMask();
        return;
    }
    BattleFighter::OnStateExit();
}
