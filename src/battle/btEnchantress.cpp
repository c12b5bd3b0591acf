/*
 * Runs a floating versus fighter with a chained energy shot, a charged diagonal dash and a glide,
 * together with the ball she fires. StartSpecialMove and TryChargeAttack request the states;
 * OnStateEnter sets each one up, OnStateUpdate moves it on and OnStateExit restores gravity,
 * charge rate and sprite offset. m_runSpeed carries sideways motion between steps, and in the dash
 * wind-up a zero there also means that she has not launched yet. The ball is an independent
 * projectile with its own flying, reflected and burst states, and it ends by playing its burst.
 */
#include "battle/btEnchantress.h"

#include <cmath>

#include "combat/CombatShape.h"
#include "combat/HitSpark.h"
#include "media/PaletteAnimComponent.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

namespace {
constexpr uint32_t kWitchShotFlags = 0x2c80080u, kWitchAirShotFlags = 0x20c80080u, kWitchDashWindUpFlags = 0xc01080u,
                   kWitchDashEndFlags = 0x404804c0u;
constexpr uint32_t kWitchStateFlagDownMove = 0x20u;
constexpr float kWitchShotGravity = -4.0f, kWitchShotTweenTime = 1.0f / 3.0f;
constexpr float kWitchShotSlowdown = 27.0f, kWitchShotSlowdownFired = 11.0f, kWitchRecoil = -10.0f;
constexpr float kWitchDashBufferAfter = 1.0f / 3.0f, kWitchDashEndAttackAfter = 0.05f, kWitchDashEndTime = 0.13333334f;
constexpr float kWitchDashDownY = -0.7f, kWitchDashGroundSlowdown = 99.0f, kWitchDashFriction = 300.0f;
constexpr float kWitchShakeIntensity = 40.0f, kWitchShakeTime = 0.2f, kWitchShakeScale = 0.04f;
constexpr uint32_t kWitchBobCurve = 18;
}  // namespace

btEnchantress::btEnchantress(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                             int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btEnchantress", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_knockbackScale = 1.2f;
    // Kept in m_gravity as well as applied, because shots and dashes change the live gravity and
    // OnStateExit puts this value back.
    m_gravity = kGravity;
    SetGravityY(kGravity);
    m_maxFallSpeed = kMaxFall;
    SetAttachmentHeight(4.8f);
    m_bobTween.Init(kWitchBobCurve, kBobTime);
    // The resting height is read before any bobbing, since UpdateBob writes this base plus the bob
    // into the same offset.
    m_spriteBaseY = m_pAnim ? m_pAnim->m_localOffset.y : 0.0f;
    m_shotTween.Init(16, kWitchShotTweenTime);
}

// The same two conditions as in TryChargeAttack, so the glow shows just when letting go would give
// a dash.
bool btEnchantress::Charging() const { return m_chargeTimer > kChargeTime && m_airDashes < kMaxAirDashes; }

void btEnchantress::UpdateControl(float dt) {
    m_stateFlags &= ~kWitchStateFlagDownMove;  // no down move
    if (m_paletteAnim) {
        if (Charging() && m_combat.GetStateFlag() == 0) {
            // Started when it is not already running; starting it on each update would hold it at
            // its beginning.
            if (m_paletteAnim->GetEffectId() != kGlowEffect) m_paletteAnim->StartEffect(kGlowEffect, false, -1.0f);
        } else if (m_paletteAnim->GetEffectId() == kGlowEffect) {
            // Stops the glow and no other effect, so a palette effect started elsewhere plays on.
            m_paletteAnim->Stop();
        }
    }
    Player::UpdateControl(dt);
}

void btEnchantress::PostUpdate(float dt) {
    Player::PostUpdate(dt);
    // Keeps the last sideways push, which EnterShot takes as the starting speed of an air shot so
    // that momentum carries into it.
    if (m_pPhysics) m_savedPush = m_pPhysics->m_pendingMove;
}

// Returns true even when the wind-up is already running, without requesting it again. A hold that
// is too short or a spent dash count returns false.
bool btEnchantress::TryChargeAttack(float holdTime) {
    if (holdTime <= kChargeTime || m_airDashes >= kMaxAirDashes) return false;
    if (GetState() != kStateDashWindUp) m_stateMachine.RequestState(kStateDashWindUp);
    return true;
}

