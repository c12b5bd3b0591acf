/*
 * Drives a fighter who fights on foot with one wrench at a time, or from a summoned gear that he
 * rides, fires from and finally lifts off on. The base class requests ordinary states, and Remap
 * turns them into their gear counterparts while m_inGear is set, so most code can ask for idle or
 * fall without knowing which applies. m_seated is separate: it only makes the gear follow him, and
 * is already set while he mounts. A charged attack instead leads through a trip, a landing and
 * getting up, and a long charge adds a frantic run that lobs wrenches.
 */
#include "battle/btTinkerOstrel.h"

#include <algorithm>
#include <cmath>

#include "battle/btTinkerOstrelMobileGear.h"
#include "battle/btTinkerOstrelWrench.h"
#include "combat/AnimEffect.h"
#include "media/PaletteAnimComponent.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "objects/SilhouetteComponent.h"
#include "player/PlayerStateTable.h"
#include "player/SweatEmitters.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {
constexpr uint32_t kTinkerTripFlags = 0xc80080u, kTinkerMountFlags = 0xc81080u, kTinkerGearIdleFlags = 0xc0049du,
                   kTinkerGearDriveFlags = 0xc0049cu, kTinkerGearFallFlags = 0xc00490u,
                   kTinkerGearJumpFlags = 0xca0490u, kTinkerGearLiftFlags = 0xc00090u;
// The first mask is stripped from the state flags of a jump that follows a lift. The second, when
// set in the state flags, lets DriveGear change speed without turning him.
constexpr uint32_t kTinkerLiftClears = 0x410u, kTinkerSteerWithoutTurning = 0x80000u;
constexpr uint32_t kTinkerGearGroundCategories = 0x20200u;
constexpr float kTinkerStill = 0.05f, kTinkerBodySkin = 0.002f;
constexpr float kTinkerDriveAccel = 36.0f, kTinkerReverseFactor = 1.4f, kTinkerDriveTop = 18.0f,
                kTinkerDriveBrake = 24.0f;
constexpr float kTinkerLiftSettle = 0.5f, kTinkerLiftBrakeX = 30.0f, kTinkerLiftBrakeY = 20.0f,
                kTinkerLiftTop = 7.0f, kTinkerLiftAccel = 7.0f, kTinkerLiftClimb = 10.0f, kTinkerLiftClimbTop = 8.0f;
constexpr float kTinkerLobSide = 0.6f, kTinkerLobSpread = 4.0f, kTinkerLobRiseMin = 30.0f, kTinkerLobRiseMax = 40.0f;
constexpr float kTinkerLobWaitMin = 0.2f, kTinkerLobWaitMax = 0.3f, kTinkerTurnWaitMin = 0.05f,
                kTinkerTurnWaitMax = 0.15f, kTinkerFirstLob = 0.01f;

// Steps value towards target without passing it: from 1 to 0 a step of 0.4 gives 0.6, and a step
// of 2 gives 0. The step must not be negative.
float MoveToward(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}
}  // namespace

btTinkerOstrel::btTinkerOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                               int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btTinkerOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_knockbackScale = 1.0f;
    m_baseDepth = -0.001f;
    m_gravity = kGravity;
    SetGravityY(kGravity);
    SetAttachmentHeight(3.5f);
    m_jumpSound = kSoundJump;
    if (m_paletteAnim) m_paletteAnim->m_replacedEntry = kPaletteFrame;
    SweatEmitters::Create(this, m_sweat, qzVec3(0.5f, 1.0f, 0.0f));
    // The box as built: its shape reads back with the polygon skin, which setting it adds again.
    if (m_pPhysics) m_boxHalf = m_pPhysics->GetHalfExtents() - qzVec3(kTinkerBodySkin, kTinkerBodySkin, 0.0f);
    // Mounting raises the sprite by changing this offset, so RestoreBody needs the original to go
    // back to.
    if (m_pAnim) m_restOffset = m_pAnim->m_localOffset;
}

btTinkerOstrel::~btTinkerOstrel() { m_spawnSlots.Init(); }

