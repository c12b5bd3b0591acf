/*
 * Runs a heavy melee fighter and the snowballs it kicks. The fighter's states cover a wound-up
 * jump, a dash with skid and wall crash, a dig slash, a downward thrust and the kick; other states
 * fall through to BattleFighter. A snowball rolls, is pushed, is launched or explodes, and while
 * pushed it reads its owner's m_dashActive and m_slashWindow on each state update to decide
 * whether to stay, be released or fly off. Those two flags are the link between the classes, so
 * changing when the fighter sets or clears them changes how the balls behave.
 */
#include "battle/btPolarOstrel.h"

#include <algorithm>
#include <cmath>

#include "combat/CombatShape.h"
#include "combat/HitSpark.h"
#include "media/PaletteAnimComponent.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "objects/SilhouetteComponent.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
// Complete flag words assigned when a state is entered, except kPolarAfterFlags, whose bits are
// added late in the skid and the wall crash.
constexpr uint32_t kPolarWindUpFlags = 0x4004d0u, kPolarSlashFlags = 0x3c00080u, kPolarAirSlashFlags = 0x1c90080u,
                   kPolarThrustFlags = 0x16100c0u, kPolarDashWindUpFlags = 0x4004c0u, kPolarDashFlags = 0xc00080u,
                   kPolarSkidFlags = 0x2400880u, kPolarKickFlags = 0x3c00080u, kPolarAfterFlags = 0x414u;
// Part of the ground slash's flag word and absent from the air slash's. UpdateSlash switches it as
// the fighter gains or loses the ground.
constexpr uint32_t kPolarSlashGroundBit = 1u << 25;
constexpr float kPolarShake = 40.0f, kPolarShakeTime = 0.5f, kPolarShakeScale = 0.04f;
constexpr float kSlashSlowdown = 31.0f, kSlashSlowdownAfterDash = 77.5f;
constexpr float kSkidSlowdown = 93.0f, kKickSlowdown = 105.0f;
constexpr float kSkidCarry = 0.8f, kSkidCarryDecay = 30.0f;
constexpr float kSnowballAhead = 1.2f, kSnowballSpeed = 16.0f;
// Upper limit on how many snowballs a wall crash looks at.
constexpr int32_t kMaxScan = 128;
}  // namespace

// The class name is a parameter and is handed straight to the base class.
btPolarOstrel::btPolarOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                             int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId,
                             const char* className)
    : BattleFighter(className, env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_objectType = OBJECTTYPE_BT_POLAR_OSTREL;
    m_knockbackScale = 0.75f;
    m_baseDepth = 0.01f;
    SetAttachmentHeight(5.5f);
    m_jumpSound = kSoundJump;
    m_landSound = kSoundLand;
    m_ownKnockback.m_pPhysics = m_pPhysics;
    m_ownKnockback.m_pEnv = env;
    AddComponent(&m_ownKnockback, false);
}

// m_ownKnockback is a member that was registered as a component, so it has to leave the component
// list before its storage goes away with the object.
btPolarOstrel::~btPolarOstrel() { RemoveComponent(&m_ownKnockback); }

void btPolarOstrel::UpdateControl(float dt) {
    // May end slightly below zero, which is why StartSpecialMove tests for <= 0 rather than for 0.
    if (m_kickCooldown > 0.0f) m_kickCooldown -= dt;
    UpdateChargeGlow(kGlowEffect, kChargeTime);
    BattleFighter::UpdateControl(dt);
}

bool btPolarOstrel::TryChargeAttack(float holdTime) {
    if (holdTime < kChargeTime) return false;
    // A charge that is still held during the wind-up must not restart it, yet it still counts as
    // used, so the result is true either way.
    if (GetState() != kStateDashWindUp) m_stateMachine.RequestState(kStateDashWindUp);
    return true;
}

void btPolarOstrel::StartSpecialMove(int32_t kind) {
    const bool grounded = IsGrounded();
    if (kind == kMoveAttack) {
        m_stateMachine.RequestState(grounded ? kStateDigSlash : kStateDigSlashAir);
    } else if (kind == kMoveSpecial) {
        // The kick needs the ground. In the air the special becomes the dig slash, and UpdateSlash
        // changes that to the air animation. On the ground during the cooldown nothing happens.
        if (!grounded) m_stateMachine.RequestState(kStateDigSlash);
        else if (m_kickCooldown <= 0.0f) m_stateMachine.RequestState(kStateKick);
    } else if (kind == kMoveDown) {
        m_stateMachine.RequestState(kStateDownThrust);
    }
}

void btPolarOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    // A thrust whose hit carries bit 0x80 bounces by starting over. Setting m_state to -1 after
    // the request keeps the machine from seeing the same state twice, so the entry code runs
    // again.
    if (GetState() == kStateDownThrust && (flags & 0x80u)) {
        m_stateFlags &= ~kStateFlagJumpHold;
        SetVelocity(qzVec3(0.0f, m_bounceUp, 0.0f));
        m_stateMachine.RequestState(kStateDownThrust);
        m_stateMachine.m_state = -1;  // entered again
        PlaySound(kSoundBounce);
    }
    BattleFighter::OnAttackLanded(victim, flags);
    // Part of the hurt velocity is fed back as the fighter's own push: a value of 10 gives 6.
    if ((m_stateFlags & 0x4000u) && m_hurtVelocity.x != 0.0f) m_ownKnockback.SetVelocity(0.6f * m_hurtVelocity.x);
}

// An entity at exactly the same x counts as being to the right, so it is faced when the fighter
// looks right. Null is not faced.
bool btPolarOstrel::Facing(const qzEntity* other) const {
    return other && ((other->GetPosition().x >= GetPosition().x) != IsFacingLeft());
}

bool btPolarOstrel::TurnHeld() const {
    return IsFacingLeft() ? IsRightHeld() : IsLeftHeld();
}

// The offset is rebuilt from the one saved at wind-up entry instead of being added to, so the
// shaking cannot make the sprite drift.
void btPolarOstrel::ShakeSprite(float dt) {
    m_shaker.Update(dt);
    if (m_pAnim) m_pAnim->m_localOffset = m_windUpSpriteOffset + m_shaker.GetOffset() * kPolarShakeScale;
}

// Decides what a dash does at an obstacle. It tests a box as big as the fighter, moved forward and
// up: if that space is free the fighter is lifted over the step, otherwise it crashes. Without a
// physics world or a body nothing happens and the dash goes on.
void btPolarOstrel::StepUpOrCrash() {
    qzPhysicsWorld* world = GetGameEnv() ? GetGameEnv()->m_physicsWorld : nullptr;
    if (!world || !m_pPhysics) return;
    const qzVec3 half = m_pPhysics->GetHalfExtents();
    qzBox box;
    box.Set(GetPosition() + qzVec3(FacingSign() * kStepReach, kStepHeight, 0.0f), half.x, half.y, 1.0f);
    if (!world->TestAABB(box, kStepMask)) {
        // Falling speed is cleared so that it does not eat up the lift.
        SetVelocityY(0.0f);
        m_pPhysics->m_pendingMove.y += kStepUp;
    } else {
        m_stateMachine.RequestState(kStateWallCrash);
    }
}

void btPolarOstrel::Kick() {
    if (!m_spawnSlots.HasFreeSlotD()) return;  // three snowballs live
    tqEnv* env = GetGameEnv();
    if (!env || !m_pPhysics) return;
    const float halfHeight = m_pPhysics->GetHalfExtents().y;
    qzVec3 at;
    // Its body rests on the ground the fighter stands on.
    const float rise = btPolarOstrelSnowball::kHalfSize + 0.15f - halfHeight;
    ScreenWrapArea::WrapPoint(GetPosition() + qzVec3(FacingSign() * kSnowballAhead, rise, 0.0f), at);
    // The fighter's own x goes along as a fallback for when the spot ahead is inside a wall.
    auto* ball = new btPolarOstrelSnowball(env, at, qzVec3(FacingSign() * kSnowballSpeed, 0.0f, 0.0f),
                                           GetPosition().x);
    SetEntityTreeActive(ball, false);
    ApplyAttackOwner(&ball->m_combat, false, false);
    // Owner and attack settings are in place before the ball joins the entity tree, and the slot
    // is taken last. That slot is what limits how many balls can be live.
    qzEntityRef::Set(&ball->m_owner, this);
    qzEntity::AddChild(env->GetRootEntity(), ball);
    m_spawnSlots.AttachToSlotD(ball);
}

void btPolarOstrel::RunOrIdleAfterSkid() {
    const bool left = IsLeftHeld(), right = IsRightHeld();
    if (left || right) {
        // Left wins when both directions are held. The run speed is set before the request, so the
        // run starts with it already there.
        m_runSpeed = left ? -m_tuning[0] : m_tuning[0];
        m_stateMachine.RequestState(kStateRun);
    } else {
        m_stateMachine.RequestState(kStateIdle);
    }
}

