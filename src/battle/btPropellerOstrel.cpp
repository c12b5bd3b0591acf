/*
 * Runs one battle fighter's own moves on top of BattleFighter: a wind-up that releases into a
 * lunge, a fan that blows or pulls, a hover while falling, and a jump that can break the ground it
 * leaves. StartSpecialMove only requests a state; the enter, update and exit handlers do the work,
 * and states outside its own set go to the base class. Wind-up leads to lunge and lunge end, which
 * may loop back into wind-up, while the fan goes through start, blow and end. States share
 * m_runSpeed, gravity and the fan area, so whatever a state changes for its duration is put back
 * in OnStateExit.
 */
#include "battle/btPropellerOstrel.h"

#include <algorithm>
#include <cmath>

#include "combat/Debris.h"
#include "combat/ParticleSpawn.h"
#include "combat/Projectile.h"
#include "media/PaletteManager.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"

namespace {
constexpr uint32_t kPropellerMoveFlags = 0xc00080u;
constexpr uint32_t kPropellerJumpAllowed = 0x8u, kPropellerRelicAllowed = 0x400u, kPropellerRecoilFlag = 0x4000u;
constexpr float kPropellerShakeScale = 0.04f, kPropellerBlockShake = 40.0f, kPropellerBlockShakeTime = 0.2f;
// At 60 updates a second, 0.1 keeps the ground data for about six updates after take-off.
constexpr float kPropellerGroundHold = 0.1f;
constexpr float kPropellerParticleDepth = -1.1f, kPropellerWarmStep = 1.0f / 60.0f;
constexpr int32_t kPropellerWarmSteps = 60;
// Multipliers on the wind's speed cap: with a cap of 10 the particles get 12 when blowing and 14
// when pulling.
constexpr float kPropellerBlowParticleShare = 1.2f, kPropellerPullParticleShare = 1.4f;
constexpr float kPropellerWindDepth = 5.0f;
constexpr float kPropellerBreakBack = 0.1f, kPropellerBreakDrop = 2.8f, kPropellerBreakLife = 4.0f / 15.0f;
constexpr uint32_t kPropellerBreakMask = 12u, kPropellerBreakFlags = 14u;
constexpr float kPropellerRecoilShare = 0.6f;
}  // namespace

btPropellerOstrel::btPropellerOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                                     int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btPropellerOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_knockbackScale = 1.1f;
    m_maxFallSpeed = kMaxFall;
    m_gravity = kGravity;
    SetGravityY(kGravity);
    SetAttachmentHeight(5.0f);
    // Resting sprite offset, kept so that shaking can be added to a fixed base instead of to its
    // own last result.
    m_spriteOffset = m_pAnim ? m_pAnim->m_localOffset : qzVec3();
    m_fan.m_maxSpeed = kIdleWindSpeedCap;
    m_fan.m_strength = kIdleWindStrength;
    AddComponent(&m_fan, false);
    m_wasFacingLeft = IsFacingLeft() ? 1 : 0;
}

// The fan area is a member, so it is destroyed before the base class part runs its destructor; it
// has to be unregistered and taken off the component list first, or the base would still hold a
// pointer to it.
btPropellerOstrel::~btPropellerOstrel() {
    m_fan.Unregister();
    RemoveComponent(&m_fan);
    DeleteRetiredParticles();
}

// Frees the effects that RebuildFanParticles replaced. Each is removed from the component list
// before the delete so that the entity keeps no dangling pointer. Runs at the start of the next
// control update, not in the middle of the fan step that retired them.
void btPropellerOstrel::DeleteRetiredParticles() {
    for (qzParticleEffectComponent* old : m_retiredParticles) {
        RemoveComponent(old);
        delete old;
    }
    m_retiredParticles.clear();
}

bool btPropellerOstrel::AttackHeld() const { return IsButtonBHeld(); }

// Samples the ground before the base update, which may go on to start a jump. In the air the last
// flags and object survive until m_groundHold runs out, because BreakBlockUnderfoot reads them on
// entering the jump, when the fighter may already be off the ground.
void btPropellerOstrel::UpdateControl(float dt) {
    DeleteRetiredParticles();
    m_age += dt;
    if (IsGrounded()) {
        m_groundFlags = m_pPhysics ? m_pPhysics->m_touchedCategoriesDown : 0u;
        m_groundObject = m_groundTypeInteract;
        m_groundHold = kPropellerGroundHold;
    } else if (m_groundHold > 0.0f) {
        m_groundHold -= dt;
        if (m_groundHold <= 0.0f) {
            m_groundFlags = 0;
            m_groundObject = 0;
        }
    }
    BattleFighter::UpdateControl(dt);
}