btTinkerOstrelWrench* btTinkerOstrel::Wrench() const { return static_cast<btTinkerOstrelWrench*>(m_wrench.Get()); }

btTinkerOstrelMobileGear* btTinkerOstrel::Gear() const {
    return static_cast<btTinkerOstrelMobileGear*>(m_gear.Get());
}

void btTinkerOstrel::SetSweat(bool on) { SweatEmitters::SetRunning(m_sweat, on); }

// ---- Control ----

void btTinkerOstrel::UpdateControl(float dt) {
    if (const btTinkerOstrelWrench* wrench = Wrench()) {
        // Dropping the reference as soon as the wrench is finished frees the next throw, because
        // StartSpecialMove refuses one while Wrench() is set.
        const int32_t s = wrench->GetComingState();
        if (s == btTinkerOstrelWrench::kStateGone || s == btTinkerOstrelWrench::kStateDestroyed) {
            qzEntityRef::Set(&m_wrench, nullptr);
        }
    }
    UpdateGlow();
    BattleFighter::UpdateControl(dt);
}

// Picks the glow from the charge time and acts only when it differs from the running effect, so a
// glow is not restarted on every update. The long charge is tested first because it also passes
// the short threshold. With no glow wanted, an effect that is not one of the two glows is left
// running.
void btTinkerOstrel::UpdateGlow() {
    if (!m_paletteAnim) return;
    const bool clear = m_combat.GetStateFlag() == 0;
    const int32_t running = m_paletteAnim->GetEffectId();
    int32_t wanted = -1;
    if (clear && m_chargeTimer >= kLongCharge) wanted = kGlowLong;
    else if (clear && m_chargeTimer >= kShortCharge) wanted = kGlowShort;
    if (wanted == running) return;
    if (running == kGlowShort || running == kGlowLong) m_paletteAnim->Stop();
    if (wanted >= 0) m_paletteAnim->StartEffect(wanted, false, -1.0f);
}

// Returns false for a hold too short to count, leaving the attack to the caller. m_shortTrip is
// read later, in kStateGetUp, where a short charge ends in idle and a long one in the frantic run.
// If he is already tripping, only that choice is updated.
bool btTinkerOstrel::TryChargeAttack(float holdTime) {
    if (holdTime < kShortCharge) return false;
    m_shortTrip = holdTime < kLongCharge ? 1 : 0;
    if (GetState() != kStateTrip) m_stateMachine.RequestState(kStateTrip);
    return true;
}

void btTinkerOstrel::StartSpecialMove(int32_t kind) {
    // In the gear an attack press fires and a special press does nothing, so he cannot mount a
    // second time.
    if (m_inGear) {
        if (kind == kMoveAttack) FireFromGear();
        return;
    }
    if (kind == kMoveAttack && !Wrench()) ThrowWrench();
    else if (kind == kMoveSpecial) m_stateMachine.RequestState(kStateMount);
}

void btTinkerOstrel::BounceOffStomp() {
    SetVelocityY(kStompBounce);
    if (GetState() != kStateGearFall) m_stateMachine.RequestState(kStateGearFall);
}

// ---- Wrenches ----

btTinkerOstrelWrench* btTinkerOstrel::LaunchWrench(const qzVec3& at, const qzVec3& velocity, int32_t mode) {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return nullptr;
    qzVec3 wrapped;
    ScreenWrapArea::WrapPoint(at, wrapped);
    auto* wrench = new btTinkerOstrelWrench(env, this, wrapped, velocity, mode);
    SetEntityTreeActive(wrench, false);
    ApplyAttackOwner(&wrench->m_core, true, false);
    qzEntity::AddChild(env->GetRootEntity(), wrench);
    return wrench;
}

void btTinkerOstrel::ThrowWrench() {
    PlaySound(kSoundThrow);
    float speed = Facing() * kThrowSpeed;
    // During a skid the wrench flies opposite to the way he faces.
    if (GetState() == kStateSkid) speed = -speed;
    btTinkerOstrelWrench* wrench =
        LaunchWrench(GetPosition() + qzVec3(0.0f, kThrowRise, 0.0f), qzVec3(speed, 0.0f, 0.0f),
                     btTinkerOstrelWrench::kModeThrown);
    qzEntityRef::Set(&m_wrench, wrench);
    m_throwPose = kThrowPose;
}