void btPolarOstrel::OnStateEnter() {
    const int32_t state = GetState();
    const int32_t prev = m_stateMachine.m_prevState;
    // Both flags drop on entering any state, and the ground slash and the dash raise m_dashActive
    // again below. Moving to any other state therefore releases a pushed snowball.
    m_slashWindow = 0;
    m_dashActive = 0;
    if (state == kStateJump) {
        // A jump needs a wind-up first. The first entry finds m_jumpReady at 0 and goes to the
        // wind-up, which sets it to 1 and asks for the jump again; the second entry gets through.
        // OnStateExit clears the flag when the jump ends.
        if (!m_jumpReady) {
            m_stateMachine.RequestState(kStateJumpWindUp);
            return;
        }
        BattleFighter::OnStateEnter();
        // A jump out of a skid keeps moving forward: the remaining run speed becomes a push along
        // the facing, scaled and decaying. The flag is used up right after, so the next jump is a
        // plain one.
        if (m_skidJump) m_ownKnockback.Start(FacingSign() * std::fabs(m_runSpeed), kSkidCarry, FacingSign() * kSkidCarryDecay);
        m_skidJump = 0;
        return;
    }
    if (state == kStateRun) {
        BattleFighter::OnStateEnter();
        if (m_pAnim) m_pAnim->m_speed = 1.5f;
        return;
    }
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    m_enterPrevState = prev;
    const bool grounded = IsGrounded();
    switch (state) {
        case kStateJumpWindUp:
        case kStateDashWindUp:
            m_stateFlags = state == kStateJumpWindUp ? kPolarWindUpFlags : kPolarDashWindUpFlags;
            // Saved before the first shake, because ShakeSprite builds on it and OnStateExit
            // restores it.
            m_windUpSpriteOffset = m_pAnim ? m_pAnim->m_localOffset : qzVec3();
            m_shaker.SetIntensity(kPolarShake);
            m_shaker.SetDuration(kPolarShakeTime);
            PlayAnim(state == kStateJumpWindUp ? "idle" : "dashAntic", -1, 1.0f, false);
            // Also set by the dash wind-up, so a jump out of the dash's skid goes through without
            // a wind-up of its own.
            m_jumpReady = 1;
            if (state == kStateDashWindUp) {
                SetVelocity(qzVec3());
                // A dash charged in the air hangs in place; OnStateExit gives normal gravity back.
                if (!grounded) SetGravityY(0.0f);
            }
            break;
        case kStateDigSlash:
        case kStateDigSlashAir:
            m_chargeTimer = 0.0f;
            FaceHeldDirection();
            m_attackBuffer = 0;
            m_stateFlags = state == kStateDigSlash ? kPolarSlashFlags : kPolarAirSlashFlags;
            // An air slash that starts out of a jump keeps the jump-hold flag, which the newly
            // assigned flag word would otherwise drop.
            if (state == kStateDigSlashAir && (m_airJumpHoldTime > 0.0f || prev == kStateJump)) {
                m_stateFlags |= kStateFlagJumpHold;
            }
            SetupAttackShape(kHits[kHitDigSlash], false);
            PlayAnim(state == kStateDigSlash ? "digSlash" : "digSlashAir", 1, m_attackAnimSpeed, true);
            // Lets a ball that is taken over by this slash stay attached until the slash window
            // opens. The air slash does not set it.
            if (state == kStateDigSlash) m_dashActive = 1;
            break;
        case kStateDownThrust:
            m_stateFlags = kPolarThrustFlags;
            if (prev != kStateDownThrust) PlaySound(kSoundThrust);
            PlayAnim("downThrust", 1, m_attackAnimSpeed, true);
            // The thrust begins with a hop: 40 upward against one and a half times normal gravity.
            SetVelocityY(40.0f);
            SetupAttackShape(kHits[kHitDownThrust], false);
            SetGravityY(1.5f * m_gravity);
            // The hit is prepared now but switched off, so the hop does not strike. OnStateUpdate
            // turns it on for the dive, from 0.55 s.
            m_combat.SetAttackActive(false);
            break;
        case kStateThrustLanding:
            m_stateFlags = kStateFlagRoomChange;
            m_combat.SetAttackActive(false);
            PlayAnim("downThrust", -1, 1.0f, false);
            // Paired with RejoinDisplacerList in OnStateExit for this state. The dash makes the
            // same pair, so a new way out of either state must keep it.
            LeaveDisplacerList();
            SetVelocity(qzVec3());
            m_runSpeed = 0.0f;
            break;
        case kStateDash:
            m_stateFlags = kPolarDashFlags;
            PlayAnim("dash", -1, 1.0f, false);
            FaceHeldDirection();
            m_runSpeed = 0.0f;
            SetVelocity(qzVec3());
            if (!grounded) SetGravityY(0.0f);
            m_combat.SetAttack(kHits[kHitDash]);
            PlaySound(kSoundDash);
            LeaveDisplacerList();
            m_dashActive = 1;
            break;
        case kStateSkid:
            m_stateFlags = kPolarSkidFlags;
            PlayAnim("skid", -1, 1.0f, true);
            // Remembered so that a skid jump still works if the skid slides off a ledge.
            m_skidFromGround = grounded ? 1 : 0;
            // Leaving the skid always flips the facing. This extra flip cancels that one, so a
            // skid jump ends up facing the way the dash went, while a plain skid ends up turned
            // round.
            if (m_skidJump) FlipFacing();
            break;
        case kStateWallCrash:
            PlayAnim("hitWall", 1, 1.0f, false);
            m_stateFlags = kPolarSkidFlags;
            if (tqEnv* env = GetGameEnv(); env && env->m_camera) env->m_camera->AddShake(2.0f, 0.1f);
            // The fighter hops up from the wall; OnStateUpdate moves it backward during the first
            // 0.3 s.
            SetVelocityY(16.0f);
            m_runSpeed = 0.0f;
            if (CrashExplodesSnowballs()) {
                if (tqEnv* env = GetGameEnv()) {
                    int32_t seen = 0;
                    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                        // The type test comes before the cast below it and makes that cast valid.
                        // The counter goes up for snowballs, not for other children.
                        if (seen >= kMaxScan || child->m_objectType != OBJECTTYPE_BT_POLAR_SNOWBALL) return;
                        ++seen;
                        auto* ball = static_cast<btPolarOstrelSnowball*>(child);
                        // Only balls that this fighter is pushing burst. Its rolling balls and
                        // those of other fighters are left alone.
                        if (ball->Owner() == this && ball->GetState() == btPolarOstrelSnowball::kStatePushed) {
                            ball->Explode();
                        }
                    });
                }
            }
            break;
        case kStateKick:
            m_stateFlags = kPolarKickFlags;
            PlayAnim("kick", 1, 1.0f, false);
            // The kick stops sideways movement but leaves the vertical speed as it is.
            SetVelocity(qzVec3(0.0f, GetVelocity().y, 0.0f));
            PlaySound(kSoundKick);
            SetupAttackShape(kHits[kHitKick], false);
            break;
        default: break;
    }
}