void btEnchantress::StartSpecialMove(int32_t kind) {
    if (kind != kMoveAttack && kind != kMoveSpecial) return;
    // A shot begun on the ground stays kStateShot even if she has since left it. EnterShot
    // recognises a chain by the previous state being the same one, so changing to the air shot
    // would break the chain.
    m_stateMachine.RequestState(!IsGrounded() && GetState() != kStateShot ? kStateAirShot : kStateShot);
}

void btEnchantress::UpdateBob(float dt) {
    // Tested before the landing reset below, so a charge built up after the third dash is still
    // wiped on the step she lands.
    if (m_airDashes > 2) m_chargeTimer = 0.0f;
    if (IsGrounded()) m_airDashes = 0;
    m_bobTween.Advance(dt);
    // Each run of the tween is half a bob; flipping the direction at its end makes the next half
    // start where this one stopped.
    if (m_bobTween.m_value >= 1.0f) {
        m_bobTween.Init(kWitchBobCurve, kBobTime);
        m_bobDown = m_bobDown ? 0 : 1;
    }
    const float v = m_bobTween.m_value;
    const int32_t state = GetState();
    const bool still = IsDead() || state == 22 || state == 23 || state == 24;
    // Going up, tween values 0, 0.5 and 1 give -kBob, 0 and +kBob; going down gives the reverse.
    // The halves therefore meet without a jump.
    m_bobOffset = still ? 0.0f : (m_bobDown ? kBob - v * 2.0f * kBob : v * 2.0f * kBob - kBob);
    if (m_pAnim) m_pAnim->m_localOffset.y = m_spriteBaseY + m_bobOffset;
}

void btEnchantress::EnterShot(bool air, int32_t prev) {
    const int32_t self = air ? kStateAirShot : kStateShot;
    // Raised first and set back to 0 for a fresh shot, so the first shot counts 0 and the next in
    // the chain 1. UpdateShot allows the cancel at 0 alone.
    ++m_shotChain;
    if (prev == self) {
        PlayAnim("energyChargeShotLoop", 1, 1.0f, true);
    } else {
        m_shotChain = 0;
        PlayAnim("energyShotIntro", 1, 1.0f, false);
        PlaySound(kSoundShotIntro);
        SetGravityY(kWitchShotGravity);
        if (air) SetVelocityY(0.0f);
    }
    m_shotTween.Init(16, kWitchShotTweenTime);
    m_stateFlags = air ? kWitchAirShotFlags : kWitchShotFlags;
    m_shotFired = 0;
    // A shot out of a glide, with A held in the fall, keeps its facing, so she can drift one way
    // and fire the other.
    if (!(IsButtonAHeld() && prev == kStateFall)) FaceHeldDirection();
    if (air) m_runSpeed = m_savedPush.x;
}

// Called on each update of a shot; it waits for a frame that has a "shoot" point, taking (0, 0) as
// no point, and m_shotFired limits it to one ball per shot.
void btEnchantress::AimAndFire() {
    if (!m_pAnim || m_shotFired) return;
    float angle = 0.0f;
    const qzVec3 point = m_pAnim->GetPropertyPointValue("shoot", &angle);
    if (point.x == 0.0f && point.y == 0.0f) return;
    tqEnv* env = GetGameEnv();
    if (!env) return;
    qzVec3 at;
    // The sprite offset is included so that the ball leaves the hand as drawn, bob and all, and
    // the sum is wrapped at the screen edges.
    ScreenWrapArea::WrapPoint(GetPosition() + m_pAnim->m_localOffset + point, at);
    // Angle 0 points straight up, (0, kShotSpeed), and -90 degrees gives (kShotSpeed, 0), to the
    // right. Facing left mirrors x afterwards.
    qzVec3 velocity(kShotSpeed * std::sin(-angle), kShotSpeed * std::cos(-angle), 0.0f);
    if (IsFacingLeft()) velocity.x = -velocity.x;
    auto* ball = new btEnchantressEnergyBall(env, this, at, velocity, GetPosition());
    SetEntityTreeActive(ball, false);
    ApplyAttackOwner(&ball->m_combat, false, false);
    qzEntity::AddChild(env->GetRootEntity(), ball);
    m_shotFired = 1;
}

// Lets her steer while charging, with more force as the tween grows: at 0.5 the drift is 6.5 and
// the lift 10. Right wins over left and up over down; with neither up nor down held the vertical
// speed is zeroed, so she hovers.
void btEnchantress::SteerCharge() {
    const float t = m_shotTween.m_value;
    const float drift = 3.0f + 7.0f * t;
    const float side = IsRightHeld() ? 1.0f : (IsLeftHeld() ? -1.0f : 0.0f);
    if (m_pPhysics) m_pPhysics->m_pendingMove.x += side * drift;
    const float lift = 3.0f + 14.0f * t;
    SetVelocityY(IsUpHeld() ? lift : (IsDownHeld() ? -lift : 0.0f));
}

