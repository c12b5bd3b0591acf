/*
 * Flies a small dragon that patrols or crosses the view, or cycles through hover, swoop down,
 * swoop forward and swoop up. OnStateUpdate first applies m_velocity and m_accel, then the state
 * sets them for the next frame; a patrol loop instead places the whelp directly. Shots come in two
 * ways: the patrolling state goes through a separate fire state, while the swoop and hover states
 * run UpdateShot alongside their movement and swap the sequence for its shooting form. Both ask
 * ShouldFire, which owns the reload timer.
 */
#include "enemies/DragonWhelp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "enemies/EnemyAttackKinds.h"
#include "enemies/EnemyTiles.h"
#include "enemies/FlamingRock.h"
#include "enemies/HalfStepMotion.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

int32_t DragonWhelp::s_swoopCount = 0;

namespace {
constexpr float kDragonWhelpDepth = -0.5f;
constexpr float kFireTypeReload = 0.6f;
constexpr float kSwoopNearRange = 6.4f;
constexpr float kSwoopRange = 17.6f;
constexpr float kFacingRange = 2.4f;
constexpr float kPredictWindow = 0.75f;
constexpr float kFireSlowTime = 0.3f;
constexpr float kSwoopAimDrop = 2.4f;
constexpr float kSwoopAimSide = 30.0f;
constexpr float kSwoopAimRise = 4.0f;
constexpr float kApproachShare = 0.85f;
constexpr float kSwoopEndY = 1.5f;
constexpr float kForwardLift = 2.0f;
constexpr float kForwardTime = 1.25f, kForwardTimeAway = 0.3f;
constexpr float kClimbShare = 0.707f, kClimbSpeed = 11.312f, kClimbTime = 0.5f;
constexpr float kAboveViewMargin = -3.2f;
constexpr float kHoverClimb = 3.0f, kHoverSide = 4.0f, kHoverBrake = -10.0f, kHoverWithinY = 9.6f;
constexpr float kHoverLate = 0.75f;
constexpr float kFireNearScale = 1.5f;

// A sequence and the form it takes while a shot runs.
struct ShotPair {
    const char* plain;
    const char* shooting;
};
// The first match wins, and "flyShoot" stands here twice, so the way back from it finds "fly"
// first and EndShotAnim must choose the right fly form itself.
constexpr ShotPair kShotPairs[] = {{"fly", "flyShoot"},
                                   {"flyEx", "flyShoot"},
                                   {"swoopDown", "swoopDownShoot"},
                                   {"swoopForward", "swoopForwardShoot"},
                                   {"swoopUp", "swoopUpShoot"}};

const char* FlyName() { return IsJapaneseText() ? "flyEx" : "fly"; }

// Another sequence at the frame index reached, from the start of that frame.
void SwapKeepingFrame(qzAnimComponent* anim, const char* name) {
    // The index has to be read before Play, which starts the new sequence over. Keeping it lets
    // the wings beat on without a jump.
    const uint32_t frame = anim->GetFrameIndex();
    anim->Play(name, -1, 1.0f, true);
    anim->SetFrame(frame);
    anim->m_frameTime = 0.0f;
}
}  // namespace