void btTinkerOstrel::FireFromGear() {
    if (m_fireCooldown > 0.0f || !m_spawnSlots.HasFreeSlotA()) return;
    PlaySound(kSoundThrow);
    // The counter runs on and the remainder picks the entry, so shots cycle through the table;
    // mounting resets it to begin at the first.
    const GearShot& shot = kGearShots[m_shotCounter % kGearShotCount];
    ++m_shotCounter;
    btTinkerOstrelWrench* wrench =
        LaunchWrench(GetPosition() + qzVec3(0.0f, kThrowRise, 0.0f),
                     qzVec3(Facing() * shot.speedX, shot.speedY, 0.0f), btTinkerOstrelWrench::kModeFired);
    m_spawnSlots.AttachToSlotA(wrench);
    // A shot after a pause starts a new burst; the third of a quick burst rests the gun longer.
    if (m_fireCooldown <= kBurstGap) m_burstCount = 0;
    else ++m_burstCount;
    // This default is replaced below when the count reaches two. After a pause the count goes 0,
    // 1, 2, so the third quick shot gets the longer rest, and so does each quick one after it
    // until another pause.
    m_fireCooldown = kFireCooldown;
    m_turnLock = kTurnLock;
    m_throwPose = kThrowPose;
    if (m_burstCount >= 2) m_fireCooldown = kBurstCooldown;
}

void btTinkerOstrel::LobWrench() {
    const float side = (qzRandomRangeInt(0, 1) == 0 ? -1.0f : 1.0f) * kTinkerLobSide;
    const qzVec3 velocity(qzRandomRange(-kTinkerLobSpread, kTinkerLobSpread),
                          qzRandomRange(kTinkerLobRiseMin, kTinkerLobRiseMax), 0.0f);
    btTinkerOstrelWrench* wrench =
        LaunchWrench(GetPosition() + qzVec3(side, 0.0f, 0.0f), velocity, btTinkerOstrelWrench::kModeLobbed);
    // Each lob replaces the tracked wrench, so only the latest one holds back a normal throw after
    // the run ends.
    qzEntityRef::Set(&m_wrench, wrench);
}

// ---- The gear ----

void btTinkerOstrel::MountPoofs(float upper, float lower) {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return;
    for (const float dy : {upper, lower}) {
        AnimEffect* poof = AnimEffect::AnimEffectOfKind(env, GetPosition() + qzVec3(0.0f, dy, 0.0f), 0);
        if (!poof) continue;
        auto* silhouette = new SilhouetteComponent();
        silhouette->m_pEntity = poof;
        silhouette->m_pAnim = poof->m_pAnim;
        poof->AddComponent(silhouette, true);
        qzEntity::AddChild(env->GetRootEntity(), poof);
    }
}

// Changes the height alone and starts from the saved box, so repeated calls do not add up.
void btTinkerOstrel::SetBoxHalfHeight(float halfHeight) {
    if (m_pPhysics) m_pPhysics->SetBoxHalfExtents(qzVec3(m_boxHalf.x, halfHeight, m_boxHalf.z));
}

void btTinkerOstrel::RestoreBody() {
    if (m_pPhysics) m_pPhysics->SetBoxHalfExtents(m_boxHalf);
    if (m_pAnim) m_pAnim->m_localOffset = m_restOffset;
}

void btTinkerOstrel::DismissGear(int32_t gearState) {
    // The gear gets its last order before the reference is cleared; afterwards Gear() is null and
    // the next Remap also clears m_inGear.
    if (btTinkerOstrelMobileGear* gear = Gear()) gear->RequestState(gearState);
    qzEntityRef::Set(&m_gear, nullptr);
}

// Maps a state on foot to the one used in the gear and returns others unchanged, so applying it
// twice is harmless. Idle, skid and state 5 depend on speed: at 0.05 or more he is still rolling
// and gets the drive state.
int32_t btTinkerOstrel::RemapState(int32_t state) const {
    switch (state) {
        case kStateIdle:
        case kStateSkid:
        case 5: return std::fabs(m_speed) < kTinkerStill ? kStateGearIdle : kStateGearDrive;
        case kStateRun: return kStateGearDrive;
        case kStateFall: return kStateGearFall;
        case kStateJump: return kStateGearJump;
        default: return state;
    }
}

