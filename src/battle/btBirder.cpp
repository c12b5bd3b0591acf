/*
 * Drives a fighter that flies at a set speed without gravity: Fly keeps a direction sign per axis
 * and reverses it at obstacles and view edges. The dash has no state of its own. The charge state
 * slows the bird, and on release starts a boost timer and tween before requesting idle, where
 * BoostSpeed turns them into extra speed. Fall and jump requests are sent back to idle, so flight
 * resumes from there.
 */
#include "battle/btBirder.h"

#include <algorithm>

#include "combat/AfterImage.h"
#include "combat/CombatCore.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {
constexpr uint32_t kResponseHeld = 0x40000;
constexpr float kVictimTimeout = 0.4f;
constexpr float kEdgeMargin = 1.0f;
constexpr float kShake = 0.1f;
}  // namespace

const HitDesc btBirder::kBodyHit = {1.0f, 20.0f, qzVec3(0.4f, 1.0f, 0.0f), 0, 1, 1.0f / 12.0f, 0.5f, 0u,
                                    nullptr, 0.0f};

btBirder::btBirder(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                   const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btBirder", env, point, bank, desc, slot, position + qzVec3(0.0f, kSpawnLift, 0.0f), size,
                    paletteId) {
    m_playerType = kHeroType;
    m_inchOutAllowed = 0;
    m_knockbackScale = 1.0f;
    m_isFlyer = 1;
    m_gravity = 0.0f;
    SetGravityY(0.0f);
    m_directionX = IsFacingLeft() ? -1.0f : 1.0f;
    m_pushTween.m_t = 1.0f;  // no boost to ease out of yet
    m_trailImage = new AfterImage(m_pAnim, bank, "idle");
    AddComponent(m_trailImage, true);
}

void btBirder::StopTrailAfter(float seconds) {
    if (m_trailImage && m_trailImage->m_enabled) m_trailImage->StopAfter(seconds);
}

// Both kinds lead to the same charge; how long the button stays held decides the strength later.
void btBirder::StartSpecialMove(int32_t kind) {
    if (kind == kMoveAttack || kind == kMoveSpecial) m_stateMachine.RequestState(kStateCharge);
}

void btBirder::PostUpdate(float dt) {
    Player::PostUpdate(dt);
    // Clears the vertical gravity again after the base update, so that none set during the frame
    // pulls on the bird.
    SetGravityY(0.0f);
}

void btBirder::OnAttackLanded(CombatCore* victim, uint32_t responseFlags) {
    // The body attack stays active in flight and contact can last many steps, so a held victim
    // gets a timeout tied to this attack's id.
    if ((responseFlags & kResponseHeld) && victim) {
        victim->AddDamageTimeout({kVictimTimeout, m_combat.GetAttackHitInfo().attackId});
    }
    BattleFighter::OnAttackLanded(victim, responseFlags);
}

float btBirder::BoostSpeed() const {
    if (m_pushTween.IsDone()) return kCruiseSpeed;
    // The tween value runs from 0 to 1: 0 gives 9 + 12 = 21, 0.5 gives 15 and 1 gives the cruise
    // speed of 9.
    return kCruiseSpeed + kBoostExtra * (1.0f - m_pushTween.m_value);
}

void btBirder::Fly(float speed, bool turnWithWalls) {
#ifndef NDEBUG
    qzLog("fVel: %f\n", double(speed));
#endif
    const tqEnv* env = GetGameEnv();
    const qzVec3 here = GetPosition();
    if (env && env->m_camera) {
        const qzBox view = env->m_camera->GetViewRect();
        // Near a view edge the direction is set, not flipped, so several steps inside the margin
        // cannot toggle it. With the view centred at y 10 and half height 8, the bird turns down
        // above 17 and up below 3.
        if (here.y > view.m_centre.y + view.m_halfExtents.y - kEdgeMargin) m_directionY = -1.0f;
        else if (here.y < view.m_centre.y - view.m_halfExtents.y + kEdgeMargin) m_directionY = 1.0f;
    }
    if (m_pPhysics) {
        const bool left = m_pPhysics->IsTouchingSide(true), right = m_pPhysics->IsTouchingSide(false);
        // Flips only when moving into the touched wall; a contact lasting a second step would
        // otherwise send the bird back into it.
        if ((left && m_directionX < 0.0f) || (right && m_directionX > 0.0f)) {
            m_directionX = -m_directionX;
            if (turnWithWalls) {
                if (m_directionX < 0.0f) FaceLeft();
                else FaceRight();
            }
        }
        const uint8_t touching = m_pPhysics->m_touchingFlags;
        if (((touching & 0x2) && m_directionY > 0.0f) || ((touching & 0x1) && m_directionY < 0.0f)) {
            m_directionY = -m_directionY;
        }
    }
    // The speed applies to each axis separately, so a diagonal cruise of 9 covers about 12.7 units
    // a second.
    SetVelocity(qzVec3(speed * m_directionX, speed * m_directionY, speed * m_directionZ));
}