// Settings are applied in layers: member defaults, then what TYPE and BEHAVIOR imply, then the
// single spawn properties. The later ones win, so SWOOP sets a range of 17.6 that SWOOP_RANGE can
// still replace, and FIRE_TIME replaces the 0.6 s reload of the fire type.
DragonWhelp::DragonWhelp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("DragonWhelp", env, spawnPoint, position, scale) {
    if (spawnPoint) SetCullModeFromSpawn();
    m_stateMachine.RequestState(kStateNormal);
    const char* type = spawnPoint ? spawnPoint->GetProperty("TYPE") : nullptr;
    if (type && std::strcmp(type, "ICE") == 0) m_whelpType = kTypeIce;
    else if (type && std::strcmp(type, "FIRE") == 0) m_whelpType = kTypeFire;
    else if (type && std::strcmp(type, "ELECTRIC") == 0) m_whelpType = kTypeElectric;
    if (spawnPoint && SessionManager::Exists() && SessionManager::Get()->m_multiplayer &&
        spawnPoint->GetProperty("COOP_KILL")) {
        m_flags |= kEntityFlag_Dead;
    }

    m_palette = kPalettes[kTypeGreen];
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(m_whelpType == kTypeIce ? kIceBank : kBank);
    if (m_whelpType == kTypeIce) m_palette = kPalettes[kTypeIce];
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDragonWhelpDepth);
    AddComponent(m_pAnim, true);

    m_combat.Init(env, m_pAnim, 2.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    CreateCharacter();
    if (scale.x < 0.0f) FaceLeft();

    // Any other text leaves the whelp flying straight. SWOOP also keeps the straight behavior but
    // begins in the hover state.
    if (const char* behavior = spawnPoint ? spawnPoint->GetProperty("BEHAVIOR") : nullptr) {
        if (std::strcmp(behavior, "PATROL") == 0) {
            m_behavior = kBehaviorPatrol;
        } else if (std::strcmp(behavior, "SWOOP") == 0) {
            m_nearRange = kSwoopNearRange;
            m_behavior = kBehaviorStraight;
            m_swoopRange = kSwoopRange;
            m_stateMachine.RequestState(kStateHover);
        }
    }
    if (m_whelpType == kTypeFire) {
        m_fireTime = m_fireTimer = kFireTypeReload;
        m_palette = kPalettes[kTypeFire];
    } else if (m_whelpType == kTypeElectric) {
        m_palette = kPalettes[kTypeElectric];
    }
    qzVec3 at = position;
    // A whelp flying right starts half a view width left of the camera target instead of at its
    // spawn x: with the target at 100 and a width of 40, at 80. The facing must be settled before
    // this test. Its height stays that of the spawn point.
    if (m_behavior == kBehaviorStraight && !IsFacingLeft() && env && env->m_camera) {
        at.x = env->m_camera->GetTarget().x - env->m_camera->GetViewWidth() * 0.5f;
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }

    if (spawnPoint) {
        // A missing key leaves the field as it was, but text that is no number turns it into 0,
        // since atof returns 0 for it.
        auto number = [spawnPoint](const char* key, float& field, float factor) {
            if (const char* text = spawnPoint->GetProperty(key)) field = float(std::atof(text)) * factor;
        };
        number("PATROL_X", m_patrolX, kTileSize);
        number("PATROL_Y", m_patrolY, kTileSize);
        number("TIME", m_patrolTime, 1.0f);
        // The loop time divides the patrol phase; a negative one runs the loop the other way round.
        if (m_patrolTime == 0.0f || !std::isfinite(m_patrolTime)) {
            // The default is 5, so this branch is reached only when TIME was given, and the text
            // printed here is never null.
            LogLevelNode(spawnPoint, "dragon whelp: TIME \"%s\" gives no loop; it keeps %g s",
                         spawnPoint->GetProperty("TIME"), double(kDefaultPatrolTime));
            m_patrolTime = kDefaultPatrolTime;
        }
        number("TIME_OFFSET", m_timeOffset, 1.0f);
        number("VEL", m_speed, 1.0f);
        number("FIRE_PREDICT", m_firePredict, kTileSize);
        number("SWOOP_RANGE", m_swoopRange, kTileSize);
        // Setting the timer too makes the first shot wait a full reload. In timed mode a value of
        // 0 turns firing off.
        if (const char* text = spawnPoint->GetProperty("FIRE_TIME")) m_fireTime = m_fireTimer = float(std::atof(text));
        // These switches look at presence alone; FIRE_PAUSE, whatever its text, makes the whelp
        // fire without pausing.
        if (spawnPoint->GetProperty("FIRE_PAUSE")) m_pauseToFire = false;
        if (spawnPoint->GetProperty("FIRE_INRANGE")) m_fireInRange = true;
        if (spawnPoint->GetProperty("FACING")) m_fixedFacing = true;
    }

    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    SetPosition(at);
    m_home = at;
    AddComponent(&m_whelpSound, false);
}

// Both components are members and are destroyed before the Enemy part, so they are taken out of
// the entity's list while they still exist.
DragonWhelp::~DragonWhelp() {
    RemoveComponent(&m_whelpSound);
    RemoveComponent(&m_silhouette);
}

// Shifts the stored world positions. Without this, the next patrol step would put the whelp back
// on a loop around its old home. m_approach is a distance and needs no shift.
void DragonWhelp::Translate(const qzVec3& offset) {
    m_swoopTarget = m_swoopTarget + offset;
    m_home = m_home + offset;
}

void DragonWhelp::PlayFly() { m_pAnim->Play(FlyName(), -1, 1.0f, true); }

bool DragonWhelp::IsAboveView() const {
    const qzGameCamera* camera = m_env->m_camera;
    return camera && camera->IsAboveView(GetPosition(), kAboveViewMargin, 1.0f);
}

void DragonWhelp::FireRock() {
    // The muzzle point belongs to the sequence being shown, so callers swap to the shooting form
    // before they call this.
    const qzVec3 at = GetPosition() + m_pAnim->GetPropertyPoint("fire_pos") + m_pAnim->m_localOffset;
    auto* rock = new FlamingRock(m_env, at, qzVec3(ApplyFacing(m_rockSpeed), -m_rockSpeed, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), rock);
}