void btEnchantress::UpdateShot(bool air, float dt) {
    if (!m_pAnim) return;
    // Until the ball is out, an air shot keeps adding the speed saved on entry, worn down a little
    // on each update.
    if (air && !m_shotFired) {
        DecayConveyorSpeed(dt * kWitchShotSlowdown);
        if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
    }
    if (!m_shotFired) ApplyConveyorSpeed(dt * kWitchShotSlowdown);
    m_shotTween.Advance(dt);
    const int32_t frame = int32_t(m_pAnim->GetFrameIndex());
    if (m_pAnim->GetPropertyBool("buffer", frame)) {
        CapJumpBuffer();
        CapAttackBuffer();
    }
    if (m_pAnim->GetPropertyBool("cancel", frame) && m_shotChain < 1) m_stateFlags |= kStateFlagAttack;
    AimAndFire();
    // These two sequences are the charge; when one ends, the firing sequence that carries the shot
    // starts, and its end closes the state.
    const bool charging = m_pAnim->IsSequence("energyShotIntro") || m_pAnim->IsSequence("energyChargeShotLoop");
    if (charging) {
        SteerCharge();
        if (!m_pAnim->IsPlaying()) {
            SetGravityY(0.0f);
            SetVelocityY(0.0f);
            PlaySound(kSoundShot);
            // Recoil pushes against the facing: -10 when facing right, +10 when facing left.
            m_runSpeed = Facing() * kWitchRecoil;
            const int32_t prev = m_enterPrevState;
            // A fresh shot uses the sequences ending in 2; a shot chained from the same state uses
            // the others.
            const bool first = prev != GetState();
            const char* name = (!IsGrounded() && GetState() != kStateShot)
                                   ? (first ? "energyShotDownAngle2" : "energyShotDownAngle")
                                   : (first ? "energyShotForward2" : "energyShotForward");
            PlayAnim(name, 1, 1.0f, false);
        }
        return;
    }
    if (m_shotFired) ApplyConveyorSpeed(dt * kWitchShotSlowdownFired);
    if (!m_pAnim->IsPlaying()) m_stateMachine.RequestState(IsGrounded() ? kStateIdle : kStateFall);
}

void btEnchantress::OnStateEnter() {
    const int32_t state = GetState();
    const int32_t prev = m_stateMachine.m_prevState;
    if (state == kStateFall) {
        BattleFighter::OnStateEnter();
        // The base class has just set the flags for the fall, so the lock is cleared here and set
        // again only for a glide.
        m_stateFlags &= ~kStateFlagFacingLocked;
        if (IsButtonAHeld()) {
            m_stateFlags |= kStateFlagFacingLocked;
            // Limits a fast fall to the glide speed; rising or slower falling is left as it is.
            if (GetVelocity().y < kGlideFall) SetVelocityY(kGlideFall);
        }
        return;
    }
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    m_enterPrevState = prev;
    switch (state) {
        case kStateShot: EnterShot(false, prev); break;
        case kStateAirShot: EnterShot(true, prev); break;
        case kStateDashWindUp:
            m_stateFlags = kWitchDashWindUpFlags;
            ResetExternalVelocity();
            // Zero marks the wind-up phase for OnStateUpdate, which launches the dash when the
            // intro ends and then makes this non-zero.
            m_runSpeed = 0.0f;
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            SetupAttackShape(kHits[kHitDash], false);
            // The dash rises unless down is held, and the choice is fixed for the whole move.
            m_dashUp = IsDownHeld() ? 0 : 1;
            PlayAnim(m_dashUp ? "dashUpIntro" : "dashDownIntro", 1, 1.0f, false);
            m_dashSpriteOffset = m_pAnim ? m_pAnim->m_localOffset : qzVec3();
            m_shaker.SetIntensity(kWitchShakeIntensity);
            m_shaker.SetDuration(kWitchShakeTime);
            // Counted on entry, so a wind-up that is interrupted still uses up a dash. UpdateBob
            // resets the count on the ground.
            ++m_airDashes;
            m_chargeRate = 3.0f;
            break;
        case kStateDashEnd: {
            // Reuses the current hit instead of the table entry, so the downward direction set at
            // launch stays in force for the outro.
            SetupAttackShape(m_combat.GetAttackHitInfo().desc, false);
            m_combat.m_bAttackLanded = 0;
            PlayAnim(m_dashUp ? "dashUpOutro" : "dashDownOutro", 1, 1.0f, false);
            // Leaving the wind-up restores gravity and the charge rate, so the outro has to set
            // both again.
            SetGravityY(0.0f);
            m_stateFlags = kWitchDashEndFlags;
            m_chargeRate = 3.0f;
            break;
        }
        default: break;
    }
}