// Keeps the state machine in gear states while he rides. A pending request is rewritten first,
// then the current state is replaced if it is one used on foot. Without a gear the flag is
// cleared, so a gear that vanishes puts him back on the normal states.
void btTinkerOstrel::Remap() {
    if (!Gear()) {
        m_inGear = 0;
        return;
    }
    if (!m_inGear) return;
    qzStateMachine& machine = m_stateMachine;
    if (machine.m_requestPending) {
        const int32_t mapped = RemapState(machine.m_requestedState);
        if (mapped != machine.m_state) machine.RequestState(mapped);
    }
    const int32_t current = RemapState(machine.m_state);
    if (current != machine.m_state) machine.ReplaceState(current);
}

// Turns held directions into horizontal speed, plus vertical speed during a lift. Opposite
// directions cancel to zero input and so brake. From rest, 36 a second reaches the top of 18 in
// 0.5 s; letting go at 18 takes 0.75 s to stop.
void btTinkerOstrel::DriveGear(float dt) {
    const bool left = HasForced(kForcedLeft) || (InputOn() && IsLeftHeld());
    const bool right = HasForced(kForcedRight) || (InputOn() && IsRightHeld());
    const float input = (right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f);
    float accel = kTinkerDriveAccel, top = kTinkerDriveTop, brake = kTinkerDriveBrake;
    const bool lifting = GetState() == kStateGearLift;
    const float t = GetTimeInState();
    // For the first half second of a lift the climb is only slowed, and up and down are ignored;
    // after that they steer at up to 8 either way.
    if (lifting && t < kTinkerLiftSettle) {
        brake = kTinkerLiftBrakeX;
        SetVelocityY(MoveToward(GetVelocity().y, 0.0f, kTinkerLiftBrakeY * dt));
    } else if (lifting) {
        top = kTinkerLiftTop;
        accel = kTinkerLiftAccel;
        brake = kTinkerLiftBrakeX;
        const bool up = HasForced(kForcedUp) || (InputOn() && IsUpHeld());
        const bool down = HasForced(kForcedDown) || (InputOn() && IsDownHeld());
        float vy = GetVelocity().y;
        if (up) vy = std::min(kTinkerLiftClimbTop, vy + kTinkerLiftClimb * dt);
        else if (down) vy = std::max(-kTinkerLiftClimbTop, vy - kTinkerLiftClimb * dt);
        else vy = MoveToward(vy, 0.0f, kTinkerLiftClimb * dt);
        SetVelocityY(vy);
    }
    if (input != 0.0f) {
        // Pushing against the current motion acts 1.4 times as strongly, 50.4 a second on the
        // ground, so turning round is quicker than setting off.
        const bool reversing = m_speed != 0.0f && (m_speed > 0.0f) != (input > 0.0f);
        m_speed += input * accel * (reversing ? kTinkerReverseFactor : 1.0f) * dt;
        // m_turnLock is set by each shot, so for a moment he can back away while still facing his
        // target side.
        if (!(m_stateFlags & kTinkerSteerWithoutTurning) && m_turnLock <= 0.0f) {
            if (input < 0.0f) FaceLeft();
            else FaceRight();
        }
    } else {
        m_speed = MoveToward(m_speed, 0.0f, brake * dt);
    }
    // When the settling part of a lift ends, the top falls from 18 to 7, so a faster speed is cut
    // to 7 in that step.
    m_speed = std::clamp(m_speed, -top, top);
    if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_speed;
    if (m_pAnim) {
        // Wheel speed follows ground speed: 4 or less plays at 0.5, 13 at 1.2 and the top of 18 at
        // about 1.59. Moving against his facing plays the sequence backwards.
        float rate = 0.5f + 1.4f * std::clamp((std::fabs(m_speed) - 4.0f) / 18.0f, 0.0f, 1.0f);
        const bool forward = m_speed != 0.0f && (m_speed > 0.0f) == !IsFacingLeft();
        m_pAnim->m_speed = forward ? rate : -rate;
    }
}