// In patrol, places the whelp on an ellipse around m_home; factor scales how fast the phase
// advances, and 0 holds it still. The default size of 16 by 1.6 gives radii of 8 and 0.8: phase 0
// lies 8 to the right of home, and with a 5 s loop phase 1.25 lies 0.8 above it. Otherwise factor
// scales the straight flight speed.
void DragonWhelp::PatrolMove(float factor) {
    if (m_behavior == kBehaviorPatrol) {
        const float theta = 2.0f * kPi * (m_timeOffset + m_phase) / m_patrolTime;
        const qzVec3 target = m_home + qzVec3(m_patrolX * 0.5f * std::cos(theta), m_patrolY * 0.5f * std::sin(theta), 0.0f);
        // A loop wider than it is high faces along its motion, so the step must be measured before
        // SetPosition moves the whelp. m_fixedFacing matters only for the other loops.
        if (m_patrolX > m_patrolY) {
            const float dx = target.x - GetPosition().x;
            if (dx != 0.0f) FaceDirection(dx);
        } else if (!m_fixedFacing) {
            FaceNearestPlayer(0.0f);
        }
        SetPosition(target);
        m_phase += m_frameDt * factor;
        return;
    }
    m_velocity.x = ApplyFacing(m_speed * factor);
}

// Advances the reload timer as a side effect, so it should be called at most once a frame. A true
// result has already started the next reload.
bool DragonWhelp::ShouldFire() {
    if (!m_fireInRange) {
        // No positive reload (none, negative or no number): it never fires on the timer.
        if (!(m_fireTimer > 0.0f)) return false;
        m_fireTimer -= m_frameDt;
        if (m_fireTimer > 0.0f) return false;
        m_fireTimer = m_fireTime;
        return true;
    }
    if (m_fireTimer > 0.0f) {
        m_fireTimer -= m_frameDt;
        return false;
    }
    qzVec3 p;
    NearestPlayerPosition(p);
    const qzVec3 at = GetPosition();
    const float f = IsFacingLeft() ? -1.0f : 1.0f;
    const float s = m_rockSpeed;
    const float dy = at.y - p.y;
    if (dy <= 0.0f) return false;
    // The rock falls as fast as it flies sideways, so it reaches the player's height after dy / s.
    // The best match is a rock that comes down m_firePredict short of the player. Facing right
    // from (0, 10) at a player at (13.2, 0) with speed 5, the terms are -2 and 2, giving 0, and it
    // fires. The window of 0.75 allows 3.75 units to either side.
    const float k = std::fabs((f * m_firePredict + at.x - p.x) / (f * s) + dy / s);
    if (!(k < kPredictWindow)) return false;
    m_fireTimer = m_fireTime;
    return true;
}

void DragonWhelp::UpdateShot() {
    if (m_shooting) {
        m_shotTimer += m_frameDt;
        if (m_shotTimer > kShotTime) {
            m_shooting = false;
            EndShotAnim();
        }
        return;
    }
    // With the player behind and farther than 2.4 away, ShouldFire is not reached and the reload
    // stands still.
    if (!IsFacingNearestPlayer() && !IsNearestPlayerInRangeX(kFacingRange, false)) return;
    // ShouldFire comes first so the reload keeps running while the whelp is below the player. A
    // shot that falls due there is dropped, and the next one waits a full reload.
    if (ShouldFire() && !IsBelowNearestPlayer(0.0f)) {
        m_shotTimer = 0.0f;
        m_shooting = true;
        StartShotAnim();
    }
}

// Also called on entering a state, after its plain sequence has started, to put a shot in progress
// back into its shooting form. Once UpdateShot has advanced the timer, such a call swaps the
// sequence without sending another rock.
void DragonWhelp::StartShotAnim() {
    if (!m_shooting) return;
    for (const ShotPair& pair : kShotPairs) {
        if (m_pAnim->IsSequence(pair.plain)) {
            SwapKeepingFrame(m_pAnim, pair.shooting);
            break;
        }
    }
    if (m_shotTimer == 0.0f) FireRock();
}

void DragonWhelp::EndShotAnim() {
    if (m_shooting) return;
    for (const ShotPair& pair : kShotPairs) {
        if (m_pAnim->IsSequence(pair.shooting)) {
            // "flyShoot" goes back to the fly form of the text language.
            SwapKeepingFrame(m_pAnim, std::strcmp(pair.plain, "fly") == 0 || std::strcmp(pair.plain, "flyEx") == 0
                                          ? FlyName()
                                          : pair.plain);
            return;
        }
    }
}

