/*
 * Runs a ghost enemy as a state machine on top of Enemy. Each update first moves it by the mode in
 * m_motion (velocity, orbit or glide), then runs the state's logic, and last stores the position
 * that FaceMotion compares against. A velocity set by a state therefore takes effect on the next
 * update. An ordinary hit leads through OnRepelled to the dodge, a killing one through OnKilled to
 * the dying state. The hold, glide and orbit states read their delay, end points and centre from
 * public fields, which have to be filled in before those states are requested.
 */
#include "enemies/GhostEncroacher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "combat/Debris.h"
#include "enemies/EightWayDrift.h"
#include "enemies/EnemyTiles.h"
#include "enemies/HalfStepMotion.h"
#include "objects/GemSpawn.h"
#include "objects/PathMotionComponent.h"
#include "player/PlayerSave.h"
#include "save/SaveData.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kDepth = -0.5f;
constexpr float kTurnDelay = 0.4f, kDiagonalLimit = 0.8f;
// Full drift speeds in units per second; the ramp is the time in seconds the drift takes to reach
// them.
constexpr float kDriftX = 2.4f, kDriftY = 2.5f, kDriftRamp = 2.0f;
constexpr float kFastBlink = 1.0f / 60.0f, kBlink = 1.0f / 30.0f, kOrbitBlink = 0.05f;
constexpr float kMaterialiseTime = 0.2f;
constexpr float kDodgeBrake = 0.25f;
constexpr float kPhaseInTime = 0.4f, kPhaseOutTime = 0.3f;
// Peak values of the dodge: at full phase the sprite's z offset is -0.5 - 6 = -6.5, and the
// phase-out brings it back to -0.5.
constexpr float kPhaseDepth = -5.0f, kPhaseOffset = -6.0f;
constexpr uint32_t kPhaseCurve = 1;  // quad out
constexpr uint32_t kGlideCurve = 2;  // quad in-out
constexpr float kGlideTime = 1.0f;
constexpr float kSpinRadius = 1.5f, kSpinSpeed = 8.0f, kSpinDistanceShare = 0.125f, kSpinSpeedGain = 0.01f;
constexpr float kOrbitRamp = 0.01f, kOrbitRadius = 4.5f, kOrbitSpeed = 2.5f, kOrbitBlinkStart = 3.0f;
// kOrbitFromDodge has to stay above kOrbitAwake, or a ghost coming back from a dodge would go
// through the blinking first second again.
constexpr float kOrbitFromDodge = 2.1f, kOrbitAwake = 1.0f;
// From 4.5 the orbit needs (15.5 - 4.5) / 16, about 0.69 s, to open fully, and then stays wide for
// the rest of the three-second period.
constexpr float kPulseUnwind = 0.65f, kPulseGrowth = 16.0f, kPulseMaxRadius = 15.5f, kPulsePeriod = 3.0f;
constexpr float kSpinShake = 5.0f, kSpinShakeTime = 0.1f;
constexpr float kVanishTime = 1.0f;
constexpr float kShiver = 0.2f;
constexpr uint32_t kGhostHuntBits = 0x1f;  // rooms 0 to 4
}  // namespace

GhostEncroacher::GhostEncroacher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("GhostEncroacher", env, spawnPoint, position) {
    if (IsHallOfChamps()) {
        const SaveSlotRecord& save = PlayerSave::ActiveSlot();
        // All five low bits must be set: 0x0f keeps the ghost here, 0x1f or 0x3f removes it.
        const bool huntDone = save.uPlayerType == PLAYERTYPE_PLAGUE ? save.AllGhostsFound()
                                                                        : (save.uGhostRoomsCleared & kGhostHuntBits) == kGhostHuntBits;
        // The dying state writes this marker, so a spawn point that is used again does not bring a
        // beaten ghost back. The flag only marks the entity; the constructor still runs to its
        // end.
        if (huntDone || (spawnPoint && spawnPoint->m_objectValues[1] == kDefeatedMarker)) m_flags |= kEntityFlag_Dead;
    }
    SetCullModeFromSpawn();
    // Later tests win: drift is the default, a positive range replaces it with waiting, and
    // PHASE_IN equal to TRUE, or having no spawn point, overrides both.
    int32_t first = kStateDrift;
    if (spawnPoint) {
        // The level gives the range in tiles. Text without a number reads as 0, which means no
        // waiting.
        if (const char* range = spawnPoint->GetProperty("tileRange")) m_range = float(std::atof(range)) * kTileSize;
        m_waitForLeave = spawnPoint->GetPropertyBool("onExitRange");
        if (m_range > 0.0f) first = kStateWait;
        // The presence of the property is enough; its value is not read.
        m_stationary = spawnPoint->GetProperty("stationary") != nullptr;
    }
    const char* phaseIn = spawnPoint ? spawnPoint->GetProperty("PHASE_IN") : nullptr;
    if (!spawnPoint || (phaseIn && std::strcmp(phaseIn, "TRUE") == 0)) first = kStateMaterialise;
    m_stateMachine.RequestState(first);

    AddWorldAnim(kBank, kDepth);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    RefreshAttackShape(true);
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlagNoCrushState | kFlagIgnoreDeathAreas;
    CreateCharacter();
    SetPosition(position + qzVec3(0.0f, kRise, 0.0f));
    if (m_stationary) {
        // m_stationary can only be set from a spawn point, so the pointer is not null here.
        if (spawnPoint->m_scale.x < 0.0f) FaceLeft();
    } else {
        FaceNearestPlayer(0.0f);
    }
    if (spawnPoint) {
        PathMotionDefaults defaults;
        defaults.type = PathMotionComponent::kType_Reverse;
        // Added to every ghost with a spawn point, so the component alone does not mean there is a
        // path; IsOnPath also asks for a follower.
        m_pPath = new PathMotionComponent(this, defaults);
        AddComponent(m_pPath, true);
    }
    m_previousPosition = GetPosition();
}

