/*
 * Runs two moves on top of the shared battle fighter: a chained anchor and a thrown bubble. The
 * anchor move goes from the shot state, which creates the anchor when the animation signals it, to
 * the hold state, where UpdateHold follows the anchor's own state and hands the pull to
 * UpdatePull. If no anchor came out, the cancel state ends the move instead. m_shotDirection,
 * m_shotKind and m_shotInAir are set on entering the shot and steer everything after it. Gravity
 * is off during shot and hold, and OnStateExit restores it and disposes of the anchor.
 */
#include "battle/btTreasureOstrel.h"

#include <cmath>

#include "battle/btTreasureOstrelAnchor.h"
#include "bosses/DiamondBubble.h"
#include "media/PaletteManager.h"
#include "objects/EntityTreeActive.h"
#include "objects/SilhouetteComponent.h"
#include "player/PlayerStateTable.h"
#include "player/PlayerTrail.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

btTreasureOstrel::btTreasureOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                                   int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btTreasureOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_knockbackScale = 0.8f;
    m_baseDepth = 0.007f;
    SetAttachmentHeight(5.8f);
    // The trail may be missing, so it is tested first.
    if (m_trail) m_trail->m_scale = 2.2f;
}

btTreasureOstrel::~btTreasureOstrel() = default;

btTreasureOstrelAnchor* btTreasureOstrel::Anchor() const {
    // The cast holds because MakeAnchor is the one place here that stores an entity in this
    // reference. The result is null before the anchor is fired and after the move is left, so
    // callers test it or rely on a caller that did.
    return static_cast<btTreasureOstrelAnchor*>(m_anchor.Get());
}

void btTreasureOstrel::StartSpecialMove(int32_t kind) {
    // The anchor is requested without a condition; the diamond needs a free slot, which caps how
    // many are out.
    if (kind == kMoveAttack) m_stateMachine.RequestState(kStateShot);
    else if (kind == kMoveSpecial && m_spawnSlots.HasFreeSlotA()) m_stateMachine.RequestState(kStateDiamond);
}

uint32_t btTreasureOstrel::GetHitResponse(const HitInfo& hit) {
    const btTreasureOstrelAnchor* anchor = Anchor();
    // The fighter's own anchor passes through it; other hits get the base's answer.
    if (anchor && hit.desc.source == anchor) return 0;
    return BattleFighter::GetHitResponse(hit);
}

// The attack button, or the special input when the player's relic input is its own button.
bool btTreasureOstrel::IsHeld() const {
    // Forced input is looked at first, so it counts even while the player's input is off.
    if (HasForced(kForcedButtonBHeld)) return true;
    if (!InputOn()) return false;
    return ActionDownTime("buttonB") > 0.0f || (m_relicInputType == 1 && ActionDownTime("buttonC") != 0.0f);
}

void btTreasureOstrel::PlayShot(bool air) {
    // Clamped to 0 to 5 so that the table is never read out of range. Kind 5 in the air, for
    // example, plays shootDownHold.
    const int32_t kind = std::max(0, std::min(m_shotKind, kShotSequenceCount - 1));
    PlayAnim(kShotSequences[kind][air ? 1 : 0], 1, m_attackAnimSpeed, true);
}

// ---- The shot ----