// Stores the idle time because StartIdleDown gets no argument and must test the same threshold to
// decide on the laugh.
bool btPropellerOstrel::WantsIdleDown(float idleTime) {
    m_idleDownTime = idleTime;
    return idleTime > kLaughAfter;
}

void btPropellerOstrel::StartIdleDown() {
    Player::StartIdleDown();
    if (m_idleDownTime > kLaughAfter && m_pAnim && !m_pAnim->IsSequence("laugh")) {
        PlaySound(kSoundLaugh);
        m_pAnim->Play("laugh", -1, 1.0f, false);
    }
}

void btPropellerOstrel::StartSpecialMove(int32_t kind) {
    if (kind == kMoveAttack) m_stateMachine.RequestState(kStateWindUp);
    else if (kind == kMoveSpecial) m_stateMachine.RequestState(kStateFanStart);
}

// While the attack is held in the wind-up past kBlockAfter, hits of four kinds coming from the
// front are answered here with 2; the rest go to the base.
uint32_t btPropellerOstrel::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateWindUp && GetTimeInState() > kBlockAfter && AttackHeld()) {
        const int32_t kind = hit.desc.attackKind;
        const float fromX = hit.desc.source ? hit.desc.source->GetPosition().x : hit.origin.x;
        // The sign of the distance is compared with the facing: a fighter at 10 facing left with a
        // source at 8 gives -2 * -1 = 2, so it is in front. A source at exactly the same x gives 0
        // and does not count.
        const bool inFront = (fromX - GetPosition().x) * Facing() > 0.0f;
        if (inFront && (kind == 2 || kind == 7 || kind == 19 || kind == 20)) return 2;
    }
    return BattleFighter::GetHitResponse(hit);
}

void btPropellerOstrel::OnDamaged(HitInfo& hit) {
    // UpdateWindUp allows a jump only while this is 0, so being hurt makes the air jump available
    // again.
    m_airJumps = 0;
    BattleFighter::OnDamaged(hit);
}

void btPropellerOstrel::OnBlocked(HitInfo&) {
    // In the wind-up this replaces the intro or hover animation, and UpdateWindUp then waits for
    // it to end, so a block also delays the lunge. The fan keeps its own animation, since FanStep
    // reads the fan_pos point from it.
    if (GetState() != kStateFanBlow) PlayAnim("block", 1, 2.0f, true);
    if (m_pAnim) m_pAnim->m_localOffset = m_spriteOffset;
    m_shaker.SetIntensity(kPropellerBlockShake);
    m_shaker.SetDuration(kPropellerBlockShakeTime);
}

// Softens the fighter's own recoil after the base has handled the hit: an active knockback
// velocity of 10 becomes 6. It applies only in states that carry the recoil flag.
void btPropellerOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    BattleFighter::OnAttackLanded(victim, flags);
    if ((m_stateFlags & kPropellerRecoilFlag) && m_knockback.IsActive() && m_knockback.m_velocity != 0.0f) {
        m_knockback.SetVelocity(kPropellerRecoilShare * m_knockback.m_velocity);
    }
}

// Signed distance from the fighter to the far edge of the fan area, negative when facing left. It
// reads the box, so FanStep must set the area before aiming the particles.
float btPropellerOstrel::GetFanReach() const {
    const float x = GetPosition().x;
    return m_fanDirection == 3 ? m_fan.m_box.GetMin().x - x : m_fan.m_box.GetMax().x - x;
}

bool btPropellerOstrel::IntroEnded() const { return !m_pAnim || !m_pAnim->IsPlaying(); }

// Switches animation only when the wanted one is not already on, so calling it every step does not
// restart the loop.
void btPropellerOstrel::PlayByGround(const char* ground, const char* air, int32_t loops, float speed) {
    const char* name = IsGrounded() ? ground : air;
    if (m_pAnim && !m_pAnim->IsSequence(name)) PlayAnim(name, loops, speed, true);
}

// ---- States ----