// One update serves both slashes, since the fighter may leave or reach the ground in the middle of
// a swing. Animation and flags follow the ground while the move itself runs on.
void btPolarOstrel::UpdateSlash(float dt) {
    if (m_pAnim && m_pAnim->IsPlaying()) {
        const uint32_t frame = m_pAnim->GetFrameIndex();
        // The window opens on frame 2 and closes after frame 3. A pushed ball is held during
        // frames 0 and 1 and launched when it sees the window; past frame 3 m_dashActive drops
        // too, and a ball still attached is released.
        if (frame == 2 && IsGrounded()) m_slashWindow = 1;
        if (frame > 3) m_slashWindow = m_dashActive = 0;
    }
    if (m_stateMachine.HasStateTimeCrossed(1.0f / 12.0f)) PlaySound(kSoundSlash);
    // With armour bit 0x4 the fighter holds its height until the swing connects.
    if ((m_armour & 0x4) && !m_combat.m_bAttackLanded) SetVelocityY(0.0f);
    const int32_t from = m_enterPrevState;
    // The range test relies on the numeric order of the states from dash wind-up to wall crash.
    // Coming from one of them the slowdown is 2.5 times as strong: at 60 updates a second about
    // 1.29 a step instead of 0.52.
    const float rate = (from >= kStateDashWindUp && from <= kStateWallCrash) ? kSlashSlowdownAfterDash : kSlashSlowdown;
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    if (IsGrounded()) {
        // SetSequence swaps the pose without starting the state again, so the time in state and
        // the hit already landed are kept.
        if (m_pAnim && m_pAnim->IsSequence("digSlashAir")) m_pAnim->SetSequence("digSlash");
        ApplyConveyorSpeed(dt * rate);
        m_stateFlags |= kPolarSlashGroundBit;
        m_stateFlags &= ~kStateFlagAirControl;
        if (ended) {
            m_stateFlags |= kStateFlagRun;
            m_stateMachine.RequestState(kStateIdle);
        }
    } else {
        if (m_pAnim && m_pAnim->IsSequence("digSlash")) m_pAnim->SetSequence("digSlashAir");
        m_stateFlags &= ~(kPolarSlashGroundBit | kStateFlagJump);
        m_stateFlags |= kStateFlagAirControl;
        m_runSpeed = 0.0f;
        if (ended) EndAirMove();
    }
}