void btTreasureOstrel::EnterShot() {
    // The fighter stops dead before the shot, and the zero gravity set below keeps it hanging
    // there when fired in the air.
    SetVelocity(qzVec3());
    ResetExternalVelocity();
    const bool left = HasForced(kForcedLeft) || (InputOn() && IsLeftHeld());
    const bool right = HasForced(kForcedRight) || (InputOn() && IsRightHeld());
    if ((left && !IsFacingLeft()) || (right && IsFacingLeft())) FlipFacing();
    if (m_combat.m_pAttackShape) SetupAttackShape(kHits[kHitGunBlast], false);
    m_attackBuffer = 0;
    m_stateFlags = kShotFlags;
    // Facing forward is the starting choice; the branches below replace it for down and up, or
    // recompute it after a turn.
    m_shotDirection = qzVec3(IsFacingLeft() ? -1.0f : 1.0f, 0.0f, 0.0f);
    m_shotKind = kShotForward;
    // Latched for the whole move: it picks the sequences here and in the hold, and later the way
    // out in EndMove. The start of a pull sets it to 1.
    m_shotInAir = IsGrounded() ? 0 : 1;
    // Stays zero through the hold; OnStateExit puts m_gravity back once neither anchor state is
    // active.
    SetGravityY(0.0f);
    const bool down = HasForced(kForcedDown) || (InputOn() && IsDownHeld());
    const bool up = HasForced(kForcedUp) || (InputOn() && IsUpHeld());
    // Down shots exist only in the air; up wins over a held side.
    if (m_shotInAir && down) {
        // The shot kinds are even so that the hold can add 1 to reach its own sequence: 4 becomes
        // 5.
        m_shotKind = kShotDown;
        m_shotDirection = qzVec3(0.0f, -1.0f, 0.0f);
    } else if (up) {
        m_shotKind = kShotUp;
        m_shotDirection = qzVec3(0.0f, 1.0f, 0.0f);
    } else {
        // Turns the fighter first, because the direction on the next line is taken from the
        // facing.
        FaceHeldDirection();
        m_shotDirection = FacingVector(1.0f, 0.0f);
    }
    PlayShot(m_shotInAir != 0);
}

void btTreasureOstrel::MakeAnchor() {
    tqEnv* env = GetGameEnv();
    // Nothing is stored on this path, so the shot state tries again while the animation still
    // signals, or ends in the cancel state.
    if (!env || !m_pAnim) return;
    // An offset relative to the fighter, not a world position, since the anchor becomes its child.
    const qzVec3 rootOffset = m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint("gun_point");
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    auto* anchor = new btTreasureOstrelAnchor(env, this, qzVec3(rootOffset.x, rootOffset.y, 0.0f), m_shotDirection,
                                              palettes ? palettes->GetPalette(m_paletteId, true) : nullptr);
    anchor->m_speed = kAnchorSpeed;
    // Force and repeat time are overwritten on the anchor's own shape, which may be absent.
    if (AttackShape* shape = anchor->m_core.m_pAttackShape) {
        shape->m_hitInfo.desc.force = kAnchorForce;
        shape->m_hitInfo.desc.rehitTime = kAnchorRepeat;
    }
    anchor->m_hookShake = 0;
    anchor->m_aimHits = 1;
    anchor->m_core.m_bSyncFacing = false;
    ApplyAttackOwner(&anchor->m_core, true, true);
    qzEntity::AddChild(this, anchor);
    // From here Anchor() is non-null, which stops the shot state from making a second one.
    qzEntityRef::Set(&m_anchor, anchor);
}

// ---- Holding ----

float btTreasureOstrel::LeaveSpeedY() const {
    // A downward shot leaves at -34. Otherwise the result is 38, or 0 when a point 0.8 above the
    // fighter is already over the top of the view, so it is not launched out of sight.
    if (m_shotDirection.y < 0.0f) return kLeaveDown;
    const tqEnv* env = GetGameEnv();
    const qzGameCamera* camera = env ? env->m_camera : nullptr;
    const qzVec3 above = GetPosition() + qzVec3(0.0f, kRoofCheck, 0.0f);
    return camera && camera->IsAboveView(above, kRoofMargin, 1.0f) ? 0.0f : kLeaveUp;
}

void btTreasureOstrel::EndMove() {
    if (m_shotInAir) {
        // Reads the current velocity, so callers set the leaving speed first. Leaving at 38
        // resumes a jump; at zero or below, ground underfoot gives run or idle, and no ground
        // gives a fall.
        if (GetVelocity().y > 0.0f) {
            m_airJumpHoldTime = 1.0f;
            m_stateMachine.RequestState(kStateJumpResume);
        } else if (QueryGroundBelow()) {
            m_stateMachine.RequestState(m_runSpeed != 0.0f ? kStateRun : kStateIdle);
        } else {
            m_stateMachine.RequestState(kStateFall);
        }
    } else {
        m_stateMachine.RequestState(m_runSpeed == 0.0f ? kStateIdle : kStateRun);
    }
}