void btPropellerOstrel::OnStateEnter() {
    const int32_t state = GetState();
    if (state == kStateFall) {
        BattleFighter::OnStateEnter();
        // Comes after the base call so that it replaces the animation the base chose for the fall.
        if (IsButtonAHeld()) PlayAnim("flyingIdle", -1, 1.0f, false);
        // Synchronised on entry so that the first hover step does not mistake an older facing for
        // a turn.
        m_wasFacingLeft = IsFacingLeft() ? 1 : 0;
        return;
    }
    if (state == kStateJump) {
        BattleFighter::OnStateEnter();
        BreakBlockUnderfoot();
        return;
    }
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    const bool grounded = IsGrounded();
    switch (state) {
        case kStateWindUp: {
            // The chain timer is refilled on leaving any wind-up or lunge state and runs down in
            // UpdateSprite. Attacks that follow quickly count 0, 1, 2 and then back to 0; counts 1
            // and 2 use the lunge intro. A late attack restarts at 0.
            if (m_chainTimer > kChainWindow) ++m_chainCount;
            else m_chainCount = 0;
            if (m_chainCount > 2) m_chainCount = 0;
            const bool lunge = m_chainCount == 1 || m_chainCount == 2;
            FaceHeldDirection();
            const char* name = grounded ? (lunge ? "attackLungeIntro" : "attackIntro")
                                        : (lunge ? "attackLungeAirIntro" : "attackAirIntro");
            PlayAnim(name, 1, 2.0f, true);
            PlaySound(kSoundWindUp);
            if (!grounded) SetVelocityY(10.0f);
            // Assigned, not merged: the jump and relic permissions are off again until
            // UpdateWindUp adds them after the intro.
            m_stateFlags = kPropellerMoveFlags;
            m_quickRelease = 0;
            break;
        }
        case kStateLunge:
            FaceHeldDirection();
            PlayAnim("attackLungeLoop", -1, 1.0f, true);
            SetVelocityY(m_quickRelease ? kQuickLungeRise : kLungeRise);
            if (m_combat.m_pAttackShape) SetupAttackShape(kHits[kHitLunge], false);
            m_runSpeed = Facing() * (m_quickRelease ? kQuickLungeSpeed : kLungeSpeed);
            PlaySound(kSoundLunge);
            // Cleared so that a lunge begun on the ground is not taken for a landing on its first
            // step.
            m_leftGround = 0;
            break;
        case kStateLungeEnd: PlayAnim("attackLungeOutro", 1, 1.0f, true); break;
        case kStateFanStart:
            FaceHeldDirection();
            PlaySound(kSoundFan);
            if (m_combat.m_pAttackShape) SetupAttackShape(kHits[kHitBlowAway], false);
            m_stateFlags = kPropellerMoveFlags;
            PlayAnim(grounded ? "attackBlowAwayIntro" : "attackBlowAwayAirIntro", 1, 1.25f, true);
            break;
        case kStateFanBlow:
            PlaySound(kSoundFanBlow);
            if (m_combat.m_pAttackShape) SetupAttackShape(kHits[kHitBlowAway], false);
            // The previous clash setting is saved here and restored in OnStateExit, since it need
            // not have been true.
            m_savedClash = m_combat.m_bCanClash ? 1 : 0;
            m_combat.m_bCanClash = false;
            ResetExternalVelocity();
            m_runSpeed = 0.0f;
            SetGravityY(0.0f);
            SetVelocity(qzVec3());
            m_stateFlags = kPropellerMoveFlags;
            m_fanFrames = 0;
            PlayAnim(grounded ? "attackBlowAwayLoop" : "attackBlowAwayAir", -1, 1.0f, true);
            break;
        case kStateFanEnd:
            StopFanParticles();
            m_fan.Unregister();
            m_stateFlags = kPropellerMoveFlags;
            PlayAnim(grounded ? "attackBlowAwayOutro" : "attackBlowAwayAirOutro", 1, 1.0f, true);
            break;
        default: break;
    }
}

// Runs for every state while the fighter is alive, so the chain timer also counts down outside the
// attack states. The shake is added to the resting offset each time and therefore cannot drift.
void btPropellerOstrel::UpdateSprite(float dt) {
    m_chainTimer -= dt;
    if (!m_pAnim) return;
    if (m_shaker.GetTimeLeft() > 0.0f) {
        m_shaker.Update(dt);
        m_pAnim->m_localOffset = m_spriteOffset + m_shaker.GetOffset() * kPropellerShakeScale;
    } else {
        m_pAnim->m_localOffset = m_spriteOffset;
    }
}