void btEnchantress::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    // Runs ahead of the dead check, so the sprite of a dead fighter settles at its base height,
    // and ahead of the dash, whose shake then overrides the bob.
    UpdateBob(dt);
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    const float t = GetTimeInState();
    if (state == kStateFall) {
        BattleFighter::OnStateUpdate();
        m_stateFlags &= ~kStateFlagFacingLocked;
        // Reset on each update so that letting go of A returns the fall to normal animation speed.
        if (m_pAnim) m_pAnim->m_speed = 1.0f;
        if (IsButtonAHeld()) {
            // The glide.
            if (m_pAnim) m_pAnim->m_speed = kGlideAnimSpeed;
            m_stateFlags |= kStateFlagFacingLocked;
            if (GetVelocity().y < kGlideFall) SetVelocityY(kGlideFall);
        }
        return;
    }
    if (state == kStateDeathHit || state == kStateDeathLaunch) {
        BattleFighter::OnStateUpdate();
        // Switches to the falling pose just before the top of the arc, once upward speed is down
        // to 2, and does so once because the sequence name then differs.
        if (m_pAnim && m_pAnim->IsSequence("getHit") && GetVelocity().y <= 2.0f) {
            m_pAnim->Play("deathFall", 1, 1.0f, false);
        }
        return;
    }
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        return;
    }
    switch (state) {
        case kStateShot: UpdateShot(false, dt); break;
        case kStateAirShot: UpdateShot(true, dt); break;
        case kStateDashWindUp: {
            if (m_runSpeed == 0.0f && m_pAnim) {
                m_shaker.Update(dt);
                m_pAnim->m_localOffset = m_dashSpriteOffset + m_shaker.GetOffset() * kWitchShakeScale;
            }
            // The launch happens on the first update after the intro has finished; setting
            // m_runSpeed below keeps this block from running again.
            if (m_runSpeed == 0.0f && m_pAnim && !m_pAnim->IsPlaying()) {
                if (m_dashUp) {
                    SetVelocityY(kDashRise);
                    PlayAnim("dashUp", -1, 1.0f, false);
                } else {
                    SetVelocityY(-kDashRise);
                    PlayAnim("dashDown", -1, 1.0f, false);
                    m_combat.GetAttackHitInfo().desc.direction.y = kWitchDashDownY;
                }
                // Takes out the last shake offset, which would otherwise stay on the sprite for
                // the flight.
                m_pAnim->m_localOffset = m_dashSpriteOffset;
                m_runSpeed = Facing() * kDashSpeed;
                PlaySound(kSoundDash);
                m_stateFlags &= ~kStateFlagInvulnerable;
            }
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
            // A downward dash that reaches the ground becomes a slide: it loses speed and gets a
            // light pull of -4, while a dash in the air flies without gravity.
            if (IsGrounded() && m_pAnim && m_pAnim->IsSequence("dashDown")) {
                DecayConveyorSpeed(dt * kWitchDashGroundSlowdown);
                SetGravityY(kWitchShotGravity);
            } else {
                SetGravityY(0.0f);
            }
            if (t > kWitchDashBufferAfter) CapAttackBuffer();
            // Time counts from the start of the wind-up, so a longer intro would leave less time
            // in flight.
            if (t > kDashTime) m_stateMachine.RequestState(kStateDashEnd);
            break;
        }
        case kStateDashEnd:
            ApplyConveyorFriction(kWitchDashFriction, kWitchDashFriction);
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
            CapAttackBuffer();
            if (t > kWitchDashEndAttackAfter) m_stateFlags |= kStateFlagAttack;
            // Her normal gravity returns early on the ground; in the air the outro floats until
            // the state ends.
            if (IsGrounded()) SetGravityY(m_gravity);
            if (t > kWitchDashEndTime) m_stateMachine.RequestState(IsGrounded() ? kStateIdle : kStateFall);
            break;
        default: break;
    }
}

