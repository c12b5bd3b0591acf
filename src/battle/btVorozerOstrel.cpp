#include "battle/btVorozerOstrel.h"

#include <cmath>

#include "combat/CombatCore.h"
#include "combat/CombatManager.h"
#include "combat/CombatShape.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"

namespace {
constexpr uint32_t kReaperResponseRecord = 0x40000, kReaperResponseDeflect = 0x80000, kReaperResponseRepelled = 0x02,
                   kReaperResponseLethal = 0x200;
constexpr uint32_t kReaperSlashGroundBit = 1u << 25;
constexpr uint32_t kReaperWallGrabBit = 1u << 31;
constexpr float kReaperRecordTime = 0.7f, kReaperReboundTimeout = 0.1333f, kReaperLethalTimeout = 0.5f;
constexpr float kReaperSweepHalfX = 2.0f, kReaperSweepHalfY = 1.7f, kReaperSweepStep = 1.6f;
constexpr int kReaperSweepSteps = 4;
constexpr float kReaperSlashJumpWindow = 1.0f / 15.0f;

bool ReaperOverlap(const qzVec3& c1, const qzVec3& h1, const qzVec3& c2, const qzVec3& h2) {
    return std::fabs(c1.x - c2.x) <= h1.x + h2.x && std::fabs(c1.y - c2.y) <= h1.y + h2.y;
}
}  // namespace

btVorozerOstrel::btVorozerOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                                 int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btVorozerOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_knockbackScale = 1.1f;
    m_baseDepth = 0.002f;
    m_maxFallSpeed = -25.0f;
    m_savedFallCap = -25.0f;
    m_landSound = kSoundLand;
    SetAttachmentHeight(3.5f);
}

qzVec3 btVorozerOstrel::Centre() const { return m_pPhysics ? m_pPhysics->GetPosition() : GetPosition(); }

bool btVorozerOstrel::IsTargetAbove() const {
    const float line = Centre().y - kBelow;
    return m_targetTop != 0.0f ? m_targetTop > line : m_targetPoint.y >= line;
}

bool btVorozerOstrel::TouchingCeiling() const {
    return m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up) != 0;
}

void btVorozerOstrel::FindTarget(float dt) {
    if (GetState() == kStateDashSlash && !m_stateMachine.m_requestPending) return;
    const uint8_t prevHas = m_hasTarget, prevReversed = m_reversed;
    const qzVec3 prevPoint = m_targetPoint;
    const float prevTop = m_targetTop;
    m_hasTarget = 0;
    m_targetKept = 0;
    m_reversed = 0;
    m_targetTop = 0.0f;
    m_targetPoint = qzVec3();

    float dir = IsFacingLeft() ? -1.0f : 1.0f;
    if ((dir > 0.0f && IsLeftHeld()) || (dir < 0.0f && IsRightHeld())) {
        dir = -dir;
        m_reversed = 1;
    }
    tqEnv* env = GetGameEnv();
    CombatManager* manager = env ? env->m_pCombatManager : nullptr;
    const qzVec3 centre = Centre();
    bool found = false, foundUp = false;
    float best = 0.0f;
    if (manager) {
        HitInfo probe;  // a fresh attack id each step
        probe.desc = kHits[kHitProbe];
        probe.desc.source = this;
        probe.playerIndex = m_playerIndex;
        const float origin = centre.x;
        const qzVec3 searchCentre(origin + dir * kReach / 2.0f, centre.y - kSearchDrop, 0.0f);
        const qzVec3 searchHalf(kReach / 2.0f, kSearchHalfHeight, 1.0f);
        const uint32_t mask = m_combat.GetAttackMask() | 6u;
        auto scan = [&](const qzList<CombatShape>& list) {
            list.ForEach([&](CombatShape* shape) {
                CombatCore* core = shape->m_pOwner;
                if (!core || core == &m_combat || !(shape->m_teamMask & mask)) return;
                if (core->HasDamageTimeout(probe.attackId) || core->FilterHit(probe) == 0) return;
                for (const qzBox* box : shape->m_boxes) {
                    if (!box || !ReaperOverlap(box->m_centre, box->m_halfExtents, searchCentre, searchHalf)) continue;
                    if (box->m_kind > 1) {
                        qzLog("Warning! Can't Dash slash Target because non-AABB Collision\n");
                        continue;
                    }
                    const float top = box->m_centre.y + box->m_halfExtents.y;
                    const bool up = top > centre.y - kBelow;
                    const float distance = std::fabs(box->m_centre.x - centre.x) + std::fabs(box->m_centre.y - centre.y);
                    if (found && (distance > best || (!up && foundUp))) continue;
                    // The sweep of the blade along the diagonal, four steps.
                    const qzVec3 step(dir * kReaperSweepStep, (up ? 1.0f : -1.0f) * kReaperSweepStep * kDashSlope, 0.0f);
                    qzVec3 sweep = centre + (up ? qzVec3(dir * 1.5f, 1.7f, 0.0f) : qzVec3(dir * 1.4f, 0.8f, 0.0f));
                    bool reached = false;
                    for (int i = 0; i < kReaperSweepSteps && !reached; ++i, sweep += step) {
                        reached = ReaperOverlap(sweep, qzVec3(kReaperSweepHalfX, kReaperSweepHalfY, 1.0f), box->m_centre,
                                          box->m_halfExtents);
                    }
                    if (!reached) continue;
                    found = true;
                    foundUp = up;
                    best = distance;
                    m_targetPoint = box->m_centre;
                    m_targetTop = top;
                }
            });
        };
        scan(manager->m_firstDefenseList);
        scan(manager->m_secondDefenseList);
    }
    if (found) {
        m_hasTarget = 1;
        m_targetGrace = kTargetGrace;
    } else if (prevHas && m_targetGrace > 0.0f) {
        m_hasTarget = 1;
        m_targetKept = 1;
        m_reversed = prevReversed;
        m_targetPoint = prevPoint;
        m_targetTop = prevTop;
        m_targetGrace -= dt;
    } else {
        m_reversed = 0;
    }
}