void btPolarOstrel::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    const float t = GetTimeInState();
    if (state == kStateJump) {
        BattleFighter::OnStateUpdate();
        // Adjusted after the base update so that this has the last word: the down thrust is locked
        // for the first 0.2 s of a jump.
        if (t < 0.2f) m_stateFlags &= ~kStateFlagDownThrust;
        else m_stateFlags |= kStateFlagDownThrust;
        return;
    }
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        return;
    }
    // A buffered press counts as well as a fresh one, so a jump pressed just before the dash can
    // still trigger the skid jump.
    const bool jumpPressed = m_jumpBuffer > 0 || IsButtonAPressed();
    switch (state) {
        case kStateJumpWindUp:
            ShakeSprite(dt);
            if (t >= kJumpWindUp) m_stateMachine.RequestState(kStateJump);
            break;
        case kStateDashWindUp:
            ShakeSprite(dt);
            if (t >= kDashWindUp) m_stateMachine.RequestState(kStateDash);
            break;
        case kStateDigSlash:
        case kStateDigSlashAir: UpdateSlash(dt); break;
        case kStateDownThrust:
            // The thrust has three phases: rise until 0.4 s, hover until 0.55 s, then dive at 50
            // with the attack on. During the rise a thrust that follows a bounce may attack, while
            // a first one moves forward.
            if (t < 0.4f) {
                if (m_enterPrevState == kStateDownThrust) m_stateFlags |= kStateFlagAttack;
                else if (m_pPhysics) m_pPhysics->m_pendingMove.x += FacingSign() * 8.0f;
            } else if (t < 0.55f) {
                SetGravityY(0.3f * m_gravity);
                SetVelocityY(0.0f);
            } else {
                SetGravityY(m_gravity);
                SetVelocityY(-50.0f);
                m_stateFlags |= kStateFlagFacingLocked;
                m_combat.SetAttackActive(true);
            }
            // The speed and time conditions keep the take-off from counting as a landing while the
            // fighter still touches the ground.
            if (IsGrounded() && GetVelocity().y <= 0.0f && t > 0.05f) m_stateMachine.RequestState(kStateThrustLanding);
            else if (t > 1.0f) m_stateMachine.RequestState(kStateFall);
            break;
        case kStateThrustLanding:
            if (t <= 0.33333334f) {
                // Jitters the sprite for a third of a second. The offset is assigned, not added,
                // and OnStateExit sets it back to 0.
                if (m_pAnim) m_pAnim->m_localOffset.x = qzRandomRange(-0.1f, 0.1f);
            } else {
                m_stateMachine.RequestState(kStateIdle);
            }
            break;
        case kStateDash:
            // Gravity was removed only if the dash began in the air; from 0.2 s on it is set to
            // normal in both cases.
            if (t > 0.2f) SetGravityY(m_gravity);
            if (t > 0.15f) m_stateFlags = kPolarDashFlags | 0x410u;
            m_runSpeed = FacingSign() * kDashSpeed;
            if (m_pPhysics) {
                m_pPhysics->m_pendingMove.x += m_runSpeed;
                // The side tested is the one the fighter faces, which is also the way it is
                // dashing.
                if (m_pPhysics->IsTouchingSide(IsFacingLeft())) StepUpOrCrash();
            }
            // StepUpOrCrash may just have requested a wall crash. Stopping here keeps a jump or
            // turn press from replacing it with a skid.
            if (GetState() != kStateDash || m_stateMachine.m_requestPending) break;
            m_skidJump = 0;
            if (jumpPressed) {
                // Set before the request, because the skid's entry reads it to choose the facing.
                m_skidJump = 1;
                m_stateMachine.RequestState(kStateSkid);
            } else if (TurnHeld()) {
                m_stateMachine.RequestState(kStateSkid);
            }
            break;
        case kStateSkid: {
            if (t <= 0.1f) {
                CapJumpBuffer();
                CapAttackBuffer();
            } else {
                m_stateFlags = kPolarSkidFlags | kPolarAfterFlags;
                if (IsGrounded()) m_stateFlags |= kStateFlagJump;
                // A skid meant to end in a jump must not be cut short by a ledge before the jump
                // is allowed.
                if (m_skidJump) m_stateFlags &= ~kStateFlagFallOffLedge;
            }
            // The button has to stay held. Let go before 0.2 s and the skid runs on to 0.3 s, then
            // becomes a run or idle.
            const bool skidJump = m_skidJump && IsButtonAHeld() && (m_skidFromGround || IsGrounded());
            if (t > 0.2f && skidJump) {
                m_stateMachine.RequestState(kStateJump);
                // Leaves before the slowdown below, so the jump's push is not reduced by one more
                // step.
                break;
            }
            ApplyConveyorSpeed(dt * kSkidSlowdown);
            if (t > 0.3f) RunOrIdleAfterSkid();
            break;
        }
        case kStateWallCrash:
            // Pushes the fighter away from the wall it faces while it is still in the air.
            if (t <= 0.3f && !IsGrounded() && m_pPhysics) m_pPhysics->m_pendingMove.x -= FacingSign() * 4.5f;
            // Control comes back in stages: some actions from about 0.37 s, with jumping tied to
            // the ground, and a run or idle after 0.5 s.
            if (t > 0.36666667f) {
                m_stateFlags |= kPolarAfterFlags;
                if (IsGrounded()) m_stateFlags |= kStateFlagJump;
                else m_stateFlags &= ~kStateFlagJump;
            }
            if (t > 0.5f) RunOrIdleAfterSkid();
            break;
        case kStateKick:
            ApplyConveyorSpeed(dt * kKickSlowdown);
            // Once, as the kick reaches its second frame.
            if (m_pAnim && m_pAnim->IsPlaying() && m_pAnim->GetFrameIndex() == 1 && m_pAnim->IsNewFrame()) Kick();
            if (!m_pAnim || !m_pAnim->IsPlaying()) {
                // The cooldown starts when the kick's animation has ended. A kick that is
                // interrupted does not get here and starts none.
                m_kickCooldown = kKickCooldown;
                m_stateMachine.RequestState(kStateIdle);
            }
            break;
        default: break;
    }
}

void btPolarOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    switch (left) {
        case kStateJump:
            m_ownKnockback.Start(0.0f, 0.0f, 0.0f);
            // Going back to the wind-up is part of starting the same jump, so the flags must
            // survive that one change. Any other way out clears them.
            if (entered != kStateJumpWindUp) m_jumpReady = m_skidJump = 0;
            BattleFighter::OnStateExit();
            return;
        case kStateJumpWindUp:
            if (entered != kStateJump) m_jumpReady = m_skidJump = 0;
            if (m_pAnim) m_pAnim->m_localOffset = m_windUpSpriteOffset;
            return;
        case kStateDownThrust:
            // Any thrust or dash leaves the normal gravity of the game.
            m_gravity = kNormalGravity;
            SetGravityY(kNormalGravity);
            // The entry switched the attack off, and a thrust interrupted before its dive would
            // otherwise leave it off for later moves.
            m_combat.SetAttackActive(true);
            return;
        case kStateThrustLanding:
            m_combat.SetAttackActive(true);
            RejoinDisplacerList();
            if (m_pAnim) m_pAnim->m_localOffset.x = 0.0f;
            return;
        case kStateDashWindUp:
            if (m_pAnim) m_pAnim->m_localOffset = m_windUpSpriteOffset;
            // The wind-up shares the dash's clean-up because it may have removed gravity in the
            // air too.
            [[fallthrough]];
        case kStateDash:
            RejoinDisplacerList();
            m_gravity = kNormalGravity;
            SetGravityY(kNormalGravity);
            if (entered != kStateSkid) m_skidJump = 0;
            return;
        case kStateSkid:
            // Turns the fighter round for what follows the skid. For a skid jump it undoes the
            // flip made on entry.
            FlipFacing();
            if (entered != kStateJump) m_skidJump = 0;
            return;
        case kStateDigSlash: return;
        default: BattleFighter::OnStateExit(); return;
    }
}

// ---- The snowball ----

btPolarOstrelSnowball::btPolarOstrelSnowball(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                             float fallbackX)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_spawnPos(position) {
    m_objectType = OBJECTTYPE_BT_POLAR_SNOWBALL;
    SetPosition(position);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("roll", -1, 1.0f, false);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, -0.75f));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = this;
    silhouette->m_pAnim = m_pAnim;
    AddComponent(silhouette, true);

    qzVec3 start = position;
    int32_t first = kStateRolling;
    if (qzPhysicsWorld* world = env->m_physicsWorld) {
        qzBox box;
        box.Set(position, kHalfSize, kHalfSize, 1.0f);
        // If the spot ahead is blocked, the ball is tried at the kicker's own x with the same
        // height. If that is blocked too it starts out exploding, so a kick against a wall still
        // has a result.
        if (world->TestAABB(box, kSpawnTestMask)) {
            box.Set(qzVec3(fallbackX, position.y, position.z), kHalfSize, kHalfSize, 1.0f);
            if (world->TestAABB(box, kSpawnTestMask)) first = kStateExplode;
            else start.x = fallbackX;
        }
    }
    SetPosition(start);
    m_pPhysics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, start, qzVec3(kHalfSize, kHalfSize, 0.0f),
                                                 nullptr, 0.0f, 4, false);
    m_pPhysics->SetFilter(0, kBodyMask);
    m_pPhysics->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
    m_pPhysics->m_stopOnLanding = 1;
    m_pPhysics->m_pOwnerEntity = this;
    AttachPhysics(m_pPhysics);
    // Has to come after the body is created, since it writes through m_pPhysics.
    SetBodyVelocity(velocity);

    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    AddComponent(&m_combat, false);
    // Requested last, when sprite, body and combat are ready for the state's entry code.
    m_stateMachine.RequestState(first);
}

// Gives null when the reference is empty or the owner is of another class, so a caller that uses
// the result must check it first.
btPolarOstrel* btPolarOstrelSnowball::Owner() const { return dynamic_cast<btPolarOstrel*>(m_owner.Get()); }