void btTinkerOstrel::LandGear() {
    // Contact underfoot with either of these categories puts the landing off, and the caller tries
    // again on a later update.
    if (m_pPhysics && (m_pPhysics->m_touchedCategoriesDown & kTinkerGearGroundCategories)) return;
    ResetRunFlag();
    PlaySound(m_landSound);
    const bool steering = HasForced(kForcedLeft) || HasForced(kForcedRight) ||
                          (InputOn() && (IsLeftHeld() || IsRightHeld()));
    // Idle is requested on purpose: Remap changes it to gear idle, or to gear drive if he is still
    // rolling.
    m_stateMachine.RequestState(steering ? int32_t(kStateGearDrive) : int32_t(kStateIdle));
}

// ---- Looks ----

void btTinkerOstrel::VariantStep() {
    if (!m_pAnim) return;
    // The second name of each pair is shown while a wrench is out or the gear gun is cooling down.
    // With variants off, the first name is put back.
    const bool wanted = m_variantsOn && (Wrench() || m_gearFiring);
    for (const auto& pair : kVariants) {
        if (m_pAnim->IsSequence(pair[wanted ? 0 : 1])) SwitchSequenceInPlace(pair[wanted ? 1 : 0]);
    }
}

// ---- States ----

void btTinkerOstrel::OnStateEnter() {
    // Must run before GetState(), so that the switch sees the gear state and not the one on foot.
    Remap();
    const int32_t state = GetState();
    m_chargeAllowed = 1;
    m_variantsOn = 1;
    m_gearFiring = 0;
    // A range test: it relies on the trip, landing, get-up and run states being numbered together.
    if (state >= kStateTrip && state <= kStateFreakOut) m_chargeAllowed = 0;
    const float facing = Facing();
    btTinkerOstrelMobileGear* gear = Gear();
    switch (state) {
        case kStateJump:
            BattleFighter::OnStateEnter();
            // Done after the base call, which sets up the jump's flags, and repeated in
            // OnStateUpdate after the base update.
            if (m_stateMachine.m_prevState == kStateGearLift) m_stateFlags &= ~kTinkerLiftClears;
            break;
        case kStateTrip:
            m_speed = facing * kTripSpeed;
            SetVelocityY(kTripRise);
            SetGravityY(m_gravity);
            PlaySound(kSoundTrip);
            if (m_combat.m_pAttackShape) SetupAttackShape(kHits[kHitTrip], false);
            m_stateFlags = kTinkerTripFlags;
            PlayAnim("trip", -1, 1.0f, true);
            break;
        case kStateTripLand:
            m_speed = 0.0f;
            PlaySound(kSoundTripLand);
            m_stateFlags = kTinkerTripFlags;
            PlayAnim("tripLand", -1, 1.0f, true);
            break;
        case kStateGetUp:
            m_stateFlags = kTinkerTripFlags;
            PlayAnim("tripGetUp", 1, 1.0f, true);
            break;
        case kStateFreakOut:
            m_speed = facing * kTripSpeed;
            // Zero makes the first update choose a direction at once, and the first lob follows
            // 0.01 s in.
            m_directionTimer = 0.0f;
            m_wrenchTimer = kTinkerFirstLob;
            PlaySound(kSoundFreakOut);
            // The lobs fill m_wrench, which would otherwise make VariantStep swap sequences during
            // the run.
            m_variantsOn = 0;
            PlayAnim("runFreakOut", -1, 1.0f, true);
            break;
        case kStateMount: {
            MountPoofs(0.0f, kMountLift);
            tqEnv* env = GetGameEnv();
            if (env && env->GetRootEntity()) {
                auto* made = new btTinkerOstrelMobileGear(env, this, GetPosition() + qzVec3(facing, 0.0f, 0.0f),
                                                          facing);
                made->m_core.SetDefenseMask(0);
                made->m_core.SetAttackMask(4);
                made->RequestState(btTinkerOstrelMobileGear::kStateMounted);
                qzEntity::AddChild(env->GetRootEntity(), made);
                qzEntityRef::Set(&m_gear, made);
            }
            m_seated = 1;
            SetVelocityY(kMountRise);
            // The body grows to cover the raised rider. RestoreBody has to undo this on each way
            // out: an interrupted mount, a lift or death.
            SetBoxHalfHeight(m_boxHalf.y + kMountLift);
            m_mountTween.Init(kMountEasing, kMountTime);
            m_mountTween.m_start = 0.0f;
            m_mountTween.m_change = 1.0f;
            m_shotCounter = 0;
            m_burstCount = 0;
            m_stateFlags = kTinkerMountFlags;
            PlayAnim("runFreakOut", -1, 2.0f, true);
            break;
        }
        case kStateGearIdle:
            SetGravityY(m_gravity);
            m_stateFlags = kTinkerGearIdleFlags;
            PlayAnim("idle", -1, 1.0f, true);
            break;
        case kStateGearDrive:
            SetGravityY(m_gravity);
            m_stateFlags = kTinkerGearDriveFlags;
            PlayAnim("runFreakOut", -1, 1.0f, true);
            break;
        case kStateGearFall:
            SetGravityY(m_gravity);
            if (gear) ApplyAttackOwner(&gear->m_core, false, false);
            m_stateFlags = kTinkerGearFallFlags;
            PlayAnim("wobble", -1, 1.0f, true);
            break;
        case kStateGearJump:
            SetGravityY(m_gravity);
            SetVelocityY(m_tuning[6]);
            PlaySound(m_jumpSound);
            m_stateFlags = kTinkerGearJumpFlags;
            PlayAnim("wobble", -1, 1.0f, true);
            break;
        case kStateGearLift:
            SetVelocityY(kLiftRise);
            SetGravityY(0.0f);
            if (gear) gear->RequestState(btTinkerOstrelMobileGear::kStateLiftStart);
            RestoreBody();
            // RestoreBody has just lowered the sprite by kMountLift, so the gear is lowered by the
            // same amount and the gap between rider and gear stays unchanged.
            m_gearOffset.y -= kMountLift;
            m_stateFlags = kTinkerGearLiftFlags;
            PlayAnim("idle", -1, 1.0f, true);
            break;
        default: BattleFighter::OnStateEnter(); break;
    }
    VariantStep();
    Remap();
}