void btEnchantress::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    if (left == kStateShot || left == kStateAirShot || left == kStateDashWindUp || left == kStateDashEnd) {
        SetGravityY(m_gravity);
        m_chargeRate = 1.0f;
        // A wind-up cut short in mid-shake would otherwise leave the sprite displaced.
        if (left == kStateDashWindUp && m_pAnim) m_pAnim->m_localOffset = m_dashSpriteOffset;
        BattleFighter::OnStateExit();
        return;
    }
    BattleFighter::OnStateExit();
}

// ---- The energy ball ----

namespace {
ProjectileDesc EnergyBallDesc(qzEntity* owner, const qzVec3& velocity) {
    ProjectileDesc desc;
    desc.anbPath = btEnchantressEnergyBall::kBank;
    desc.sequenceName = "energyBallAngle";
    desc.collisionCategory = 0;
    desc.collisionMask = btEnchantressEnergyBall::kBodyMask;
    desc.size = qzVec3(0.25f, 0.25f, 0.25f);
    desc.lifetime = 0.0f;  // it lives until it bursts
    desc.flags = kProjectile_NoDeathEffect;
    desc.hit = btEnchantressEnergyBall::kHit;
    // The ball wears its owner's palette when the owner is a player, and palette 0 for any other
    // owner or none.
    const auto* player = dynamic_cast<const Player*>(owner);
    desc.paletteArg = player ? player->m_paletteId : 0;
    (void)velocity;
    return desc;
}
}  // namespace

// Picks a start that is not inside something solid: the given point, else the fallback, which for
// her is her own position. If both are blocked the ball starts in its burst. Without a physics
// world there is no test and it flies from the given point.
btEnchantressEnergyBall::btEnchantressEnergyBall(qzEnv* env, qzEntity* owner, const qzVec3& position,
                                                 const qzVec3& velocity, const qzVec3& fallback)
    : Projectile(env, position, velocity, EnergyBallDesc(owner, velocity)) {
    m_objectType = OBJECTTYPE_ENCHANTRESS_BOSS_PROJ;
    if (m_pAnim) m_pAnim->m_localOffset.z = -0.75f;
    qzPhysicsWorld* world = env ? env->m_physicsWorld : nullptr;
    int32_t start = kStateFlying;
    if (world) {
        qzBox box;
        box.Set(position, 0.25f, 0.25f, 1.0f);
        if (world->TestAABB(box, kSpawnTestMask)) {
            box.Set(fallback, 0.25f, 0.25f, 1.0f);
            if (world->TestAABB(box, kSpawnTestMask)) {
                start = kStateBurst;
            } else {
                SetPosition(fallback);
                // Entity and body are moved together so that they do not disagree about where the
                // ball is.
                if (m_pPhysics) m_pPhysics->SetPosition(fallback);
            }
        }
    }
    // Both masks start empty, and EnterState adds the hitting bits for flight alone.
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    EnterState(start);
}

// The reflected state has no branch of its own: it resets the clock and keeps the masks and hit
// from the flight, which OnKilled then adjusts.
void btEnchantressEnergyBall::EnterState(int32_t state) {
    m_state = state;
    m_stateTime = 0.0f;
    if (state == kStateFlying) {
        m_combat.SetAttackMask(m_combat.GetAttackMask() | 6u);
        m_combat.SetDefenseMask(m_combat.GetDefenseMask() | 4u);
        m_combat.SetAttack(kHit);
        m_combat.m_bAttackLanded = 0;
        m_combat.GetAttackHitInfo().desc.source = this;
    } else if (state == kStateBurst) {
        if (m_pAnim) m_pAnim->Play("contact", 1, 1.0f, false);
        if (m_pPhysics) {
            // Speed and gravity are both cleared so that the burst plays where the ball struck.
            m_pPhysics->SetVelocity(qzVec3());
            if (qzPhysicsCharacter* body = m_pPhysics->AsCharacter()) body->m_gravity = qzVec3();
        }
    }
}