void DragonWhelp::AimSwoop() {
    FaceNearestPlayer(0.0f);
    NearestPlayerPosition(m_swoopTarget);
    const bool fire = m_whelpType == kTypeFire;
    switch (s_swoopCount % 4) {
        case 0: case 2: m_swoopTarget.y -= kSwoopAimDrop; break;
        case 1:
            if (fire) m_swoopTarget.y += kSwoopAimRise;
            else m_swoopTarget.x += ApplyFacing(kSwoopAimSide);
            break;
        default: m_swoopTarget.y += fire ? kSwoopAimRise : -kSwoopAimDrop; break;
    }
    ++s_swoopCount;
    // This must follow the shifts above, since it measures the distance to the final aim.
    // OnStateUpdate uses it to bend the dive.
    m_approach = kApproachShare * std::fabs(m_swoopTarget.x - GetPosition().x);
}

void DragonWhelp::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal: {
            const uint32_t frame = m_pAnim->GetFrameIndex();
            PlayFly();
            if (m_stateMachine.GetPreviousState() == kStateFire) {
                m_pAnim->SetFrame(frame);
                m_pAnim->m_frameTime = 0.0f;
            }
            break;
        }
        case kStateFire: m_fired = false; break;
        case kStateSwoopDown:
            FaceNearestPlayer(0.0f);
            m_pAnim->Play("swoopDown", -1, 1.0f, true);
            StartShotAnim();
            m_whelpSound.Play(0, kSound);
            AimSwoop();
            m_velocity = qzVec3();
            // The swoop states set only the velocity, so a brake left over from hovering would
            // keep pulling through the whole swoop.
            m_accel = qzVec3();
            break;
        case kStateSwoopForward:
            m_pAnim->Play("swoopForward", -1, 1.0f, true);
            StartShotAnim();
            break;
        case kStateSwoopUp:
            m_pAnim->Play("swoopUp", -1, 1.0f, true);
            StartShotAnim();
            m_whelpSound.Play(0, kSound);
            break;
        case kStateHover:
            PlayFly();
            StartShotAnim();
            m_velocity.x = 0.0f;
            m_velocity.y = kHoverClimb;
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

// There are three ways to fire. Without a pause, the whelp flies on and fires at once. With a
// pause in timed mode, it slows down, fires at the standstill and speeds up again. With a pause in
// range mode, it stops dead and fires at once.
void DragonWhelp::UpdateFire() {
    const float t = m_stateMachine.GetStateTime();
    float hold = kFireHold;
    bool fireNow = true;
    if (!m_pauseToFire) {
        PatrolMove(1.0f);
    } else if (!m_fireInRange) {
        hold = kTimedFireHold;
        // Single precision, so the frame at 0.3 s gives a factor of exactly 0.
        const float c = float(std::cos(double(kPi) * double(t) / double(kFireSlowTime)));
        // Falls from 1 at 0 s through 0.5 at 0.15 s to 0 at 0.3 s, and is back at 1 when the 0.6 s
        // hold runs out, so the patrol goes on without a jerk.
        const float factor = (c + 1.0f) * 0.5f;
        PatrolMove(factor);
        fireNow = factor <= 0.0f;
    } else {
        m_velocity = qzVec3();
        m_accel = qzVec3();
    }
    if (fireNow && !m_fired) {
        m_fired = true;
        if (m_stateMachine.GetPreviousState() == kStateNormal) SwapKeepingFrame(m_pAnim, "flyShoot");
        FireRock();
    }
    if (t > hold) RequestState(kStateNormal);
}

void DragonWhelp::UpdateHover() {
    const float t = m_stateMachine.GetStateTime();
    if (!m_fixedFacing) FaceNearestPlayer(0.0f);
    UpdateShot();
    const float nearRange = m_whelpType == kTypeFire ? m_nearRange * kFireNearScale : m_nearRange;
    const bool near = IsNearestPlayerInRangeX(nearRange, false);
    const bool inSwoop = IsNearestPlayerInRangeX(m_swoopRange, false);
    // Keeps the player between the two ranges: it backs off when too near and closes in when too
    // far. In between, the last sideways speed stays. If both tests hold, closing in wins.
    if (near) m_velocity.x = -ApplyFacing(kHoverSide);
    if (!inSwoop) m_velocity.x = ApplyFacing(kHoverSide);
    const bool withinY = IsNearestPlayerWithinY(kHoverWithinY);
    const bool above = IsAboveView();
    const bool late = t > kHoverLate;
    if (!late && !above) return;
    // Less than 9.6 above or below the player, it goes on climbing and does not dive yet, because
    // this return skips the request at the end.
    if (withinY && !above) {
        if (m_velocity.y < 0.0f) m_velocity.y = kHoverClimb;
        return;
    }
    // From a climb of 3, the brake takes 0.3 s to bring it to rest, where the clamp below holds
    // it.
    m_accel.y = above ? 0.0f : kHoverBrake;
    if (m_velocity.y <= 0.0f) {
        m_velocity.y = 0.0f;
        m_accel.y = 0.0f;
    }
    // This has to come after the clamp, which would otherwise stop the descent back into view.
    if (above) m_velocity.y = -kHoverClimb;
    if (inSwoop && !near && late) RequestState(kStateSwoopDown);
}