bool btTreasureOstrel::UpdatePull(float dt, bool held) {
    // Not tested for null: UpdateHold calls this only with a live anchor in its pulling state.
    btTreasureOstrelAnchor* anchor = Anchor();
    // A copy, because m_shotDirection may be changed below while the original direction is still
    // needed.
    const qzVec3 d = m_shotDirection;
    qzVec3 velocity(d.x * kPullSpeed, d.y * kPullSpeed, 0.0f);
    bool moved = false;
    // Level with or past the anchor and near it, or past the view's edge the pull goes toward.
    const qzVec3 here = GetPosition();
    const qzVec3 to = anchor->GetPosition() - here;
    const bool horizontal = d.x != 0.0f;
    // The product with the direction makes one test serve both ways. Pulled right (d.x = 1) with
    // the anchor 0.5 to the left, it is -0.5, so the fighter has passed it.
    const bool level = horizontal ? to.x * d.x <= 0.0f : to.y * d.y <= 0.0f;
    // Being level is not enough by itself: the anchor must also be within 6.4 units. The camera
    // edge ends the pull at any distance.
    const bool reached = (level && to.x * to.x + to.y * to.y <= kPullReach * kPullReach) ||
                         (horizontal ? IsPastCameraEdge(d.x) : IsPastCameraEdgeY(d.y));
    qzPhysicsWorld* world = GetGameEnv() ? GetGameEnv()->m_physicsWorld : nullptr;
    if (velocity.x != 0.0f && m_pPhysics && m_pPhysics->IsTouchingSide(velocity.x < 0.0f)) {
        // A step no higher than the limit from the hold line is slid over; a taller wall ends the pull.
        const qzVec3 half = m_pPhysics->GetHalfExtents();
        // Tests a body-sized box 0.8 ahead and dy up or down for walls. With no physics world it
        // reports blocked, so the wall ends the pull.
        auto clear = [&](float dy) {
            if (!world) return false;
            qzBox box;
            box.Set(here + qzVec3(ApplyFacing(kStepReach), dy, 0.0f), half.x, half.y, 1.0f);
            return !world->TestAABB(box, kWallMask);
        };
        // Upward slides need a height of at most 0.8 above the hold line, downward ones at least
        // 0.8 below it. With the line at 10, a fighter at 10.5 may go either way, but at 11 only
        // down. This stops repeated slides from climbing a wall.
        if (here.y <= m_holdPosition.y + kStepLimit && clear(kStepHeight)) {
            m_pPhysics->m_pendingMove.y += kStepSlide;
        } else if (here.y >= m_holdPosition.y - kStepLimit && clear(-kStepHeight)) {
            m_pPhysics->m_pendingMove.y -= kStepSlide;
        } else {
            velocity.x = 0.0f;
            moved = true;
        }
    } else if (velocity.y != 0.0f && m_pPhysics &&
               (velocity.y > 0.0f ? m_pPhysics->IsTouchingY(1.0f) : m_pPhysics->IsTouchingY(-1.0f))) {
        // A ceiling or floor in the way ends a vertical pull with no leaving speed.
        velocity.y = 0.0f;
        moved = true;
    } else if (!((held || anchor->GetStateTime() < kPullGrace) && !reached)) {
        // Reached, or the button let go after the first 0.1 seconds of the pull. Reaching the
        // anchor ends it even within that grace time, and unlike the wall cases this one adds
        // speed on the way out.
        velocity.x = 0.0f;
        moved = true;
        m_extraVelocityX = d.x * kPullOutX;
        if (horizontal) {
            // Kept as it is: the shot's direction gains an upward part, which the leaving speed then reads.
            m_shotDirection.y = kPullOutShotY;
            // A nonzero run speed also makes EndMove choose running over idling if there is ground
            // below.
            m_runSpeed = d.x * kPullOutRun;
        } else {
            velocity.y = LeaveSpeedY();
        }
    }
    (void)dt;
    // Set before returning, as EndMove reads the velocity to choose the next state. The returned
    // true means the pull is over.
    SetVelocity(velocity);
    return moved;
}