GhostEncroacher::~GhostEncroacher() = default;

bool GhostEncroacher::IsHallOfChamps() const { return qzWorldManager::s_currentState == GAMESTATE_HALL_OF_CHAMPS; }

bool GhostEncroacher::IsOnPath() const { return m_pPath && m_pPath->m_follower; }

// Does nothing outside the waiting state. A stationary ghost needs this call, as its own range
// test never passes.
void GhostEncroacher::Release() {
    if (GetState() == kStateWait) RequestState(kStateMaterialise);
}

// Flips the visibility when the timer runs out, at most once per call. Setting m_blinkTimer to 0
// makes the next call flip at once, a longer time delays the first flip. Blinking can stop on a
// hidden frame, so whoever ends it has to show the sprite again.
void GhostEncroacher::Blink(float period) {
    m_blinkTimer -= m_frameDt;
    if (m_blinkTimer > 0.0f) return;
    m_blinkTimer = period;
    m_pAnim->SetVisible(!m_pAnim->m_visible);
}

void GhostEncroacher::SetAttack(bool active) { m_combat.SetAttackActive(active); }

// Runs the tween from 0 to 1; the dodge reads it as a share of depth, the glide as a share of the
// way.
void GhostEncroacher::RestartPhase(uint32_t curve, float duration) {
    m_phaseTween.m_start = 0.0f;
    m_phaseTween.m_change = 1.0f;
    m_phaseTween.Init(curve, duration);
}

// Has to be called after the frame's move, since it compares with the position stored at the end
// of the last update. An equal x counts as leftward.
void GhostEncroacher::FaceMotion() {
    if (GetPosition().x > m_previousPosition.x) FaceRight();
    else FaceLeft();
}

void GhostEncroacher::ApplyMotion() {
    const float dt = m_frameDt;
    // The path component does the moving here. Clearing both vectors keeps an old drift speed from
    // being applied once the ghost is off the path.
    if (IsOnPath()) {
        m_velocity = qzVec3();
        m_accel = qzVec3();
        return;
    }
    switch (m_motion) {
        case kMotionOrbit: {
            // Radius and the extra half of the turn rate fade in with m. With time 1, ramp 0.01
            // and speed 2.5, m is 1, the angle is (2.5 + 1.25) x 1 = 3.75 rad and r is the full
            // radius. A time of zero or less holds the ghost at the centre. The ramp must not be
            // zero.
            const float m = std::clamp(m_orbitTime / m_orbitRamp, 0.0f, 1.0f);
            const float w = m_orbitSpeed;
            const float angle = (w + 0.5f * w * m) * m_orbitTime;
            const float r = m * m_orbitRadius;
            // Sine on x and cosine on y start the circle at its top and run it clockwise as the
            // angle grows.
            SetPosition(m_orbitCentre + qzVec3(std::sin(angle) * r, std::cos(angle) * r, 0.0f));
            m_orbitTime += dt;
            FaceMotion();
            break;
        }
        case kMotionGlide:
            m_phaseTween.Advance(dt);
            SetPosition(m_glideStart + (m_glideEnd - m_glideStart) * m_phaseTween.m_value);
            FaceMotion();
            break;
        default: StepHalfSteps(this, m_velocity, m_accel, dt); break;
    }
}