void btEnchantressEnergyBall::Turn() {
    if (!m_pAnim || !m_pPhysics) return;
    const qzVec3 v = m_pPhysics->GetLinearVelocity();
    constexpr float kPi = 3.14159265f;
    // Once either axis drops below 3 the flight no longer counts as diagonal, and the ball changes
    // to the straight sequence. The flag is cleared here so that the sequence starts once.
    if (m_angled && (std::fabs(v.x) < 3.0f || std::fabs(v.y) < 3.0f)) {
        m_angled = 0;
        m_pAnim->Play("energyBall", -1, 1.0f, false);
    }
    float angle;
    if (m_angled) {
        // Each diagonal gets a quarter turn: right and down 0, right and up 90 degrees, left and
        // down -90, left and up -180.
        angle = v.x < 0.0f ? (v.y < 0.0f ? -kPi / 2.0f : -kPi) : (v.y > 0.0f ? kPi / 2.0f : 0.0f);
    } else if (std::fabs(v.x) <= 5.0f) {
        // With little sideways speed the ball points up at 180 degrees or down at 0; otherwise the
        // next branch turns it 90 degrees right or left.
        angle = v.y >= 0.0f ? kPi : 0.0f;
    } else {
        angle = v.x > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    }
    SetRotation(angle);
}

void btEnchantressEnergyBall::Update(float dt) {
    m_stateTime += dt;
    if (m_state == kStateBurst) {
        // The burst can still hit for its first kMaskOffAfter seconds; after that the rest of the
        // animation is harmless.
        if (m_stateTime > kMaskOffAfter) {
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
        }
        if (!m_pAnim || !m_pAnim->IsPlaying()) qzEntity::Kill();
        qzEntity::Update(dt);
        return;
    }
    if (m_pPhysics) {
        // The push follows the present direction of flight, so a reflected ball knocks its victim
        // the new way.
        m_combat.GetAttackHitInfo().desc.direction.x = m_pPhysics->GetLinearVelocity().x < 0.0f ? -0.5f : 0.5f;
    }
    Turn();
    // Leaving the view by more than 1.5 bursts the ball, which ends a shot that meets nothing,
    // since its lifetime is set to 0.
    if (m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), 1.5f)) EnterState(kStateBurst);
    qzEntity::Update(dt);
}

// Answers 0 while bursting and for attack kinds 1, 4 and 38, and 1 for the rest.
uint32_t btEnchantressEnergyBall::GetHitResponse(const HitInfo& hit) {
    if (m_state == kStateBurst) return 0;
    const int32_t kind = hit.desc.attackKind;
    if (kind == 1 || kind == 4 || kind == 38) return 0;
    return 1;
}

void btEnchantressEnergyBall::OnKilled(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // These four kinds destroy the ball outright instead of sending it back.
    if (kind == 2 || kind == 7 || kind == 19 || kind == 20) {
        EnterState(kStateBurst);
        return;
    }
    // Any other blow sends it back, faster, against the striker's foes.
    hit.desc.flags |= kAttackDeflected;
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f));
    if (m_pPhysics) {
        qzVec3 v = m_pPhysics->GetLinearVelocity();
        // Sideways speed turns only against an opposing blow, while vertical speed is reversed
        // each time. At (8, -6), a blow to the left gives (-8, 6); one to the right gives (8, 6).
        // The speed-up is applied after that.
        if ((hit.desc.direction.x < 0.0f && v.x > 0.0f) || (hit.desc.direction.x > 0.0f && v.x < 0.0f)) v.x = -v.x;
        v.y = -v.y;
        m_pPhysics->SetVelocity(v * kReflectSpeedUp);
    }
    // The blow counted as a kill, so health is restored to let the ball fly on and be struck
    // again.
    m_combat.m_health = 1.0f;
    EnterState(kStateReflected);
    auto* env = static_cast<tqEnv*>(m_env);
    uint32_t defence = 0, attack = 0;
    // The change of sides needs a striking player, mode 4 and known team masks; otherwise the ball
    // keeps its owner and targets.
    if (hit.playerIndex >= 0 && env->m_mode == 4 && env->GetPlayerTeamMasks(hit.playerIndex, defence, attack)) {
        m_combat.SetAttackPlayerIndex(hit.playerIndex);
        // Removes the striker's own side and bit 1 from the targets, then adds the striker's foes.
        // With mask 6, defence 2 and attack 4 this is (6 & ~3) | 4 = 4.
        m_combat.SetAttackMask((m_combat.GetAttackMask() & ~(defence | 1u)) | attack);
    }
}

void btEnchantressEnergyBall::OnAttackLanded(CombatCore*, uint32_t response) {
    // A hit whose response lacks bit 2 does not stop the ball.
    if (response & 2u) EnterState(kStateBurst);
}

void btEnchantressEnergyBall::OnContactBegin(const qzContactInfo&) {
    // A second contact during the burst would restart its animation and its clock, so it is
    // ignored.
    if (m_state != kStateBurst) EnterState(kStateBurst);
}