void btPolarOstrelSnowball::SetBodyVelocity(const qzVec3& v) {
    // The roll speed has its own copy because the body loses its sideways speed on contact.
    // Sideways speed should be changed through here, or Update will write the old value back.
    m_rollX = v.x;
    m_pPhysics->SetVelocity(v.x, v.y, v.z);
}

qzVec3 btPolarOstrelSnowball::BodyVelocity() const { return qzVec3(m_rollX, m_pPhysics->m_velocity.y, 0.0f); }

// Hands the ball to another fighter. The attack mask is cleared first so that nothing from the
// former owner's side remains when the new owner's settings are applied. A slash sends the ball
// ahead of the new owner later, a dash pickup sends it behind.
void btPolarOstrelSnowball::TakeOver(btPolarOstrel* fighter, bool bySlash) {
    qzEntityRef::Set(&m_owner, fighter);
    m_combat.SetAttackMask(0);
    fighter->ApplyAttackOwner(&m_combat, false, false);
    m_launchForward = bySlash ? 1 : 0;
    m_stateMachine.RequestState(kStatePushed);
}

void btPolarOstrelSnowball::Update(float dt) {
    if (m_overlapTimer > 0.0f) m_overlapTimer = std::max(0.0f, m_overlapTimer - dt);
    if (GetState() != kStateExplode) {
        // Counted in updates, not seconds.
        if (m_takeOverCooldown > 0) --m_takeOverCooldown;
        if (tqEnv* env = static_cast<tqEnv*>(m_env)) {
            qzBox own;
            own.Set(GetPosition(), kHalfSize, kHalfSize, 1.0f);
            for (Player* player : env->m_pPlayer) {
                // The player type is what makes the cast further down valid.
                if (!player || !player->IsActive() || player->m_playerType != btPolarOstrel::kHeroType) continue;
                if (!player->GetTouchBox().Overlaps(own)) continue;
                auto* polar = static_cast<btPolarOstrel*>(player);
                // A foreign polar fighter is met once the count has reached 0. Touching the owner,
                // or anyone during the count, sets it back to 2, so the ball must be clear of such
                // fighters until the second update after the last touch.
                if (m_takeOverCooldown == 0 && polar != Owner()) MeetForeignPolar(polar);
                else m_takeOverCooldown = 2;
                break;
            }
        }
        // The body loses its speed at a wall: the roll keeps its own.
        if (GetState() != kStatePushed) m_pPhysics->m_velocity.x = m_rollX;
        // Counts a wall only on the side the ball is rolling toward, so after turning round the
        // wall behind it is not counted again.
        if (m_pPhysics->IsTouchingSide(m_rollX < 0.0f) && m_rollX != 0.0f) {
            // The first wall turns the ball back, 16 becoming -16; the second one bursts it.
            if (++m_wallHits >= 2) {
                Explode();
            } else {
                const qzVec3 v = BodyVelocity();
                SetBodyVelocity(qzVec3(-v.x, v.y, 0.0f));
            }
        }
    }
    qzEntity::Update(dt);
}

void btPolarOstrelSnowball::OnStateEnter() {
    switch (GetState()) {
        case kStateRolling:
            m_combat.SetAttack(kHit);
            // Cleared so that a ball returning to the roll can land a hit again.
            m_combat.m_bAttackLanded = 0;
            m_combat.SetDefenseMask(m_combat.GetDefenseMask() | 4u);
            break;
        case kStateExplode:
            m_pAnim->Play("explode", 1, 1.0f, true);
            SetBodyVelocity(qzVec3());
            m_pPhysics->m_gravity = qzVec3();
            // The ball stops striking at once, while its body stays in place until the animation
            // has finished.
            m_combat.SetAttackMask(0);
            m_sound.Play(0, kSoundExplode);
            m_pAnim->m_localOffset.z = -2.0f;
            break;
        default: break;
    }
}