void DragonWhelp::OnStateUpdate() {
    StepHalfSteps(this, m_velocity, m_accel, m_frameDt);
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateNormal: {
            qzVec3 p;
            NearestPlayerPosition(p);
            // A range of 0 turns swoops off. A dive takes precedence over a shot, and in that case
            // the reload does not advance. None of the swoop states asks for the normal state
            // again, so a patrol that dives once goes on swooping.
            if (m_swoopRange != 0.0f && IsNearestPlayerInRangeX(m_swoopRange, false) && GetPosition().y > p.y) {
                RequestState(kStateSwoopDown);
            } else if (ShouldFire()) {
                RequestState(kStateFire);
            }
            PatrolMove(1.0f);
            break;
        }
        case kStateFire: UpdateFire(); break;
        case kStateSwoopDown: {
            UpdateShot();
            const qzVec3 at = GetPosition();
            // Steers at a point that slides towards the target as m_approach shrinks, so the dive
            // starts steep and flattens out. With the whelp at x 0 and the target at 20,
            // m_approach starts at 17 and the point at 3; half a second later they are 9 and 11.
            const float aimX = m_swoopTarget.x - ApplyFacing(m_approach);
            const float angle = std::atan2(m_swoopTarget.y - at.y, aimX - at.x);
            m_velocity = qzVec3(kSwoopSpeed * std::cos(angle), kSwoopSpeed * std::sin(angle), 0.0f);
            m_approach = std::fmax(m_approach - kSwoopSpeed * m_frameDt, 0.0f);
            if (std::fabs(at.y - m_swoopTarget.y) <= kSwoopEndY) {
                m_approach = 0.0f;
                RequestState(kStateSwoopForward);
            }
            break;
        }
        case kStateSwoopForward:
            UpdateShot();
            m_velocity = qzVec3(ApplyFacing(kSwoopSpeed), kForwardLift, 0.0f);
            // Having passed the player, it may climb after 0.3 s; with the player still ahead, it
            // flies on for up to 1.25 s, about 20 units.
            if (t > (IsFacingNearestPlayer() ? kForwardTime : kForwardTimeAway)) RequestState(kStateSwoopUp);
            break;
        case kStateSwoopUp:
            UpdateShot();
            // Both parts come to 11.312, a 45 degree climb at the swoop speed of 16.
            m_velocity = qzVec3(kClimbShare * ApplyFacing(kSwoopSpeed), kClimbSpeed, 0.0f);
            if (t > kClimbTime || IsAboveView()) RequestState(kStateHover);
            break;
        case kStateHover: UpdateHover(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}

// The electric type answers 0 to all hits without asking Enemy. For the others, the type and
// attack kind adjust the bits Enemy returns, and the order counts: an upward of these steps can be
// undone by a later one. An ice whelp with 0x1 from Enemy answers fire with 0x6, or 0x8006 while
// swooping forward or up.
uint32_t DragonWhelp::GetHitResponse(const HitInfo& hit) {
    if (m_whelpType == kTypeElectric) return 0;
    uint32_t r = Enemy::GetHitResponse(hit);
    const int32_t kind = hit.desc.attackKind;
    if (m_whelpType == kTypeIce && kind == kAttackKindFire) r = (r & ~0x1u) | 0x6u;
    if (kind == kAttackKindBreaker) r |= 0x40000u;
    // Takes back the bit set just above: for a breaker hit with a negative y direction, 0x1
    // becomes 0x40001 and then 0x4A.
    if (m_whelpType == kTypeIce && kind == kAttackKindBreaker && hit.desc.direction.y < 0.0f) {
        r = (r & ~0x40001u) | 0x4Au;
    }
    if (kind == kAttackKindFire && (GetState() == kStateSwoopForward || GetState() == kStateSwoopUp)) r |= 0x8000u;
    return r;
}