void btVorozerOstrel::UpdateControl(float dt) {
    FindTarget(dt);
    if (IsGrounded()) {
        m_groundFlags = m_pPhysics ? m_pPhysics->m_touchingFlags : 0u;
        m_groundGrace = 0.1f;
    } else if (m_groundGrace > 0.0f) {
        m_groundGrace -= dt;
        if (m_groundGrace <= 0.0f) m_groundFlags = 0;
    }
    BattleFighter::UpdateControl(dt);
}

void btVorozerOstrel::StartSpecialMove(int32_t kind) {
    if (kind != kMoveAttack && kind != kMoveSpecial) return;
    if (m_hasTarget && !IsGrounded()) {
        m_stateFlags |= kStateFlagFacingLocked;
        m_stateMachine.RequestState(kStateDashSlash);
    } else {
        m_stateMachine.RequestState(kStateSlash);
    }
}

void btVorozerOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    BattleFighter::OnAttackLanded(victim, flags);
    if (GetState() != kStateDashSlash) return;
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    if (flags & kReaperResponseRecord) {
        if (victim) victim->AddDamageTimeout({kReaperRecordTime, m_combat.GetAttackHitInfo().attackId});
        m_knockback.SetVelocity(0.0f);
    } else if (flags & kReaperResponseDeflect) {
        FlipFacing();
        m_dashDir.x = -facing;
    } else if (flags & (kReaperResponseRepelled)) {
        m_pPhysics->m_pendingMove.x -= facing * kReboundStep;
        m_stateMachine.RequestState(kStateRebound);
        if (victim) victim->AddDamageTimeout({kReaperReboundTimeout, m_combat.GetAttackHitInfo().attackId});
    } else if (!(flags & kReaperResponseLethal)) {
        if (m_pPhysics) m_pPhysics->m_pendingMove.x -= facing * kReboundStep;
        m_stateMachine.RequestState(kStateRebound);
        m_knockback.SetVelocity(0.0f);
    } else {
        if (victim) victim->AddDamageTimeout({kReaperLethalTimeout, m_combat.GetAttackHitInfo().attackId});
        m_knockback.SetVelocity(0.0f);
    }
}