// Holding A limits the fall speed and lets steering build up extra speed. The factor grows from 1
// towards its maximum while a direction is held, and drops back to 1 on a turn or when steering
// stops.
void btPropellerOstrel::UpdateHover(float dt) {
    if (!IsButtonAHeld()) {
        m_hoverFactor = 1.0f;
        if (m_pAnim && !m_pAnim->IsSequence("fall")) PlayAnim("fall", -1, 1.0f, true);
    } else {
        if (m_pAnim && !m_pAnim->IsSequence("flyingIdle")) PlayAnim("flyingIdle", -1, 1.0f, true);
        if (GetVelocity().y < kHoverFall) SetVelocityY(kHoverFall);
        const bool steering = IsLeftHeld() || IsRightHeld();
        const bool turned = (IsFacingLeft() ? 1 : 0) != m_wasFacingLeft;
        if (steering && !turned) {
            // OnStateExit leaves the factor at 0, so the lower bound of 1 makes the next hover
            // start from plain walk speed.
            m_hoverFactor = std::min(kHoverFactorMax, std::max(1.0f, m_hoverFactor) + kHoverFactorRate * dt);
        } else {
            m_hoverFactor = 1.0f;
        }
        // The air steering gave the walk speed; the factor's share beyond it comes here.
        if (steering && m_pPhysics && (m_stateFlags & kStateFlagAirControl)) {
            // With a walk speed of 10 and a factor of 1.5 this adds 5; at a factor of 1 it adds
            // nothing. Left wins if both directions are held.
            m_pPhysics->m_pendingMove.x += (IsLeftHeld() ? -1.0f : 1.0f) * m_tuning[0] * (m_hoverFactor - 1.0f);
        }
    }
    m_wasFacingLeft = IsFacingLeft() ? 1 : 0;
}

void btPropellerOstrel::UpdateWindUp() {
    if (GetVelocity().y < kWindUpFall) SetVelocityY(kWindUpFall);
    // The hover animation loops and never ends, so it is exempt from the wait; otherwise an
    // airborne wind-up could not get past this line to its release.
    if (!IntroEnded() && m_pAnim && !m_pAnim->IsSequence("attackAirIntroHover")) return;
    if (m_airJumps == 0) m_stateFlags |= kPropellerJumpAllowed;
    m_stateFlags |= kPropellerRelicAllowed;
    if (!IsGrounded() && m_pAnim && !m_pAnim->IsSequence("attackAirIntroHover")) {
        PlayAnim("attackAirIntroHover", -1, 1.0f, true);
    }
    const float t = GetTimeInState();
    // On the ground the wind-up can be held without limit, but in the air it releases by itself
    // once kAirWindUpLimit is reached.
    if (AttackHeld() && (IsGrounded() || t < kAirWindUpLimit)) return;
    // Read by the lunge's entry to pick between the two pairs of speed and rise.
    m_quickRelease = t < kQuickReleaseTime ? 1 : 0;
    m_stateMachine.RequestState(kStateLunge);
}

void btPropellerOstrel::OnStateUpdate() {
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    if (!IsDead()) UpdateSprite(dt);
    if (state == kStateFall) {
        BattleFighter::OnStateUpdate();
        // The base update may have changed the state, for instance on landing, so the hover runs
        // only if the fall is still current.
        if (GetState() == kStateFall) UpdateHover(dt);
        return;
    }
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        return;
    }
    const float t = GetTimeInState();
    switch (state) {
        case kStateWindUp: UpdateWindUp(); break;
        case kStateLunge:
            if (GetVelocity().y < kWindUpFall) SetVelocityY(kWindUpFall);
            // Scaled to 60 steps a second: at dt = 1/60 the speed is multiplied by exactly
            // kLungeKeep, and at 1/30 by 2 * kLungeKeep - 1.
            m_runSpeed -= m_runSpeed * (1.0f - kLungeKeep) * 60.0f * dt;
            if (m_pPhysics) m_pPhysics->m_pendingMove.x += m_runSpeed;
            if (!IsGrounded()) m_leftGround = 1;
            // Landing ends the lunge early, but only after the fighter has been seen off the
            // ground.
            if (t >= kLungeTime || (m_leftGround && IsGrounded())) m_stateMachine.RequestState(kStateLungeEnd);
            break;
        case kStateLungeEnd:
            if (!IntroEnded()) break;
            // Keeping the attack held goes straight into the next wind-up, while the chain timer
            // has just been refilled.
            if (AttackHeld()) m_stateMachine.RequestState(kStateWindUp);
            else m_stateMachine.RequestState(IsGrounded() ? kStateIdle : kStateFall);
            break;
        case kStateFanStart:
            if (!IsGrounded()) {
                SetGravityY(0.0f);
                SetVelocityY(std::sin(4.0f * m_age));
            }
            if (IntroEnded()) m_stateMachine.RequestState(kStateFanBlow);
            break;
        case kStateFanBlow:
            m_runSpeed = 0.0f;
            SetVelocity(qzVec3());
            if (!IsGrounded()) {
                SetGravityY(0.0f);
                // The sine swings the speed between -2.5 and 0.5 around -1, so the fighter bobs
                // while slowly sinking. Gravity is off in the air because it would pull against
                // this.
                SetVelocityY(1.5f * std::sin(4.0f * m_age) - 1.0f);
            } else {
                SetGravityY(m_gravity);
            }
            PlayByGround("attackBlowAwayLoop", "attackBlowAwayAir", -1, 1.0f);
            FanStep();
            // Both buttons must be released, and the minimum time passed, before the fan stops.
            if (t > kFanMinTime && !IsRelicHeld() && !AttackHeld()) m_stateMachine.RequestState(kStateFanEnd);
            break;
        case kStateFanEnd:
            if (IntroEnded()) m_stateMachine.RequestState(kStateIdle);
            break;
        default: break;
    }
}