void btPolarOstrelSnowball::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kStateRolling: {
            const float vx = BodyVelocity().x;
            // Turns the sprite to match the roll. At zero speed the facing stays as it was.
            if ((vx < 0.0f) != IsFacingLeft() && vx != 0.0f) FlipFacing();
            if (m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), 1.5f)) {
                // Hidden first, so the burst is not drawn for a ball that has left the view; the
                // explode state still ends it in the usual way.
                m_pAnim->SetVisible(false);
                Explode();
            }
            break;
        }
        case kStatePushed: {
            btPolarOstrel* owner = Owner();
            // With no owner left to follow, the ball goes back to rolling by itself.
            if (!owner) {
                m_stateMachine.RequestState(kStateRolling);
                break;
            }
            const float facing = owner->FacingSign();
            float target = owner->GetPosition().x + facing * kPushAhead;
            // The owner's dash or slash is over, so the ball is let go in the direction it faces
            // itself. This test comes before the slash window, so the window counts only while
            // m_dashActive is set.
            if (!owner->m_dashActive) {
                target += facing * kReleaseAhead;
                SetBodyVelocity(qzVec3((IsFacingLeft() ? -1.0f : 1.0f) * kReleaseSpeed, 0.0f, 0.0f));
                m_pPhysics->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
                m_stateMachine.RequestState(kStateRolling);
            } else if (owner->m_slashWindow) {
                // A ball taken by a slash flies ahead of the owner; one picked up during a dash is
                // thrown back over it.
                const float along = m_launchForward ? facing : -facing;
                SetBodyVelocity(qzVec3(along * qzRandomRange(16.0f, 22.0f), qzRandomRange(30.0f, 35.0f), 0.0f));
                m_pPhysics->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
                m_takeOverCooldown = 3;
                m_stateMachine.RequestState(kStateLaunched);
            }
            const float x = GetPosition().x;
            const qzVec3 to(target, owner->GetPosition().y, GetPosition().z);
            // Also runs on the step that releases or launches the ball. The gap is divided by the
            // step time to get the speed that closes it in one step: 0.5 at 1/60 s gives 30. With
            // a step of zero the position is set directly, which avoids dividing by zero.
            if (dt > 0.0f) m_pPhysics->m_pendingMove.x += (target - x) / dt;
            else SetPosition(to);
            if ((target < x) != IsFacingLeft() && target != x) FlipFacing();
            break;
        }
        case kStateLaunched:
            // A launched ball bursts on its first contact, whichever side it is on.
            if (m_pPhysics->m_touchingFlags) Explode();
            break;
        case kStateExplode:
            if (!m_pAnim->IsPlaying()) Kill();
            break;
        default: break;
    }
}

uint32_t btPolarOstrelSnowball::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateExplode) return 0;
    const int32_t kind = hit.desc.attackKind;
    if (kind == 4) return 6;
    return 1;
}

void btPolarOstrelSnowball::OnKilled(HitInfo& hit) {
    // Health is refilled first, so a hit does not use the ball up; the rest of the method decides
    // what the hit does.
    m_combat.m_health = 1.0f;
    const int32_t kind = hit.desc.attackKind;
    if ((hit.desc.flags & 0x400u) || kind == 26 || kind == 27 || kind == 34) {
        Explode();
        return;
    }
    // While the overlap timer runs, hits other than those above change nothing.
    if (m_overlapTimer > 0.0f) return;
    qzEntity* source = hit.desc.source;
    // The object type is checked before the cast, so any other attacker, or none, ends up as null.
    auto* polar = source && source->m_objectType == OBJECTTYPE_BT_POLAR_OSTREL ? static_cast<btPolarOstrel*>(source)
                                                                               : nullptr;
    const auto reverse = [this] {
        const qzVec3 v = BodyVelocity();
        SetBodyVelocity(qzVec3(-v.x, v.y, 0.0f));
        m_stateMachine.RequestState(kStateRolling);
    };
    if (!polar) {
        reverse();
        // A hit from anyone but a polar fighter turns the ball round and shows a spark.
        qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f));
        return;
    }
    const bool facing = polar->Facing(this);
    // Frames 0 and 1 of the ground slash, before the slash window opens. A ball hit this early is
    // taken over and waits in the pushed state for the window.
    const bool early = polar->GetState() == btPolarOstrel::kStateDigSlash && polar->GetAnim() &&
                       polar->GetAnim()->GetFrameIndex() < 2;
    if (facing && (polar->m_slashWindow || early)) {
        // A ball already being pushed or in flight is not taken again by the same swing.
        if (GetState() != kStatePushed && GetState() != kStateLaunched) {
            TakeOver(polar, true);
            m_takeOverCooldown = 3;
        }
    } else if (facing && polar->GetState() == btPolarOstrel::kStateDigSlash) {
        // The slash is past its window, so the ball is just sent back and keeps its owner.
        reverse();
    }
}

// Called for touch and for a landed strike alike. A polar fighter that dashes toward the ball
// takes it along; in any other state, or facing away, the ball bursts.
void btPolarOstrelSnowball::MeetForeignPolar(btPolarOstrel* polar) {
    if (polar->Facing(this) && polar->GetState() == btPolarOstrel::kStateDash) TakeOver(polar, false);
    else Explode();
}

void btPolarOstrelSnowball::OnAttackLanded(CombatCore* victim, uint32_t) {
    // A foreign polar fighter it runs into meets it as by touch: its strike may come first.
    qzEntity* struck = victim ? victim->m_pHitSource : nullptr;
    if (struck && struck->m_objectType == OBJECTTYPE_BT_POLAR_OSTREL && struck != Owner()) {
        MeetForeignPolar(static_cast<btPolarOstrel*>(struck));
        return;
    }
    // Striking anything else, its own owner included, bursts the ball.
    Explode();
}