void btVorozerOstrel::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    m_enterPrevState = m_stateMachine.m_prevState;
    switch (state) {
        case kStateSlash:
            FaceHeldDirection();
            UpdateHitMask();
            m_stateFlags = kSlashFlags;
            PlayAnim("slashStanding", 1, m_attackAnimSpeed, true);
            SetupAttackShape(kHits[kHitSlash], false);
            PlaySound(kSoundSlash);
            break;
        case kStateDashSlash: {
            m_attackBuffer = 0;
            UpdateHitMask();
            m_stateFlags = kDashFlags;
            if (m_reversed || m_targetKept) {
                if (m_targetPoint.x < Centre().x) FaceLeft();
                else FaceRight();
            }
            const float facing = IsFacingLeft() ? -1.0f : 1.0f;
            m_dashDir = qzVec3(facing, IsTargetAbove() ? kDashSlope : -kDashSlope, 0.0f);
            PlayAnim("dashSlashStart", 1, 1.0f, true);
            m_tween.Init(17, kDashTween);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            SetupAttackShape(kHits[kHitDash], false);
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            PlaySound(kSoundSlash);
            break;
        }
        case kStateRebound:
            m_runSpeed = 0.0f;
            m_stateFlags = kReboundFlags;
            SetVelocityY(18.0f);
            m_tween.Init(qzTween::kLinear, (m_armour & 0x1) ? 0.4333f : 0.3f);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            SetGravityY(m_gravity);
            m_spinTime = 0.0f;
            PlayAnim("spin", -1, 2.0f, true);
            break;
        case kStateDashLand:
            m_stateFlags = kLandFlags;
            PlayAnim("dashSlashLand", 1, -1.0f, true);
            m_runSpeed = IsFacingLeft() ? -m_tuning[0] : m_tuning[0];
            PlaySound(kSoundDashLand);
            m_wallPush = 0.0f;
            break;
        default: break;
    }
}

void btVorozerOstrel::UpdateAirPush(float dt) {
    if (m_wallPush == 0.0f || !m_pPhysics) {
        m_stateFlags |= kStateFlagAirControl;
        return;
    }
    m_wallPushTime += dt;
    if (m_wallPushLock == 0) {
        const bool against = m_wallPush > 0.0f ? IsLeftHeld() : IsRightHeld();
        const float decay = (kPushDecay + (against ? kPushHeldDecay : 0.0f)) * dt;
        m_wallPush = m_wallPush > 0.0f ? std::fmax(0.0f, m_wallPush - decay) : std::fmin(0.0f, m_wallPush + decay);
    }
    const bool blocked = m_pPhysics->IsTouchingX(m_wallPush);
    if (std::fabs(m_wallPush) > m_tuning[0] && !blocked) {
        m_pPhysics->m_pendingMove.x += m_wallPush;
    } else {
        m_wallPush = 0.0f;
    }
    m_stateFlags |= kStateFlagAirControl;
}

void btVorozerOstrel::UpdateSlash(float dt) {
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    if (IsGrounded()) {
        ResetRunFlag();
        m_wallPush = 0.0f;
        m_stateFlags &= ~kStateFlagJump;
        if (m_pAnim && m_pAnim->GetPropertyBool("cancel")) m_stateFlags |= kStateFlagJump;
        if (GetTimeInState() < kReaperSlashJumpWindow && m_jumpBuffer > 0 && m_airJumps == 0) {
            PlayAnim("slashStanding", 1, m_attackAnimSpeed, true);
            m_jumpHeld = 1;
            m_stateFlags |= kStateFlagJumpHold | kStateFlagFacingLocked;
            PlaySound(m_jumpSound);
            m_stateMachine.RequestState(kStateJump);
            return;
        }
        ApplyConveyorSpeed(m_tuning[0] / 18.0f * 60.0f * dt);
        m_stateFlags |= kReaperSlashGroundBit;
        m_stateFlags &= ~(kStateFlagAirControl | kReaperWallGrabBit);
        if (ended) {
            m_stateFlags |= kStateFlagRun;
            m_stateMachine.RequestState(kStateIdle);
        }
        return;
    }
    UpdateAirPush(dt);
    m_stateFlags &= ~(kReaperSlashGroundBit | kStateFlagJump);
    if (ended) EndAirMove();
}