void btTreasureOstrel::UpdateHold(float dt) {
    btTreasureOstrelAnchor* anchor = Anchor();
    // 1.
    if (!anchor) {
        // The anchor can vanish while the fighter is holding, and the move then ends at once.
        EndMove();
        return;
    }
    // 2. Knocked off the line of the chain.
    const qzVec3 here = GetPosition();
    // Measured across the chain: height for a forward shot, sideways for up or down. The limit of
    // 1.6 is twice the step limit in UpdatePull, which leaves room for sliding over low steps.
    bool moved = m_shotDirection.x != 0.0f ? std::fabs(m_holdPosition.y - here.y) >= kOffLine
                                           : std::fabs(m_holdPosition.x - here.x) >= kOffLine;
    const bool held = IsHeld();
    // 3.
    switch (anchor->GetState()) {
        case btTreasureOstrelAnchor::kStateHooked: {
            // A hooked anchor rests for 7/60 of a second, about 0.117, before anything is decided.
            if (anchor->GetStateTime() < kHookedWait) break;
            const qzVec3 to = anchor->GetPosition() - here;
            // Within 4.8 units there is nothing worth pulling along, so the anchor comes back even
            // if the button is held.
            if (to.x * to.x + to.y * to.y <= kRetractNear * kRetractNear) {
                anchor->Retract(kRetractSpeed);
            } else if (held) {
                // The pull starts.
                LeaveDisplacerList();
                anchor->StartPull();
                if (m_shotInAir == 0) {
                    // A pull from the ground becomes an air move from here on, so EndMove uses the
                    // air exits and the air hold sequence plays.
                    m_shotInAir = 1;
                    PlayShot(true);
                    // A tiny upward nudge; dt must be above zero for the division.
                    if (m_pPhysics && dt > 0.0f) m_pPhysics->m_pendingMove.y += 0.001f / dt;
                    SetVelocity(qzVec3());
                    SetGravityY(0.0f);
                }
            } else {
                anchor->Retract(kRetractSpeed);
            }
            break;
        }
        // UpdatePull stands first so that it runs even when moved is already true; the other order
        // would skip it and leave the velocity unset.
        case btTreasureOstrelAnchor::kStatePulling: moved = UpdatePull(dt, held) || moved; break;
        default: {
            // A short tap still lets the anchor travel for the first 0.05 seconds of the hold.
            // Once its health is used up it comes back, held or not.
            const bool keep = (held || GetTimeInState() < kHoldGrace) && anchor->m_core.m_health > 0.0f;
            if (!keep) anchor->Retract(kRetractSpeed);
            break;
        }
    }
    // 4.
    if (anchor->GetState() == btTreasureOstrelAnchor::kStateDone) {
        qzVec3 velocity = GetVelocity();
        // With the anchor done, sideways motion is dropped. An upward direction leaves by
        // LeaveSpeedY, a downward one at -34, and a level one keeps its vertical speed.
        velocity.x = 0.0f;
        if (m_shotDirection.y > 0.0f) velocity.y = LeaveSpeedY();
        else if (m_shotDirection.y < 0.0f) velocity.y = kLeaveDown;
        SetVelocity(velocity);
        EndMove();
        // Returns here so that the moved test below cannot end the move a second time.
        return;
    }
    // 5.
    if (moved) EndMove();
}

// ---- The diamond ----

void btTreasureOstrel::ThrowDiamond() {
    tqEnv* env = GetGameEnv();
    // Nothing is thrown without a root entity to hang the bubble on or an animation to take the
    // muzzle point from.
    if (!env || !env->GetRootEntity() || !m_pAnim) return;
    const qzVec3 at = GetPosition() + m_pAnim->GetPropertyPoint("gun_point");
    auto* bubble = new DiamondBubble(env, at, ApplyFacing(1.0f), kBubbleRise, false);
    bubble->EnableBattleMode();
    SetEntityTreeActive(bubble, false);
    ApplyAttackOwner(&bubble->m_combatCore, true, true);
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = bubble;
    silhouette->m_pAnim = bubble->m_pAnim;
    bubble->AddComponent(silhouette, true);
    // Takes one of the slots that StartSpecialMove checks before allowing another diamond.
    m_spawnSlots.AttachToSlotA(bubble);
    // The thrower's own blast does not pop it.
    if (const AttackShape* shape = m_combat.m_pAttackShape) {
        DamageTimeout timeout;
        // The values come from the gun blast shape set up on entering this state, so the bubble
        // ignores that one attack for its repeat time.
        timeout.timeLeft = shape->m_hitInfo.desc.rehitTime;
        timeout.attackId = shape->m_hitInfo.attackId;
        bubble->m_combatCore.AddDamageTimeout(timeout);
    }
    qzEntity::AddChild(env->GetRootEntity(), bubble);
}