void btBirder::OnStateEnter() {
    const int32_t state = GetState();
    // Any state other than these two cuts the boost short. The tween is not touched here, so an
    // unfinished ease-out can still play once idle returns.
    if (state != kStateIdle && state != kStateCharge) {
        StopTrailAfter(kTrailStop);
        m_boostTimer = 0.0f;
    }
    switch (state) {
        case kStateIdle:
            m_stateFlags = 0x400490u;
            SetGravityY(0.0f);
            PlayAnim("active", -1, 1.0f, true);
            SetupAttackShape(kBodyHit, false);
            m_directionX = IsFacingLeft() ? -1.0f : 1.0f;
            m_combat.SetAttackActive(!(m_hurtTimer > 0.0f));
            // A charge release starts the tween before requesting idle, so an unfinished tween
            // here means a boost is to be flown.
            if (!m_pushTween.IsDone() && m_trailImage) m_trailImage->Enable(true);
            return;
        case kStateFall:
        case kStateJump:
        case kStateJumpResume: m_stateMachine.RequestState(kStateIdle); return;
        case kStateHurt:
            BattleFighter::OnStateEnter();
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            if (m_trailImage) m_trailImage->Enable(false);
            // Marks the tween as done, so the bird resumes at cruise speed after the hurt instead
            // of finishing its boost.
            m_pushTween.m_t = 1.0f;
            return;
        case kStateSpawn:
        case kStateIntroWait:
        case 32:
        case kStateIntroPose:
            BattleFighter::OnStateEnter();
            PlayAnim("active", -1, 1.0f, true);
            return;
        case kStateCharge:
            FaceHeldDirection();
            m_boostTimer = 0.0f;
            m_chargeTime = 0.0f;
            m_attackBuffer = 0;
            SetVelocity(qzVec3());
            StopTrailAfter(kChargeTrailStop);
            // The shake offsets are measured from this saved value, so they do not add up from
            // step to step.
            m_savedSpriteOffset = m_pAnim->m_localOffset;
            return;
        default: BattleFighter::OnStateEnter(); return;
    }
}

void btBirder::OnStateUpdate() {
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    switch (state) {
        case kStateIdle:
            m_combat.SetAttackActive(!(m_hurtTimer > 0.0f));
            if (m_boostTimer > 0.0f) m_boostTimer = std::max(0.0f, m_boostTimer - dt);
            // The tween waits until the last 0.2 s of the boost. A short boost of 0.5 s thus flies
            // about 0.3 s at full speed, then eases back to the cruise.
            if (m_boostTimer <= kBoostEase) m_pushTween.Advance(dt);
            Fly(BoostSpeed(), true);
            if (!(m_boostTimer > 0.0f) && m_pushTween.IsDone()) StopTrailAfter(kTrailStop);
            return;
        case kStateCharge: {
            m_chargeTime += dt;
            // Passing false keeps a wall bounce from turning the bird while the player aims with
            // the held direction.
            Fly(kCruiseSpeed - kCruiseSpeed * m_stateMachine.GetStateProgress(kChargeSlowdown), false);
            FaceHeldDirection();
            if (m_chargeTime >= kChargeShake) {
                m_pAnim->m_localOffset.x = m_savedSpriteOffset.x + qzRandomRange(-kShake, kShake);
                m_pAnim->m_localOffset.y = m_savedSpriteOffset.y + qzRandomRange(-kShake, kShake);
            }
            // Even a tap charges for 0.25 s; holding the button delays the release up to 1.25 s,
            // when the dash starts by itself.
            if (GetTimeInState() < kChargeRelease || (m_chargeTime < kLongCharge && IsButtonBHeld())) return;
            if (IsUpHeld()) m_directionY = 1.0f;
            else if (IsDownHeld()) m_directionY = -1.0f;
            // Wall bounces during the charge may have reversed the direction, so the dash takes
            // its side from the facing.
            m_directionX = IsFacingLeft() ? -1.0f : 1.0f;
            m_pushTween.m_start = 0.0f;
            m_pushTween.m_change = 1.0f;
            m_pushTween.Init(kBoostCurve, kBoostEase);
            m_boostTimer = m_chargeTime >= kLongCharge ? kLongBoost : kShortBoost;
            m_stateMachine.RequestState(kStateIdle);
            return;
        }
        // When the base update switches to the idle sequence, the flying one replaces it at once.
        case kStateIntroPose: BattleFighter::OnStateUpdate(); if (m_pAnim->IsSequence("idle")) PlayAnim("active", -1, 1.0f, true); return;
        default: BattleFighter::OnStateUpdate(); return;
    }
}

void btBirder::OnStateExit() {
    // Runs however the charge ends, a hit included, so the random shake offset never stays on the
    // sprite.
    if (m_stateMachine.m_prevState == kStateCharge) {
        m_pAnim->m_localOffset = qzVec3(0.0f, -m_spriteOffset.y, m_savedSpriteOffset.z);
    }
    BattleFighter::OnStateExit();
}