void btVorozerOstrel::EndDash(float rise) {
    m_wallPush = m_dashDir.x * kDashPush;
    m_wallPushTime = 0.0f;
    SetGravityY(m_gravity);
    SetVelocity(qzVec3(0.0f, rise, 0.0f));
    m_hasTarget = 0;
    m_targetGrace = 0.0f;
    m_stateMachine.RequestState(kStateFall);
}

void btVorozerOstrel::UpdateDash(float dt) {
    const float t = GetTimeInState();
    if (t >= 0.2f) m_stateFlags |= kReaperWallGrabBit;
    if (t > 0.3f) CapAttackBuffer();
    if (m_pAnim && !m_pAnim->IsPlaying() && m_pAnim->IsSequence("dashSlashStart")) {
        PlayAnim(IsTargetAbove() ? "dashSlashUp" : "dashSlashDown", 1, 1.0f, true);
    }
    if (IsGrounded()) {
        m_stateMachine.RequestState(kStateDashLand);
        return;
    }
    if (t < kDashHold) {
        SetVelocity(qzVec3());
        return;
    }
    if (TouchingCeiling() && m_dashDir.y > 0.0f) {
        EndDash(kCeilingRise);
        return;
    }
    const float speed = 12.0f + 24.0f * (1.0f - m_tween.m_value);
    SetVelocity(qzVec3(speed * m_dashDir.x, speed * m_dashDir.y, 0.0f));
    if (t > kDashTweenDelay) m_tween.Advance(dt);
    if (m_tween.IsDone()) EndDash(m_dashDir.y > 0.0f ? kEndRise : kEndDrop);
}

void btVorozerOstrel::UpdateRebound(float dt) {
    m_spinTime += dt;
    const float vy = GetVelocity().y;
    if (vy <= 4.0f && m_pAnim) m_pAnim->m_speed = 1.0f;
    if (m_spinTime >= 0.1333f || m_tween.IsDone()) m_stateFlags |= kStateFlagAirControl;
    if (m_spinTime > 0.2833f) CapAttackBuffer();
    if (m_spinTime < 0.3167f && !TouchingCeiling()) {
        m_tween.Advance(dt);
        SetVelocityY((1.0f - m_tween.m_value) * 44.0f + 0.8f);
        if (m_tween.IsDone()) m_stateFlags |= kReaperWallGrabBit;
    } else if (vy <= 4.0f) {
        m_stateFlags |= kReaperWallGrabBit;
    }
    if (m_spinTime > 0.4667f) m_stateFlags |= kStateFlagAttack | kStateFlagRelic;
    if (IsGrounded() && m_spinTime > 0.05f) {
        UpdateRunInput();
        return;
    }
    if (m_spinTime > ((m_armour & 0x1) ? 0.7f : 0.5667f)) {
        m_stateFlags |= kStateFlagAttack | kStateFlagRelic | kReaperWallGrabBit;
        m_stateMachine.RequestState(kStateFall);
    }
}

void btVorozerOstrel::OnStateUpdate() {
    const int32_t state = GetState();
    if (qzEntity::IsDead()) return;
    const float dt = m_stateMachine.m_lastDt;
    if (!IsOwnState(state)) {
        // Falls and jumps carry the push of a dash.
        if ((state == kStateFall || state == kStateJump) && !IsGrounded()) UpdateAirPush(dt);
        BattleFighter::OnStateUpdate();
        return;
    }
    switch (state) {
        case kStateSlash: UpdateSlash(dt); break;
        case kStateDashSlash: UpdateDash(dt); break;
        case kStateRebound: UpdateRebound(dt); break;
        case kStateDashLand:
            ApplyConveyorSpeed(m_tuning[0] / 20.0f * 60.0f * dt);
            if (!m_pAnim || !m_pAnim->IsPlaying()) {
                const bool against = IsFacingLeft() ? IsRightHeld() : IsLeftHeld();
                if (against) {
                    m_stateMachine.RequestState(kStateSkid);
                } else {
                    m_stateFlags |= kStateFlagRun;
                    m_stateMachine.RequestState(kStateIdle);
                }
            }
            break;
        default: break;
    }
}

void btVorozerOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateDashSlash) {
        SetGravityY(m_gravity);
        return;
    }
    if (left == kStateSlash) return;
    BattleFighter::OnStateExit();
}