void btPropellerOstrel::OnStateExit() {
    // The state field holds the state entered; the one left is the previous state.
    const int32_t left = m_stateMachine.m_prevState;
    switch (left) {
        case kStateFall: m_hoverFactor = 0.0f; break;
        case kStateWindUp:
        case kStateLunge:
        case kStateLungeEnd:
            m_runSpeed = 0.0f;
            m_chainTimer = kChainTime;
            break;
        case kStateFanStart: SetGravityY(m_gravity); break;
        // Undoes what the blow changed however the state ends, including when a hit interrupts it
        // and the fan end state is never entered.
        case kStateFanBlow:
            StopFanParticles();
            m_sound.StopAll();
            m_fan.Unregister();
            SetGravityY(m_gravity);
            m_combat.m_bCanClash = m_savedClash != 0;
            break;
        default: break;
    }
    // The base exit is skipped for this class's own states, whose entry never went through the
    // base either.
    if (!IsOwnState(left)) BattleFighter::OnStateExit();
}

// ---- The fan ----

void btPropellerOstrel::StopFanParticles() {
    if (!m_fanParticles) return;
    m_fanParticles->StoreOffset(qzVec3(0.0f, 0.0f, kPropellerParticleDepth));
    m_fanParticles->StopEmission();
}

// Replaces the particle effect with a new one. The old effect stops emitting and waits in
// m_retiredParticles until the next control update deletes it.
void btPropellerOstrel::RebuildFanParticles() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    if (m_fanParticles) {
        m_fanParticles->StopEmission();
        m_retiredParticles.push_back(m_fanParticles);
        m_fanParticles = nullptr;
    }
    m_fanParticles = ParticleSpawn::PickupSparkle(env, 1.0f, 1.0f);
    if (m_fanParticles) {
        m_fanParticles->StoreOffset(qzVec3(0.0f, 0.0f, kPropellerParticleDepth));
        m_fanParticles->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        AddComponent(m_fanParticles, true);
    }
    ++m_gusts;
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    qzTexture* palette = palettes ? palettes->GetPalette(kGustPalette, true) : nullptr;
    qzVec3 at = GetPosition();
    if (m_pAnim) at += m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint("fan_pos");
    const float wind = Facing() * (m_pulling ? -1.0f : 1.0f);
    Debris::SpawnSparkleColumn(env, at, wind, 0.0f, 0.0f, palette);
    if (m_fanParticles && m_fanParticles->GetEffect()) {
        m_fanParticles->ResumeEmission();
        // Sixty steps of 1/60 simulate one second up front, so the gust shows already developed
        // instead of building up from nothing.
        for (int32_t i = 0; i < kPropellerWarmSteps; ++i) {
            qzParticleEffect::Update(m_fanParticles->GetEffect(), kPropellerWarmStep);
        }
    }
}