// Opens and closes the orbit in turn, three seconds each. ApplyMotion adds dt to the orbit time in
// the same update, so taking 0.65 dt away leaves 0.35 dt, and the ghost circles at about a third
// of its speed while the orbit is wide.
void GhostEncroacher::PulseOrbit(float dt) {
    if (m_expanding) {
        m_orbitTime -= kPulseUnwind * dt;
        m_orbitRadius = std::min(m_orbitRadius + kPulseGrowth * dt, kPulseMaxRadius);
    } else {
        m_orbitRadius -= kPulseGrowth * dt;
        if (m_orbitRadius > kOrbitRadius) m_orbitTime -= kPulseUnwind * dt;
        m_orbitRadius = std::max(m_orbitRadius, kOrbitRadius);
    }
    m_pulseTimer -= dt;
    // A fresh orbit starts with the timer at 0, so the first call already flips m_expanding and
    // the orbit begins to open.
    if (m_pulseTimer <= 0.0f) {
        m_pulseTimer = kPulsePeriod;
        m_expanding = !m_expanding;
    }
}

void GhostEncroacher::OnStateEnter() {
    // Clears the bias a dodge works with, whichever state comes next.
    m_pAnim->m_sprite.m_depthBias = 0.0f;
    const int32_t previous = m_stateMachine.GetPreviousState();
    switch (GetState()) {
        case kStateMaterialise:
            m_pAnim->Play("phaseIdle", -1, 1.0f);
            SetAttack(false);
            m_velocity = qzVec3();
            m_sound.Play(0, kSoundMaterialise);
            m_blinkTimer = 0.0f;
            break;
        case kStateDrift:
            m_pAnim->Play("idle", -1, 1.0f);
            m_turnTimer = 0.0f;
            m_driftHeight = GetPosition().y;
            // Seeds the heading that Drift turns from here on; otherwise the ghost would set off
            // along the heading of its last drift.
            DirectionToNearestPlayer(m_driftDirection);
            break;
        case kStateDodge:
            m_pAnim->Play("phaseIntro", 1, 1.0f, true);
            SetAttack(false);
            m_velocity = qzVec3();
            m_sound.Play(0, kSoundDodge);
            m_blinkTimer = 0.0f;
            RestartPhase(kPhaseCurve, kPhaseInTime);
            m_phasingIn = true;
            break;
        case kStateWait:
            m_pAnim->SetVisible(false);
            SetAttack(false);
            break;
        case kStateWaitForLeave: Enemy::OnStateEnter(); break;
        case kStateHold:
            m_pAnim->Play("idle", -1, 1.0f);
            SetAttack(false);
            // The glide, spin-up and orbit states do not set the mask again, so this carries over
            // into them.
            m_combat.SetDefenseMask(0);
            break;
        case kStateGlide:
            m_pAnim->Play("idle", -1, 1.0f);
            m_pAnim->SetVisible(true);
            m_motion = kMotionGlide;
            // The state ends with this tween, so a glide takes one second however far apart its
            // end points are.
            RestartPhase(kGlideCurve, kGlideTime);
            break;
        case kStateSpinUp: {
            m_pAnim->Play("idle", -1, 1.0f);
            m_blinkTimer = kOrbitBlinkStart;
            m_motion = kMotionOrbit;
            m_orbitRadius = kSpinRadius;
            m_orbitRamp = kOrbitRamp;
            m_orbitSpeed = kSpinSpeed;
            const qzVec3 d = GetPosition() - m_orbitCentre;
            // The distance to the centre picks the starting angle: 4 units give 0.5 s, and 1.5 x 8
            // x 0.5 = 6 rad. Ghosts at different distances start at different points of the
            // circle.
            m_orbitTime = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * kSpinDistanceShare;
            // A ghost that arrives with m_expanding set does not spin; it shakes the camera and is
            // removed.
            if (m_expanding) {
                if (m_env->m_camera) m_env->m_camera->AddShake(kSpinShake, kSpinShakeTime);
                m_flags |= kEntityFlag_Dead;
            }
            break;
        }
        case kStateOrbit:
            m_pAnim->Play("idle", -1, 1.0f);
            m_blinkTimer = kOrbitBlinkStart;
            // Dodge kept the orbit running, so its fields are left alone and the ghost goes on
            // from where it is.
            if (previous == kStateDodge) {
                m_stateMachine.m_timeInState = kOrbitFromDodge;
                SetAttack(true);
            } else {
                // The delay doubles as the starting time, which spaces ghosts along the circle:
                // delays 0.5 s apart lie 3.75 x 0.5 = 1.875 rad apart.
                m_orbitTime = m_delay;
                m_motion = kMotionOrbit;
                m_expanding = false;
                m_orbitRadius = kOrbitRadius;
                m_orbitRamp = kOrbitRamp;
                m_orbitSpeed = kOrbitSpeed;
                m_blinkTimer = 0.0f;
                m_pulseTimer = 0.0f;
                SetAttack(false);
            }
            break;
        case kStateVanish:
            m_pAnim->Play("phaseIdle", -1, 1.0f);
            m_blinkTimer = 0.0f;
            SetAttack(false);
            // Ends an orbit or glide, which would otherwise go on placing the ghost.
            m_motion = kMotionVelocity;
            break;
        case kStateDying:
            // The base's dying actions (death sound, loot) are not used.
            SetAttack(false);
            m_pAnim->Play("death", -1, 1.0f);
            // The killing hit may land while a blink has the sprite hidden.
            m_pAnim->SetVisible(true);
            m_velocity = qzVec3();
            m_sound.Play(0, kSoundDodge);
            if (IsHallOfChamps() && m_spawnPoint) m_spawnPoint->m_objectValues[1] = kDefeatedMarker;
            if (m_pPath) m_pPath->m_paused = true;
            m_motion = kMotionVelocity;
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void GhostEncroacher::Drift() {
    if (m_stationary) return;
    if (IsOnPath()) {
        FaceMotion();
        return;
    }
    qzVec3 d;
    DirectionToNearestPlayer(d);
    // The wanted heading always has a sideways part, and a vertical one only beyond 0.5: (-0.9,
    // 0.4) becomes (-1, 0), while (-0.8, 0.6) becomes (-1, 1).
    const float y = std::fabs(d.y) <= 0.5f ? 0.0f : (d.y < 0.0f ? -1.0f : 1.0f);
    const qzVec3 wanted(d.x >= 0.0f ? 1.0f : -1.0f, y, 0.0f);
    UpdateDriftDirection(m_driftDirection, m_turnTimer, wanted, m_frameDt, kTurnDelay, kDiagonalLimit);
    // The ramp starts over each time the drift is entered: one second in, it is 0.5 and the ghost
    // moves sideways at up to 1.2 units per second.
    const float ramp = std::min(m_stateMachine.GetStateTime() / kDriftRamp, 1.0f);
    m_velocity = qzVec3(m_driftDirection.x * kDriftX * ramp, m_driftDirection.y * kDriftY * ramp, 0.0f);
    if (m_velocity.x < 0.0f) FaceLeft();
    else if (m_velocity.x > 0.0f) FaceRight();
}

// Phases in over 0.4 s, stays out of reach until 2.33 s, then phases out over 0.3 s. The state
// ends when the phaseOutro sequence has played through, not on a timer.
void GhostEncroacher::Dodge() {
    const float t = m_stateMachine.GetStateTime();
    const int32_t previous = m_stateMachine.GetPreviousState();
    m_phaseTween.Advance(m_frameDt);
    const float v = m_phasingIn ? m_phaseTween.m_value : 1.0f - m_phaseTween.m_value;
    m_pAnim->m_sprite.m_depthBias = kPhaseDepth * v;
    m_pAnim->m_localOffset.z = kDepth + kPhaseOffset * v;
    if (IsOnPath()) {
        FaceMotion();
    } else if (previous == kStateOrbit) {
        // m_motion is still the orbit, so ApplyMotion keeps moving the ghost; pulsing here as well
        // lets the orbit state resume without a jump.
        PulseOrbit(m_frameDt);
    } else if (t < kDodgeBrake) {
        const float m = std::min(t / kDodgeBrake, 1.0f);
        m_velocity = m_dodgeVelocity - qzVec3(m, m, m);
    } else {
        m_velocity = qzVec3();
    }
    Blink(kFastBlink);
    if (m_pAnim->IsSequence("phaseIntro") && !m_pAnim->IsPlaying()) m_pAnim->Play("phaseIdle", -1, 1.0f);
    if (m_pAnim->IsSequence("phaseOutro") && !m_pAnim->IsPlaying()) {
        RequestState(previous == kStateOrbit ? kStateOrbit : kStateDrift);
        // Entering the drift restores neither visibility nor attack, so both are switched back on
        // here.
        m_pAnim->SetVisible(true);
        SetAttack(true);
        return;
    }
    // The phase-out starts once.
    if (t > kDodgeTime && m_phasingIn) {
        m_pAnim->Play("phaseOutro", 1, 1.0f, true);
        if (!m_sound.IsPlaying(kSoundMaterialise)) m_sound.Play(0, kSoundMaterialise);
        RestartPhase(kPhaseCurve, kPhaseOutTime);
        m_phasingIn = false;
    }
}

void GhostEncroacher::UpdateDying() {
    // Only the sprite shakes; the entity stays put, so the effects and gems appear at its true
    // position.
    m_pAnim->m_localOffset.x = qzRandomRange(-kShiver, kShiver);
    if (!(m_stateMachine.GetStateTime() > kDeathTime)) return;
    CountDefeatForKiller();
    const qzVec3 at = GetPosition();
    Debris::SpawnSparkleCross(m_env, at, 0.0f, 0.0f, nullptr, false);
    SpawnDeathEffect();
    if (m_dropsGems) SpawnGemsForValue(kGems, 0, m_env, at, 0.0f, qzVec3());
    m_flags |= kEntityFlag_Dead;
}

void GhostEncroacher::OnStateUpdate() {
    ApplyMotion();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateMaterialise:
            Blink(kFastBlink);
            if (t > kMaterialiseTime) m_pAnim->Play("phaseOutro", 1, 1.0f);
            if (m_pAnim->IsSequence("phaseOutro") && !m_pAnim->IsPlaying()) {
                m_pAnim->SetVisible(true);
                SetAttack(true);
                RequestState(kStateDrift);
            }
            break;
        case kStateDrift: Drift(); break;
        case kStateDodge: Dodge(); break;
        case kStateWait:
            if (GetNearestPlayer() && DistanceToNearestPlayer() <= m_range && !m_stationary) {
                SetTargetPlayer(nullptr);
                RequestState(m_waitForLeave ? kStateWaitForLeave : kStateMaterialise);
            }
            break;
        case kStateWaitForLeave:
            // The player was already within m_range once to get here, so the ghost appears only
            // after the player has moved away again.
            if (GetNearestPlayer() && DistanceToNearestPlayer() >= m_range) {
                SetTargetPlayer(nullptr);
                RequestState(kStateMaterialise);
            }
            break;
        case kStateHold:
            if (t > m_delay) RequestState(kStateGlide);
            break;
        case kStateGlide:
            if (m_phaseTween.IsDone()) RequestState(kStateSpinUp);
            break;
        case kStateSpinUp:
            FaceNearestPlayer(0.0f);
            Blink(kBlink);
            m_orbitSpeed += m_frameDt * kSpinSpeedGain;
            break;
        case kStateOrbit:
            if (t < kOrbitAwake) {
                Blink(kOrbitBlink);
                FaceNearestPlayer(0.0f);
            } else {
                PulseOrbit(m_frameDt);
                m_pAnim->SetVisible(true);
                SetAttack(true);
                FaceNearestPlayer(0.0f);
            }
            break;
        case kStateVanish:
            Blink(kBlink);
            // Unlike UpdateDying, this removes the ghost without counting a defeat or dropping
            // gems.
            if (t > kVanishTime) m_flags |= kEntityFlag_Dead;
            break;
        case kStateDying: UpdateDying(); break;
        default: Enemy::OnStateUpdate(); break;
    }
    m_previousPosition = GetPosition();
}

// The state test comes first, so even a killing hit passes through a materialising or dodging
// ghost. Any other hit without the kill flag is repelled and costs no health.
uint32_t GhostEncroacher::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    if (state == kStateMaterialise || state == kStateDodge) return 0;
    if (hit.desc.flags & kKillFlag) return kHitDamage;
    if (hit.desc.flags & kContactTestFlag) {
        // The hit is const here while OnRepelled takes a mutable one, hence the copy.
        HitInfo copy = hit;
        OnRepelled(copy);
    }
    return kRepelled;
}

void GhostEncroacher::OnRepelled(HitInfo& hit) {
    const uint32_t draw = qzRandomInt();
    // The lowest bit of the draw makes the factor 3 or 4. The push grows with the distance to the
    // hit's origin: an origin 2 units to the right gives an x velocity of -6 or -8.
    const float k = 3.0f + float(draw & 1u);
    m_dodgeVelocity = (GetPosition() - hit.origin) * k;
    FaceTowardX(hit.origin.x);
    RequestState(kStateDodge);
}

void GhostEncroacher::OnKilled(HitInfo& hit) {
    // A negative index names no player, so the earlier attacker is kept.
    if (hit.playerIndex >= 0) m_lastAttacker = hit.playerIndex;
    RequestState(kStateDying);
}