void btTinkerOstrel::OnStateUpdate() {
    // This is the entity's own test and ends the update. The unqualified IsDead() below is the
    // fighter's, and only makes him lose the gear.
    if (qzEntity::IsDead()) return;
    Remap();
    const float dt = m_stateMachine.m_lastDt;
    // 1. Timers.
    if (!m_chargeAllowed || m_inGear) m_chargeTimer = 0.0f;
    if (IsDead() && Gear()) {
        m_inGear = 0;
        RestoreBody();
        DismissGear(btTinkerOstrelMobileGear::kStateKnockedOff);
        m_seated = 0;
    }
    // The count is not stopped at zero but at kCooldownFloor, because FireFromGear compares it
    // with kBurstGap to tell a quick shot from one after a pause.
    if (m_fireCooldown > kCooldownFloor) m_fireCooldown -= dt;
    if (m_inGear) m_gearFiring = m_fireCooldown > 0.0f ? 1 : 0;
    m_turnLock = std::max(0.0f, m_turnLock - dt);
    m_throwPose = std::max(0.0f, m_throwPose - dt);

    const int32_t state = GetState();
    const float t = GetTimeInState();
    // Shows a throw pose while m_throwPose lasts, then returns to rest only if that pose is still
    // playing, so another sequence is not cut off.
    auto throwPose = [this](const char* pose, const char* rest) {
        if (!m_pAnim) return;
        if (m_throwPose > 0.0f) {
            if (!m_pAnim->IsSequence(pose)) PlayAnim(pose, -1, 1.0f, true);
        } else if (m_pAnim->IsSequence(pose)) {
            PlayAnim(rest, -1, 1.0f, true);
        }
    };
    switch (state) {
        case kStateIdle:
            BattleFighter::OnStateUpdate();
            if (GetState() == kStateIdle) throwPose("throwStanding", m_idleDownActive ? "idleDown" : "idle");
            break;
        case kStateRun:
            BattleFighter::OnStateUpdate();
            if (GetState() == kStateRun) throwPose("runThrow", "runLoop");
            break;
        case kStateJump:
            BattleFighter::OnStateUpdate();
            if (m_stateMachine.m_prevState == kStateGearLift) m_stateFlags &= ~kTinkerLiftClears;
            break;
        case kStateTrip:
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_speed;
            // He starts the trip from a hop, so ground contact counts only once kTripGroundTime
            // has passed.
            if (IsGrounded() && t > kTripGroundTime) m_stateMachine.RequestState(kStateTripLand);
            break;
        case kStateTripLand:
            if (t > (m_shortTrip ? kShortTripLandTime : kTripLandTime) || !IsGrounded()) {
                m_stateMachine.RequestState(kStateGetUp);
            }
            break;
        case kStateGetUp:
            if (t > kGetUpIdle && m_pAnim && !m_pAnim->IsSequence("idle")) PlayAnim("idle", -1, 1.0f, true);
            if (t > kGetUpTime) m_stateMachine.RequestState(m_shortTrip ? int32_t(kStateIdle) : int32_t(kStateFreakOut));
            break;
        case kStateFreakOut: {
            SetSweat(true);
            m_directionTimer -= dt;
            if (m_directionTimer <= 0.0f) {
                const bool heldFacing = IsFacingLeft() ? IsLeftHeld() : IsRightHeld();
                // He keeps going only if the roll is 0 and the player holds the way he faces; in
                // any other case he turns. Holding a direction therefore steers the run only
                // partly.
                if (!(qzRandomRangeInt(0, 1) == 0 && heldFacing)) {
                    FlipFacing();
                    m_speed = -m_speed;
                }
                m_directionTimer = qzRandomRange(kTinkerTurnWaitMin, kTinkerTurnWaitMax);
            }
            // Checked after the random turn, with the new speed, so a turn into a wall is reversed
            // in the same update. The timer then holds the new direction for kFreakOutWallTurn.
            if (m_pPhysics && m_pPhysics->IsTouchingSide(m_speed < 0.0f)) {
                FlipFacing();
                m_speed = -m_speed;
                m_directionTimer = kFreakOutWallTurn;
            }
            m_wrenchTimer -= dt;
            if (m_wrenchTimer <= 0.0f) {
                LobWrench();
                m_wrenchTimer = qzRandomRange(kTinkerLobWaitMin, kTinkerLobWaitMax);
            }
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_speed;
            if (t > kFreakOutTime) m_stateMachine.RequestState(kStateIdle);
            break;
        }
        case kStateMount: {
            if (GetVelocity().y < -kMountFallCap) SetVelocityY(-kMountFallCap);
            if (m_stateMachine.HasStateTimeCrossed(kMountPoofTime)) MountPoofs(0.4f, -0.6f);
            m_mountTween.Advance(dt);
            const float v = m_mountTween.m_value;
            // The gear's offset shrinks as the rider rises: at v = 0.25 it is 0.75 of kGearDrop
            // while he is a quarter of kMountLift up. On completion both get their exact end
            // values.
            m_gearOffset.y = (1.0f - v) * kGearDrop;
            if (m_pAnim) m_pAnim->m_localOffset.y = m_restOffset.y + kMountLift * v;
            if (m_mountTween.IsDone()) {
                m_gearOffset = qzVec3();
                if (m_pAnim) m_pAnim->m_localOffset.y = m_restOffset.y + kMountLift;
                m_seated = 1;
                // Set before the request, so the Remap below turns idle into a gear state and
                // OnStateExit knows that the mount succeeded and keeps the gear.
                m_inGear = 1;
                m_stateMachine.RequestState(kStateIdle);
            }
            break;
        }
        case kStateGearIdle:
            UpdateIdleDown();
            if (m_pAnim && m_pAnim->IsSequence("idle") && !m_pAnim->IsPlaying()) PlayAnim("idle", -1, 1.0f, true);
            throwPose("throwStanding", "idle");
            break;
        case kStateGearDrive: {
            SwitchSequenceInPlace(m_throwPose > 0.0f ? "runFreakOutThrow" : "runFreakOut");
            const bool steering = HasForced(kForcedLeft) || HasForced(kForcedRight) ||
                                  (InputOn() && (IsLeftHeld() || IsRightHeld()));
            if (!steering && std::fabs(m_speed) < kTinkerStill) m_stateMachine.RequestState(kStateGearIdle);
            DriveGear(dt);
            break;
        }
        case kStateGearFall:
            DriveGear(dt);
            if (IsRelicPressed()) m_stateMachine.RequestState(kStateGearLift);
            else if (IsGrounded() && t > kGearFallLandAfter) LandGear();
            break;
        case kStateGearJump:
            // Remap turns this into kStateGearFall while he is in the gear.
            if (GetVelocity().y <= kGearJumpFallLimit) m_stateMachine.RequestState(kStateFall);
            DriveGear(dt);
            if ((IsRelicPressed() || IsButtonAPressed()) && t > kGearJumpPressAfter) {
                m_stateMachine.RequestState(kStateGearLift);
            } else if (IsGrounded() && t > kGearJumpLandAfter) {
                LandGear();
            }
            break;
        case kStateGearLift: {
            const bool held = IsButtonAHeld() || IsRelicHeld() || HasForced(kForcedButtonA);
            if (btTinkerOstrelMobileGear* gear = Gear()) gear->m_fireHeld = held ? 1 : 0;
            DriveGear(dt);
            const bool pressed = IsButtonAPressed() || IsRelicPressed();
            // A lift ends on a fresh press, on letting go, or when its time is up. The first two
            // have minimum times, so the press that began the lift does not end it at once.
            if ((t > kLiftPressAfter && pressed) || (t > kLiftReleaseAfter && !held) || t > kLiftTime) {
                FaceHeldDirection();
                // Cleared before the request, or Remap would turn the jump into a gear jump and he
                // would not leave the gear.
                m_inGear = 0;
                m_stateMachine.RequestState(kStateJump);
            }
            break;
        }
        default: BattleFighter::OnStateUpdate(); break;
    }
    VariantStep();
    Remap();
    // Runs after the state code so the gear takes this update's offset. The height uses his normal
    // box, not the enlarged one, and both entity and body are placed to keep them together.
    if (m_seated) {
        if (btTinkerOstrelMobileGear* gear = Gear()) {
            const qzVec3 at = GetPosition() + qzVec3(0.0f, -m_boxHalf.y - kGearBelow, 0.0f) + m_gearOffset;
            gear->SetPosition(at);
            if (gear->m_pBody) gear->m_pBody->SetPosition(at);
        }
    }
}