// One step of the blowing fan: chooses blow or pull, refreshes the wind's settings, rebuilds its
// box around the current fan point, then aims the particles along it.
void btPropellerOstrel::FanStep() {
    const bool facesHeld = IsFacingLeft() ? IsLeftHeld() : IsRightHeld();
    // Blowing needs the direction the fighter faces to be held; holding nothing or the opposite
    // direction pulls.
    const uint8_t pulling = facesHeld ? 0 : 1;
    const bool changed = pulling != m_pulling;
    m_pulling = pulling;
    // Rebuilds on the first two steps of each blow, as the counter is zeroed on entry, and again
    // whenever blow and pull swap.
    if (m_fanFrames < 2 || changed) RebuildFanParticles();
    ++m_fanFrames;

    m_fanReach = kFanReachBlowing;
    m_fan.m_strength = kFanStrength;
    m_fan.m_maxSpeed = kFanSpeedCap;
    m_fanDirection = IsFacingLeft() ? 3 : 1;
    if (m_fanParticles) m_fanParticles->ResumeEmission();
    if (!m_fan.m_registered) m_fan.Register();
    m_fan.m_mask = m_attackHitMask;
    const float wind = Facing() * (m_pulling ? -1.0f : 1.0f);
    m_fan.m_direction = qzVec3(wind, 0.0f, 0.0f);

    const qzVec3 fanOffset = m_pAnim ? m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint("fan_pos") : qzVec3();
    const qzVec3 fanPoint = GetPosition() + fanOffset;
    // The box starts kFanHalfAcross behind the fan point and is stretched by the reach on the
    // facing side only. Pulling uses the same box; just the wind direction is reversed.
    qzVec3 low(fanPoint.x - kFanHalfAcross, fanPoint.y - kFanHalfHigh, -kPropellerWindDepth);
    qzVec3 high(fanPoint.x + kFanHalfAcross, fanPoint.y + kFanHalfHigh, kPropellerWindDepth);
    if (m_fanDirection == 1) high.x += m_fanReach;
    else low.x -= m_fanReach;
    qzBox box;
    box.FromCorners(low, high);
    m_fan.SetArea(box);
    AimFanParticles(fanOffset);
}

// Blown particles start at the fan and travel to the far edge; pulled ones start at the far edge
// and travel back. Facing right with a reach of 10 and the fan at 1, the distance passed is 9 in
// direction 1 when blowing, and -9 in direction 3 when pulling.
void btPropellerOstrel::AimFanParticles(const qzVec3& fanOffset) {
    if (!m_fanParticles) return;
    const float reach = GetFanReach();
    const qzVec3 wind = m_fan.m_direction;
    if (!m_pulling) {
        m_fanParticles->StoreOffset(qzVec3(fanOffset.x, fanOffset.y, kPropellerParticleDepth));
        const float v = m_fan.m_maxSpeed * kPropellerBlowParticleShare;
        ParticleSpawn::SetEmissionDirection(m_fanParticles, wind.x * v, wind.y * v, 0.0f, m_fanDirection,
                                            reach - fanOffset.x);
    } else {
        m_fanParticles->StoreOffset(qzVec3(reach, fanOffset.y, kPropellerParticleDepth));
        const float v = m_fan.m_maxSpeed * kPropellerPullParticleShare;
        ParticleSpawn::SetEmissionDirection(m_fanParticles, wind.x * v, wind.y * v, 0.0f, m_fanDirection == 1 ? 3u : 1u,
                                            -(reach - fanOffset.x));
    }
}

// ---- Breakable ground ----

void btPropellerOstrel::BreakBlockUnderfoot() {
    // Plague blocks are left alone even when flagged breakable, while secret dirt breaks without
    // the flag. After the ground hold expires both values are 0 and neither test passes.
    const bool breakable = (m_groundFlags & kBreakableGround) && m_groundObject != OBJECTTYPE_PLAGUE_BLOCK;
    if (!breakable && m_groundObject != OBJECTTYPE_SECRET_PF_DIRT) return;
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity()) return;
    ProjectileDesc desc;
    desc.anbPath = "effects/downThrustSpak.anb";
    desc.sequenceName = "blockBreak";
    desc.attackMask = kPropellerBreakMask;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.lifetime = kPropellerBreakLife;
    desc.flags = kPropellerBreakFlags;
    desc.hit = kHits[kHitBlockBreak];
    // Placed slightly behind and below the last ground position: facing right from (10, 5) gives
    // (9.9, 2.2). The projectile has no velocity and lasts 4/15 of a second.
    const qzVec3 at = m_lastGroundPos + qzVec3(-Facing() * kPropellerBreakBack, -kPropellerBreakDrop, 0.0f);
    auto* breaker = new Projectile(env, at, qzVec3(), desc);
    if (IsFacingLeft()) breaker->FaceLeft();
    // Attached to the root entity, not the fighter, so it stays at the block while the fighter
    // rises.
    qzEntity::AddChild(env->GetRootEntity(), breaker);
}