// ---- States ----

void btTreasureOstrel::OnStateEnter() {
    const int32_t state = GetState();
    switch (state) {
        case kStateShot: EnterShot(); break;
        case kStateShotCancel:
            // Skipped if the sequence is already on, so it is not restarted.
            if (m_pAnim && !m_pAnim->IsSequence("shootFwdCancel")) PlayAnim("shootFwdCancel", 1, 1.0f, false);
            break;
        case kStateHold:
            m_runSpeed = 0.0f;
            // The reference line for the off-line test in UpdateHold and the step limits in
            // UpdatePull.
            m_holdPosition = GetPosition();
            // Moves from a shot kind to its holding kind: 0 to 1, 2 to 3, 4 to 5. Only the entry
            // from the shot does so, since a second step would land on another direction's
            // sequence.
            if (m_stateMachine.m_prevState == kStateShot) m_shotKind += 1;
            PlayShot(m_shotInAir != 0);
            break;
        case kStateDiamond: {
            if (m_combat.m_pAttackShape) SetupAttackShape(kHits[kHitGunBlast], false);
            // Cleared per throw; the update sets it to 1 so that one animation gives one diamond.
            m_diamondsThrown = 0;
            const bool grounded = IsGrounded();
            m_stateFlags = grounded ? kDiamondFlags : kDiamondAirFlags;
            const char* look = grounded ? "shootFwdProjectile" : "shootFwdAirProjectile";
            if (m_pAnim && !m_pAnim->IsSequence(look)) PlayAnim(look, 1, 1.0f, false);
            break;
        }
        default: BattleFighter::OnStateEnter(); break;
    }
}

void btTreasureOstrel::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    switch (state) {
        case kStateShot:
            if (IsGrounded()) ApplyConveyorSpeed(dt * kSlowdown);
            // The signal can stay on for several updates, and the anchor test keeps them from
            // firing more than one.
            if (!Anchor() && m_pAnim && m_pAnim->GetPropertyBool("shoot")) MakeAnchor();
            // Decided when the animation ends: with an anchor out the fighter holds, without one
            // it plays the cancel.
            if (ended) m_stateMachine.RequestState(Anchor() ? int32_t(kStateHold) : int32_t(kStateShotCancel));
            break;
        case kStateShotCancel:
            // Uses the latched air flag rather than a new ground test.
            if (ended) m_stateMachine.RequestState(m_shotInAir ? int32_t(kStateFall) : int32_t(kStateIdle));
            break;
        case kStateHold: UpdateHold(dt); break;
        case kStateDiamond: {
            ApplyConveyorSpeed(dt * kSlowdown);
            if (m_diamondsThrown == 0 && m_pAnim && m_pAnim->GetPropertyBool("shoot")) {
                m_diamondsThrown = 1;
                ThrowDiamond();
            }
            // Swaps between the ground and air versions when the fighter lands or leaves the
            // ground in mid-throw.
            SwitchSequenceInPlace(IsGrounded() ? "shootFwdProjectile" : "shootFwdAirProjectile");
            if (ended) m_stateMachine.RequestState(IsGrounded() ? int32_t(kStateIdle) : int32_t(kStateFall));
            break;
        }
        default: BattleFighter::OnStateUpdate(); break;
    }
}

void btTreasureOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    if (!IsAnchorState(left)) {
        // The cancel and diamond states also leave through the base.
        BattleFighter::OnStateExit();
        return;
    }
    // Going from shot to hold is still the same move, so the anchor and the zero gravity must
    // survive it.
    if (IsAnchorState(GetState())) return;
    // Leaving the anchor move, by any way: the anchor goes with it.
    SetGravityY(m_gravity);
    RejoinDisplacerList();
    if (btTreasureOstrelAnchor* anchor = Anchor()) {
        anchor->m_flags |= kEntityFlag_Dead;
        // Cleared at once rather than when the entity is removed, so the next shot finds no anchor
        // and can make its own.
        qzEntityRef::Set(&m_anchor, nullptr);
    }
}