// Undoes what a state set up, whatever ended it. By now the machine has moved on, so the state
// being left is read from m_prevState.
void btTinkerOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    switch (left) {
        case kStateFreakOut: SetSweat(false); break;
        case kStateMount:
            // The mount was interrupted before m_inGear was set, so the enlarged body is restored
            // and the gear sent away.
            if (!m_inGear) {
                RestoreBody();
                m_seated = 0;
                DismissGear(btTinkerOstrelMobileGear::kStateGone);
            }
            break;
        case kStateGearIdle: m_idleDownActive = 0; break;
        case kStateGearFall:
            if (btTinkerOstrelMobileGear* gear = Gear()) {
                // Puts back the masks given at mounting, which the fall state's ApplyAttackOwner
                // call may have changed.
                gear->m_core.SetAttackMask(4);
                gear->m_core.SetDefenseMask(0);
            }
            break;
        case kStateGearLift:
            if (m_pPhysics) m_pPhysics->m_gravity.x = 0.0f;
            // The lift ran with no gravity, so it must be restored here or he would float on in
            // the next state.
            SetGravityY(m_gravity);
            m_seated = 0;
            DismissGear(btTinkerOstrelMobileGear::kStateGone);
            m_inGear = 0;
            m_gearOffset = qzVec3();
            break;
        default: BattleFighter::OnStateExit(); break;
    }
}
