/*
 * Drives a shelled mount that runs, charges, spins, flies as a shell and plays scripted entrances
 * and exits, with or without a rider. Orders arrive through Command, which mostly asks the state
 * machine for a state; OnStateEnter and OnStateUpdate then route it to ground, shell or scripted
 * handlers. Entry sets up clips, gravity and tweens, update spends them, and exit undoes settings
 * the next state must not inherit. m_slideTween is shared by recoil, spin, dash and hover, so
 * check who used it last before reading it. Hits are answered with a recoil or a new state.
 */
#include "bosses/BlackOstrelTurtle.h"

#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "combat/AnimEffect.h"
#include "combat/HitSpark.h"
#include "combat/Projectile.h"
#include "objects/BreakBlock.h"
#include "objects/SlideSpark.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

namespace {
constexpr float kTurtleDepth = 2.1f;
constexpr uint32_t kTurtleBodyCategory = 16, kTurtleBodyMask = 1;
constexpr uint32_t kTurtleDefenceTeam = 2, kTurtleAttackTeam = 5;
constexpr uint32_t kTurtleEnemyFlags = 0xC0;
constexpr int32_t kTurtleHurtPalette = 60;
constexpr uint32_t kTurtleCurveSineIn = qzTween::kSine * 4 + qzTween::kIn;     // 16
constexpr uint32_t kTurtleCurveSineOut = qzTween::kSine * 4 + qzTween::kOut;   // 17
constexpr uint32_t kTurtleCurveCircOut = qzTween::kCirc * 4 + qzTween::kOut;   // 21
constexpr float kRecoilSpeed = 9.5f;
constexpr float kRecoilShellTime = 0.566667f, kRecoilGroundTime = 0.133333f;
constexpr float kDeflectNear = 4.8f, kDeflectFar = 6.4f, kDeflectHeight = 1.6f;
constexpr float kTurnAwayX = 16.4f, kChargeX = 8.0f, kChargeCooldown = 5.0f;
constexpr float kMountedTurnGap = 0.2f, kMountedFacingX = 4.8f;
constexpr float kReverseGap = 1.2f, kReverseAhead = 5.2f, kReverseBehind = 17.6f, kReverseCooldown = 1.0f;
constexpr float kBoostCameraX = 12.8f;
constexpr float kStandTime = 2.7f, kWindUpTime = 0.8f, kChargeSpeed = 14.0f;
constexpr float kWallHitTime = 1.75f, kWallHitMountedTime = 1.033333f;
constexpr float kDigX = 6.4f, kDigY = 3.2f;
constexpr float kJumpedOnTime = 2.0f;
// kSpinSlowFrom plus kSpinTween is 9, the same as kSpinTime, so the slide comes to rest just as
// the clip stops turning; facing the player follows at 9.1 and the run at 9.7.
constexpr float kSpinTime = 9.0f, kSpinFace = 9.1f, kSpinEnd = 9.7f, kSpinSlowFrom = 6.0f, kSpinHideEnd = 0.6f;
constexpr float kSpinSpeed = 16.0f, kSpinTween = 3.0f;
constexpr float kHoverDrift = 12.0f, kHoverSpeed = 19.0f, kHoverAccel = 40.0f, kHoverEdge = 10.88f;
// The bob is a speed, not a height: a peak of 4.26 at 2 radians a second carries the shell through
// 4.26 units from lowest to highest, once about every 3.14 seconds.
constexpr float kBobRate = 2.0f, kBobSize = 3.0f * 1.42f;
constexpr float kDashTime = 1.1f, kDashSpeed = 35.0f, kDashTween = 1.0f, kDashSlowFrom = 4.5f;
constexpr float kFloatTime = 2.5f, kGlideStruck = 1.2f, kDropRise = 9.0f;
constexpr float kEntrySpeed = 16.0f, kEntryTween = 0.633333f, kHomeReach = 1.6f;
constexpr float kRunOutTween = 0.4f, kRightMargin = -3.36f;
const qzVec3 kShotOffset(3.5f, -1.2f, 0.0f);

// Damage, knockback, direction, hit type, attack kind, stun, re-hit, flags.
const HitDesc kFireballHit{1.0f, 32.0f, qzVec3(1.0f, 0.0f, 0.0f), 2, 2, 0.0f, 0.25f, 0x1002, nullptr, 0.0f};
const HitDesc kDeflectHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 3, 5, 0.0f, 1.25f, 0x1000, nullptr, 0.0f};
const HitDesc kDigHit{2.0f, 50.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 1.0f, 0x1000, nullptr, 0.0f};
const HitDesc kShellSlamHit{2.0f, 40.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 1.0f, 0x1002, nullptr, 0.0f};
}  // namespace

// The order matters: the body is sized from the clip already playing, and m_animBase is read
// before any wobble is added to the offset. The turtle starts in kStateWait, whose update asks for
// no other state, so it holds there until an order comes.
BlackOstrelTurtle::BlackOstrelTurtle(tqEnv* env, const qzVec3& position, const qzVec3& facing, BlackOstrelBoss* owner)
    : Enemy("BlackOstrelTurtle", env, nullptr, position) {
    for (qzTween* tween : {&m_entryTween, &m_slideTween, &m_riseTween}) {
        tween->Init(qzTween::kLinear, 1.0f);
        tween->m_change = 1.0f;
        // m_t at 1 marks a tween as finished, so Rise returns at once and HoverDrive steers
        // instead of sliding until RestartTween is called.
        tween->m_t = 1.0f;
    }
    qzEntityRef::Set(&m_owner, owner);
    const bool hub = qzWorldManager::s_currentState == GAMESTATE_TOWER_HUB;
    AddWorldAnim(hub ? kHubBank : kBank, kTurtleDepth);
    m_pAnim->Play("idle", -1, 1.0f);
    m_animBase = m_pAnim->m_localOffset;
    if (facing.x < 0.0f) FaceLeft();

    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 2.0f, 0);
    body->SetFilter(kTurtleBodyCategory, kTurtleBodyMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);

    m_combat.Init(env, m_pAnim, 1.0f, kTurtleDefenceTeam, kTurtleAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.m_pHitSource = this;
    m_combat.SyncAttackToOwner();
    AddComponent(&m_combat, false);
    m_palette = kTurtleHurtPalette;
    m_enemyFlags |= kTurtleEnemyFlags;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    CreateCharacter();
    m_stateMachine.RequestState(kStateWait);
}

BlackOstrelTurtle::~BlackOstrelTurtle() {
    // The time scale belongs to the stage and not to this object, so a turtle destroyed in the
    // middle of a slowed leap must put it back.
    RestoreTimeScale();
    RemoveComponent(&m_silhouette);
}

BlackOstrelBoss* BlackOstrelTurtle::GetOwner() const { return static_cast<BlackOstrelBoss*>(m_owner.Get()); }

// Null while there is no body or it is not a character body. MoveAt, SetGravity and the velocity
// setters use the result directly, so they need the body the constructor makes.
qzPhysicsCharacter* BlackOstrelTurtle::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

bool BlackOstrelTurtle::Plays(const char* sequence) const { return m_pAnim->IsSequence(sequence) && m_pAnim->IsPlaying(); }

// Not the opposite of Plays: while a different clip is up, both are false, so a chain of Ended
// tests moves forward one clip at a time.
bool BlackOstrelTurtle::Ended(const char* sequence) const { return m_pAnim->IsSequence(sequence) && !m_pAnim->IsPlaying(); }

// Adds to m_extraVelocity and leaves m_velocity alone, so running speed does not overwrite a fall
// or a knock; two calls before it is consumed add up.
void BlackOstrelTurtle::MoveAt(float speed) { Body()->m_extraVelocity.x += speed; }

void BlackOstrelTurtle::SetGravity(float g) { Body()->SetAcceleration(qzVec3(0.0f, g, 0.0f)); }

void BlackOstrelTurtle::SetVelocityX(float vx) { Body()->m_velocity.x = vx; }

void BlackOstrelTurtle::SetVelocityY(float vy) { Body()->m_velocity.y = vy; }

void BlackOstrelTurtle::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

qzVec3 BlackOstrelTurtle::CameraCentre() const {
    return m_env->m_camera ? m_env->m_camera->GetTarget() : qzVec3();
}

// Clears m_value as well as the clock, because it can be read before the first Advance: kStateSpin
// does so for six seconds and must see 0, or it would start out already slowed.
void BlackOstrelTurtle::RestartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.Init(curve, duration);
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.m_t = 0.0f;
    tween.m_value = 0.0f;
    tween.m_previous = 0.0f;
}

// ---- Orders and queries ----

void BlackOstrelTurtle::Command(int32_t order) {
    // The state is read once, before any request, so the branches judge the state the order
    // arrived in. Orders 4, 11 and 14 touch the clip and not the state, 13 and 18 set fields that
    // other methods read, and 16 or an unknown number does nothing.
    const int32_t state = GetState();
    switch (order) {
        case 0: RequestState(state == kStateRise ? kStateFlyingShell : kStateRun); break;
        case 1: RequestState(kStateHeld); break;
        case 2: RequestState(kStateRunOut); break;
        case 3: RequestState(kStateThrownOff); break;
        case 4:
            if (!IsShellState(state)) m_pAnim->Play("jumpedOn", 1, 1.0f, true);
            break;
        case 5:
            if (state == kStateRun) {
                if (Plays("getHit")) m_pAnim->Play("scuttle", -1, 2.0f);
                m_boostTime = kBoostTime;
                const qzVec3 centre = CameraCentre();
                const float x = GetEnemyPosition().x;
                // At 12.8 or more from the camera centre the boosted run heads back inwards;
                // nearer than that it goes away from the nearest player. With the turtle at 5 and
                // the player at 2, m_runDirection becomes 1.
                if (std::fabs(x - centre.x) >= kBoostCameraX) {
                    FaceTowardX(centre.x);
                    m_runDirection = FacingSign();
                } else {
                    qzVec3 player;
                    NearestPlayerPosition(player);
                    m_runDirection = x > player.x ? 1.0f : -1.0f;
                }
            } else if (state == kStateFlyingShell || state == kStateGlide ||
                       (state == kStateFloat && m_stateMachine.GetPreviousState() == kStateSlam)) {
                m_struck = true;
                m_hoverDirection = -FacingSign();
                m_boostTime = 0.0f;
                RestartTween(m_slideTween, kTurtleCurveSineIn, kRecoilShellTime);
            }
            break;
        case 6: RequestState(kStateWindUp); break;
        case 7: RequestState(kStateCharge); break;
        case 8: RequestState(IsShellState(state) ? kStateFloat : kStateStand); break;
        case 9: RequestState(IsShellState(state) ? kStateFlyingShell : kStateRun); break;
        case 10: RequestState(kStateDigCharge); break;
        case 11: m_pAnim->Play("shellHide", 4, 1.0f, true); break;
        case 12: RequestState(kStateSpin); break;
        case 13: {
            const float d = -FacingSign();
            if (state == kStateRun) m_runDirection = d;
            else m_pendingRunDirection = d;
            break;
        }
        case 14:
            m_pAnim->Play("laugh", -1, 1.0f);
            m_sound.Play(0, kSoundLaugh);
            break;
        case 15: RequestState(kStateRise); break;
        case 16: break;
        case 17: RequestState(kStateFlyingShell); break;
        case 18:
            m_braking = true;
            m_brakeTime = 0.0f;
            break;
        default: break;
    }
}

// Orders 8 and 9, the hit code and OnStateExit choose between air and ground behaviour by this.
// For kStateShellDash the answer changes within the state, when its closing idle clip starts;
// kStateSlam is not counted.
bool BlackOstrelTurtle::IsShellState(int32_t state) const {
    switch (state) {
        case kStateFlyingShell:
        case kStateShellStruck:
        case kStateFloat:
        case kStateGlide:
        case kStateDrop:
        case kStateRise: return true;
        case kStateShellDash: return !m_pAnim->IsSequence("idle");
        default: return false;
    }
}

bool BlackOstrelTurtle::IsAvailable() const {
    switch (GetState()) {
        case kStateFireball:
        case kStateWallHit:
        case kStateDigCharge:
        case kStateSpin:
        case kStateShellDash:
        case kStateShellStruck: return false;
        case kStateFlyingShell: return m_riseTween.m_t >= 1.0f;
        default: return true;
    }
}

float BlackOstrelTurtle::GetRunTime() const {
    const int32_t state = GetState();
    return state == kStateRun || state == kStateFlyingShell ? m_stateMachine.GetStateTime() : -1.0f;
}

qzVec3 BlackOstrelTurtle::GetStandingPoint() const {
    // Includes m_localOffset, so the point follows the wobble of the drawn sprite and not just the
    // body.
    qzVec3 at = m_pBody ? m_pBody->GetPosition() : GetPosition();
    return at + m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint("standingPoint");
}

// Fills the glide fields before asking for the state, because the entry to kStateGlide starts a
// clip and sets none of them. Of the target, the glide uses x alone; the height is left to
// HoverDrive's bob.
void BlackOstrelTurtle::GlideTo(const qzVec3& target, float speed) {
    m_glideStart = GetPosition();
    m_glideTarget = target;
    m_glideArrived = false;
    m_glideArrivedTime = 0.0f;
    m_glideSpeed = speed;
    RequestState(kStateGlide);
}

// ---- Hits ----

uint32_t BlackOstrelTurtle::GetHitResponse(const HitInfo& hit) {
    // Being held comes first and overrides the attack kinds. Kinds 0 and 2 are singled out just
    // when kHitFlagOwnAttack is set; without it they end in kResponseBlocked like the rest.
    if (GetState() == kStateHeld) return 0;
    const int32_t kind = hit.desc.attackKind;
    const bool own = (hit.desc.flags & kHitFlagOwnAttack) != 0;
    if (kind == 0 && own) return kHitBlocked;
    if (kind == 2 && own) return 0;
    if (kind == 27) return kResponseKind27;
    return kResponseBlocked;
}

// Turns an answered hit into movement. An own hit of kind 4 picks a new state and ends there; in
// the states that recoil, other hits set m_struck and start a slide, which the state updates then
// play out frame by frame.
void BlackOstrelTurtle::OnBlocked(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    const bool own = (hit.desc.flags & kHitFlagOwnAttack) != 0;
    const int32_t state = GetState();
    const bool shell = IsShellState(state);
    if (kind == 0 && own) return;
    if (kind == 4 && own) {
        RequestState(shell ? kStateShellStruck : kStateFireball);
        return;
    }
    const bool recoils = state == kStateStand || state == kStateRun || state == kStateFlyingShell ||
                         state == kStateGlide ||
                         (state == kStateFloat && m_stateMachine.GetPreviousState() == kStateSlam);
    if (recoils) {
        m_struck = true;
        // A running boost keeps its speed: the strike is still noted in m_struck, but no slide
        // starts.
        if (m_boostTime <= 0.0f) {
            const float x = GetEnemyPosition().x;
            if (shell) {
                // The push goes away from the hit: an origin at 8 against a turtle at 5 gives -1.
                // m_hoverDirection takes the same sign, as HoverDrive and not ApplyRecoilSlide
                // moves a shell.
                m_slideDirection = hit.origin.x > x ? -1.0f : 1.0f;
                m_hoverDirection = m_slideDirection;
                m_boostTime = 0.0f;
                RestartTween(m_slideTween, kTurtleCurveSineIn, kRecoilShellTime);
            } else {
                const bool fromRight = (hit.desc.flags & kHitFlagPushFromPosition) ? hit.origin.x > x
                                                                                     : hit.desc.direction.x < 0.0f;
                m_slideDirection = fromRight ? -1.0f : 1.0f;
                RestartTween(m_slideTween, kTurtleCurveSineIn, kRecoilGroundTime);
                m_pAnim->Play("getHit", 1, 1.0f, true);
            }
        }
    }
    if (kind == 27) {
        // The same swing must not also strike the rider; a boss already gone is told nothing.
        BlackOstrelBoss* owner = GetOwner();
        if (shell && owner) owner->m_combat.AddDamageTimeout({hit.rehitTime, hit.attackId});
        m_sound.Play(0, kSoundBlocked);
    }
}

// ---- Shared moves ----

void BlackOstrelTurtle::ApplyRecoilSlide(float dt) {
    // The push starts near 9.5 and fades to nothing as m_value goes from 0 to 1; at 0.5 it is
    // 4.75. Once the tween is done it adds 0, so callers may go on calling until their clip ends.
    m_slideTween.Advance(dt);
    MoveAt((1.0f - m_slideTween.m_value) * m_slideDirection * kRecoilSpeed);
}

// Returns true when a shot in front sits in the deflect band, even one flying away, and
// UpdateRiderlessRun then keeps its facing. The shot must also be flying towards the turtle before
// kStateDeflect is requested.
bool BlackOstrelTurtle::ScanForProjectiles() {
    if (m_deflectLockout > 0.0f) return false;
    const qzVec3 at = GetEnemyPosition();
    bool counted = false;
    uint32_t seen = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (counted || seen >= kMaxProjectileScan || child->IsDead() || child->m_objectType != OBJECTTYPE_PROJECTILE) return;
        ++seen;
        const qzVec3 shot = child->GetPosition();
        if (std::fabs(shot.y - at.y) >= kDeflectHeight || !IsFacingX(shot.x)) return;
        const float dx = at.x - shot.x;
        // A turtle at 10 facing left reacts to a shot at 4.5, where dx is 5.5, but not to one at
        // 7, where 3 is too close.
        const bool inRange = (dx >= kDeflectNear && dx < kDeflectFar) || (dx >= -kDeflectFar && dx < -kDeflectNear);
        if (!inRange) return;
        counted = true;
        const float vx = child->m_physics ? static_cast<qzPhysicsComponent*>(child->m_physics)->GetLinearVelocity().x : 0.0f;
        const bool toward = IsFacingLeft() ? vx > 0.0f : vx < 0.0f;
        if (!toward) return;
        RequestState(kStateDeflect);
        // The count is compared after the increment, so the lockout starts with the deflect that
        // goes over the limit. OnStateUpdate runs the lockout down and then clears the count.
        if (++m_deflectCount > kDeflectsBeforeLockout) m_deflectLockout = kDeflectLockout;
    });
    return counted;
}

void BlackOstrelTurtle::FireShot() {
    // Called on each update of kStateFireball, so it has to find the right moment: a frame marked
    // projectile, on the update in which that frame begins. m_fireballsLeft, set to 1 on entry,
    // keeps a second marked frame from firing.
    if (m_fireballsLeft == 0 || !m_pAnim->IsSequence("fireBallShoot") || !m_pAnim->IsNewFrame() ||
        !m_pAnim->GetPropertyBool("projectile")) {
        return;
    }
    m_sound.Play(0, kSoundFireballShot);
    m_sound.Play(0, kSoundFireball);
    ProjectileDesc desc;
    desc.anbPath = kBank;
    desc.sequenceName = "fireball";
    desc.attackMask = kTurtleAttackTeam;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.soundEvent = 102;
    desc.lifetime = 60.0f;
    desc.flags = 0x419;
    desc.hit = kFireballHit;
    const qzVec3 at = GetPosition() + FacingVector(kShotOffset.x, kShotOffset.y);
    auto* shot = new Projectile(m_env, at, FacingVector(kFireballSpeed, 0.0f), desc);
    if (IsFacingLeft()) shot->FaceLeft();
    qzEntity::AddChild(m_env->GetRootEntity(), shot);
    --m_fireballsLeft;
}

// Shared by the flying states; the two flags let a caller use one axis and handle the other
// itself. The bob clock runs even when vertical is off, so a bob that starts after a climb joins
// in mid-wave.
void BlackOstrelTurtle::HoverDrive(float dt, bool horizontal, bool vertical) {
    qzPhysicsCharacter* body = Body();
    m_hoverClock += dt;
    if (horizontal) {
        if (m_slideTween.m_t < 1.0f) {
            m_slideTween.Advance(dt);
            // After a strike the speed falls from 31 to 19 as the tween runs, and the steering
            // below then takes over at the same 19. A wall reverses the direction.
            body->m_velocity.x = ((1.0f - m_slideTween.m_value) * kHoverDrift + kHoverSpeed) * m_hoverDirection;
            if (m_pBody->IsTouchingSide(body->m_velocity.x < 0.0f)) m_hoverDirection = -m_hoverDirection;
        } else {
            const float x = GetEnemyPosition().x, centre = CameraCentre().x;
            // Past 10.88 from the camera centre the wanted direction turns inwards. At an
            // acceleration of 40, going from 19 to -19 takes 0.95 seconds, so the shell swings
            // beyond the edge before coming back; between the edges the direction stays as it was.
            if (x > centre + kHoverEdge) m_hoverDirection = -1.0f;
            else if (x < centre - kHoverEdge) m_hoverDirection = 1.0f;
            float vx = body->m_velocity.x + m_hoverDirection * kHoverAccel * dt;
            body->m_velocity.x = vx < -kHoverSpeed ? -kHoverSpeed : (vx > kHoverSpeed ? kHoverSpeed : vx);
        }
    }
    if (vertical) body->m_velocity.y = std::sin(kBobRate * m_hoverClock) * kBobSize;
    if (m_braking) {
        m_brakeTime += dt;
        m_brakeTime = m_brakeTime < 0.0f ? 0.0f : (m_brakeTime > 3.0f ? 3.0f : m_brakeTime);
        // The factor goes from 1 down to 0.25 at three seconds; at two it is 0.5. Steered x speed
        // is built on the last frame's value, so there the factor compounds, while a y speed
        // freshly set by the bob is scaled once.
        const float keep = 1.0f - m_brakeTime * 0.25f;
        body->m_velocity.x *= keep;
        body->m_velocity.y *= keep;
    }
}

void BlackOstrelTurtle::Rise(float dt, int32_t advances) {
    // Climbs from m_glideStart.y to m_glideTarget.y, which the state's entry must set. Two
    // advances a frame, as kStateFlyingShell uses, finish the tween in half its duration.
    if (m_riseTween.m_t >= 1.0f) return;
    for (int32_t i = 0; i < advances && m_riseTween.m_t < 1.0f; ++i) m_riseTween.Advance(dt);
    const qzVec3 at = GetPosition();
    const qzVec3 target(at.x, m_glideStart.y + (m_glideTarget.y - m_glideStart.y) * m_riseTween.m_value, at.z);
    // With no frame time there is nothing to divide by, so the position is set outright on entity
    // and body. Otherwise the gap is turned into speed: 0.2 units in a sixtieth of a second adds
    // 12.
    if (m_frameDt == 0.0f) {
        SetPosition(target);
        if (m_pBody) m_pBody->SetPosition(target);
    } else {
        Body()->m_extraVelocity.y += (target.y - at.y) / m_frameDt;
    }
}

void BlackOstrelTurtle::BreakBlocks() {
    m_blocksBroken = true;
    Shake(12.0f, 0.5f);
    m_sound.Play(0, kSoundSlam);
    uint32_t thrown = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (thrown >= kMaxBlocks || child->IsDead() || child->m_objectType != OBJECTTYPE_BREAK_BLOCK) return;
        ++thrown;
        child->m_cullMode = 5;
        const float vx = qzRandomRange(0.0f, 10.0f);
        const float vy = qzRandomRange(0.0f, 15.0f);
        static_cast<BreakBlock*>(child)->Launch(vx, vy, 0.0f);
    });
}

void BlackOstrelTurtle::RestoreTimeScale() {
    // The flag says this turtle did the slowing, so a time scale set elsewhere is left alone and
    // repeated calls change nothing.
    if (!m_slowedTime) return;
    m_slowedTime = false;
    if (m_env) static_cast<tqEnv*>(m_env)->m_timeScale = 1.0f;
}

// ---- States ----

void BlackOstrelTurtle::OnStateEnter() {
    m_struck = false;
    const int32_t state = GetState();
    // The routing compares state numbers, so it leans on the order of the enum: up to
    // kStateJumpedOn is ground, up to kStateSlam is shell, the rest scripted, apart from the
    // states named here. A new state must be placed in the right range, and OnStateUpdate uses the
    // same limits.
    if (state < kStateStand && state != kStateNormal && state != kStateDying) {
        Enemy::OnStateEnter();
        return;
    }
    if (state <= kStateJumpedOn || state == kStateSpin || state == kStateWait || state == kStateHeld ||
        state == kStateNormal || state == kStateDying) {
        EnterGroundState(state);
    } else if (state <= kStateSlam || state == kStateRise) {
        EnterShellState(state);
    } else {
        EnterScriptedState(state);
    }
}

void BlackOstrelTurtle::EnterGroundState(int32_t state) {
    const int32_t from = m_stateMachine.GetPreviousState();
    switch (state) {
        case kStateNormal:
        case kStateStand:
            m_pAnim->Play("idle", -1, 1.0f);
            SetVelocityX(0.0f);
            break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            Enemy::OnStateEnter();
            break;
        case kStateRun:
            // The turn has to come before the lines below, as the run direction is taken from the
            // facing when none is pending.
            if (from == kStateWallHit) FaceTowardX(CameraCentre().x);
            m_pAnim->Play("scuttle", -1, 1.0f);
            if (m_pendingRunDirection != 0.0f) {
                m_runDirection = m_pendingRunDirection;
                m_pendingRunDirection = 0.0f;
            } else {
                m_runDirection = FacingSign();
            }
            m_timeSinceTurn = 0.0f;
            SetGravity(kGravity);
            break;
        case kStateFireball:
            FaceNearestPlayer(4.8f);
            m_fireballsLeft = 1;
            // After a spin the shellHide clip has to run before the shot; UpdateGroundState starts
            // fireBallShoot when it ends.
            if (from == kStateSpin && (Plays("shell") || Plays("shellSpin"))) m_pAnim->Play("shellHide", 1, 1.0f, true);
            else m_pAnim->Play("fireBallShoot", 1, 1.0f, true);
            break;
        case kStateDeflect:
            m_pAnim->Play("deflect", 1, 1.0f, true);
            m_combat.SetAttack(kDeflectHit);
            break;
        case kStateWindUp: m_pAnim->Play("chargeAntic", -1, 1.0f, true); break;
        case kStateCharge:
            m_pAnim->Play("scuttle", -1, 2.0f, true);
            m_sound.Play(0, kSoundCharge);
            break;
        case kStateWallHit:
            m_pAnim->Play("wallHit", -1, 1.0f, true);
            Body()->SetVelocity(-2.0f * FacingSign(), 10.0f, 0.0f);
            SetGravity(kGravity);
            Shake(6.0f, 0.5f);
            m_sound.Play(0, kSoundSlam);
            m_boostTime = 0.0f;
            break;
        case kStateDigCharge:
            m_pAnim->Play("chargeAntic", -1, 1.0f, true);
            // The tween waits at 0 through the wind-up and the charge. It advances once the dig
            // starts and lets the 14 of speed run out over 0.4 seconds.
            RestartTween(m_slideTween, kTurtleCurveSineIn, 0.4f);
            m_slideDirection = FacingSign();
            break;
        case kStateJumpedOn:
            m_pAnim->Play("jumpedOn", -1, 1.0f);
            SetVelocityX(0.0f);
            SetGravity(kGravity);
            break;
        case kStateSpin:
            m_slideDirection = FacingSign();
            SetGravity(kGravity);
            if (Plays("shellHide")) m_pAnim->Play("shellSpin", -1, 1.0f);
            else if (!Plays("shellSpin")) m_pAnim->Play("shellHide", 1, 1.0f, true);
            RestartTween(m_slideTween, kTurtleCurveSineOut, kSpinTween);
            m_sound.Play(0, 136);
            m_sound.Play(0, kSoundCharge);
            break;
        case kStateWait: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateHeld:
            m_combat.SetAttackActive(false);
            m_pAnim->Play("getHit", -1, 1.0f);
            Body()->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        default: break;
    }
}

void BlackOstrelTurtle::EnterShellState(int32_t state) {
    const int32_t from = m_stateMachine.GetPreviousState();
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateFlyingShell: {
            m_braking = false;
            // Coming from the ground or from kStateRise, the flight starts from rest with a new
            // climb. From other shell states it keeps its speed, bob phase and hover direction, so
            // the motion carries on.
            if (!IsShellState(from) || from == kStateRise) {
                SetGravity(0.0f);
                body->SetVelocity(0.0f, 0.0f, 0.0f);
                m_hoverDirection = FacingSign();
                RestartTween(m_riseTween, kTurtleCurveCircOut, kFlyingRiseTime);
                m_hoverClock = 0.0f;
            }
            const qzVec3 centre = CameraCentre();
            m_glideStart = GetPosition();
            m_glideTarget = qzVec3(m_glideStart.x, centre.y + 1.6f, centre.z);
            m_slideTween.m_t = 1.0f;
            m_chargeCooldown = 1.0f;
            if (Plays("shellSpin")) m_pAnim->Play("shellSpin", -1, 1.0f);
            else m_pAnim->Play("shellHide", 1, 1.0f, true);
            break;
        }
        case kStateShellDash:
            RestartTween(m_slideTween, kTurtleCurveSineOut, kDashTween);
            SetGravity(0.0f);
            SetVelocityY(0.0f);
            m_sound.Play(0, 368);
            if (Plays("shellSpin")) m_pAnim->Play("shellSpin", -1, 1.0f);
            else m_pAnim->Play("shellHide", 1, 1.0f, true);
            break;
        case kStateShellStruck:
        case kStateSlam:
            SetGravity(0.0f);
            body->SetVelocity(0.0f, state == kStateSlam ? -34.0f : 0.0f, 0.0f);
            // This short wobble doubles as the landing timer: UpdateShellState keeps driving down
            // while it has time left, and UpdateShellStrikeLanding is what runs it down.
            m_wobble.SetIntensity(45.0f);
            m_wobble.SetDuration(0.066667f);
            m_pAnim->Play("shellBack", -1, 0.0f);
            m_combat.SetAttack(kShellSlamHit);
            m_hoverClock = state == kStateSlam ? 0.0f : 1.0f;
            if (state == kStateSlam) m_braking = false;
            break;
        case kStateFloat:
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            if (from != kStateSlam && Plays("shellSpin")) m_pAnim->Play("shellSpin", -1, 2.0f);
            break;
        case kStateGlide: m_pAnim->Play("shellSpin", -1, 1.0f); break;
        case kStateDrop:
            SetGravity(kGravity);
            SetVelocityY(kDropRise);
            break;
        case kStateRise: {
            m_pAnim->Play("shellHide", 1, 1.0f, true);
            RestartTween(m_riseTween, kTurtleCurveSineOut, kRiseTime);
            const qzVec3 centre = CameraCentre();
            m_glideStart = GetPosition();
            m_glideTarget = qzVec3(m_glideStart.x, centre.y, centre.z);
            m_slideTween.m_t = 1.0f;
            SetGravity(0.0f);
            // Direction 0 gives no sideways pull, so the shell rises straight unless it lies
            // beyond a hover edge.
            m_hoverDirection = 0.0f;
            m_hoverClock = 0.0f;
            break;
        }
        default: break;
    }
}

void BlackOstrelTurtle::EnterScriptedState(int32_t state) {
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateEntryRun:
            m_pAnim->Play("scuttle", -1, 2.0f, true);
            SetGravity(0.0f);
            // With an empty filter there is no floor to stand on, which is why gravity goes off as
            // well.
            body->SetFilter(0, 0);
            FaceTowardX(m_homePosition.x);
            RestartTween(m_entryTween, kTurtleCurveSineOut, kEntryTween);
            m_stateTimer = 0.0f;
            break;
        case kStateRunOut:
        case kStateRunAndHop:
            m_pAnim->Play("scuttle", -1, 2.0f, true);
            if (state == kStateRunAndHop) body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            body->SetFilter(0, 0);
            FaceRight();
            RestartTween(m_entryTween, kTurtleCurveSineIn, kRunOutTween);
            if (state == kStateRunOut) m_blocksBroken = false;
            break;
        case kStateLeap:
            FaceLeft();
            m_pAnim->Play("jumpFWDRise", -1, 1.0f);
            SetGravity(kGravity);
            body->SetVelocity(-12.0f, 28.0f, 0.0f);
            m_sound.Play(0, 105);
            m_sound.Play(0, kSoundSlam);
            break;
        case kStateFall: m_pAnim->Play("jumpFWDFall", -1, 1.0f); break;
        case kStateLand:
            m_pAnim->Play("jumpFWDLand", 2, 1.0f, true);
            SetVelocityX(4.0f * FacingSign());
            Shake(3.0f, 0.2f);
            m_sound.Play(0, 653);
            break;
        case kStateHop:
            m_pAnim->Play("hopIntro", 1, 1.0f, true);
            // Drifts without gravity through hopIntro; the upward speed of 24 comes from
            // UpdateScriptedState when that clip ends.
            body->SetVelocity(4.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            break;
        case kStateThrownOff:
            m_pAnim->Play("jumpFWDRise", 1, 1.0f, true);
            body->SetVelocity(0.0f, 21.0f, 0.0f);
            body->SetFilter(0, 0);
            SetGravity(-32.0f);
            // The update moves the turtle against its facing, so after this flip it still travels
            // the way it faced before.
            FlipFacing();
            m_wobble.SetIntensity(30.0f);
            m_wobble.SetDuration(0.166667f);
            break;
        default: break;
    }
}

void BlackOstrelTurtle::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    // Runs ahead of the routing, whatever the state, so the lockout also wears off while the
    // turtle is busy with something else.
    if (m_deflectLockout != 0.0f) {
        m_deflectLockout -= dt;
        if (m_deflectLockout <= 0.0f) {
            m_deflectLockout = 0.0f;
            m_deflectCount = 0;
        }
    }
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    if (state < kStateStand && state != kStateNormal) {
        Enemy::OnStateUpdate();
        return;
    }
    if (state <= kStateJumpedOn || state == kStateSpin || state == kStateWait || state == kStateHeld) {
        UpdateGroundState(state, t, dt);
    } else if (state <= kStateSlam || state == kStateRise) {
        UpdateShellState(state, t, dt);
    } else {
        UpdateScriptedState(state, t, dt);
    }
}

void BlackOstrelTurtle::UpdateRun(float dt) {
    m_timeSinceTurn += dt;
    m_boostTime -= dt;
    // Clips come before movement: jumpedOn holds the turtle still, getHit and shellHide let just
    // the recoil slide through, and the run starts again when they end. The two timers above keep
    // counting meanwhile.
    if (m_pAnim->IsSequence("jumpedOn")) {
        if (!m_pAnim->IsPlaying()) m_pAnim->Play("scuttle", -1, 1.0f);
        return;
    }
    if (m_pAnim->IsSequence("getHit") || m_pAnim->IsSequence("shellHide")) {
        if (m_pAnim->IsPlaying()) {
            ApplyRecoilSlide(dt);
            return;
        }
        m_pAnim->Play("scuttle", -1, FacingSign() == m_runDirection ? 1.0f : -1.0f);
        return;
    }
    if (m_mounted) UpdateMountedRun();
    else UpdateRiderlessRun(dt);
}

void BlackOstrelTurtle::UpdateRiderlessRun(float dt) {
    m_boostTime = 0.0f;
    // A shot in the band blocks turning, so the turtle does not put its back to it. Otherwise one
    // flip covers both a wall ahead and a player 16.4 or more behind.
    if (!ScanForProjectiles()) {
        const bool wallAhead = m_pBody->IsTouchingSide(IsFacingLeft());
        qzVec3 player;
        NearestPlayerPosition(player);
        const bool farBehind = !IsFacingNearestPlayer() && std::fabs(player.x - GetEnemyPosition().x) >= kTurnAwayX;
        if (wallAhead || farBehind) FlipFacing();
    }
    if (m_chargeEnabled) {
        // The cooldown falls whether or not the player is in range, so once it has run out, a
        // player 8 or more ahead is charged straight away.
        m_chargeCooldown -= dt;
        qzVec3 player;
        NearestPlayerPosition(player);
        if (IsFacingNearestPlayer() && std::fabs(player.x - GetEnemyPosition().x) >= kChargeX && m_chargeCooldown <= 0.0f) {
            m_chargeCooldown = kChargeCooldown;
            RequestState(kStateDigCharge);
        }
    }
    MoveAt(kRiderlessSpeed * FacingSign());
}

void BlackOstrelTurtle::UpdateMountedRun() {
    // When mounted, travel follows m_runDirection and not the facing, so the turtle can back away
    // while looking at the player. A boost adds speed in the same direction.
    MoveAt((m_runDirection > 0.0f ? kMountedSpeed : -kMountedSpeed) + (m_boostTime > 0.0f ? m_runDirection * kBoostSpeed : 0.0f));
    if (m_turnCooldown > 0.0f) {
        // Shrinks by the time in the state, not by the step: late in a long run it lasts one frame.
        m_turnCooldown -= m_stateMachine.GetStateTime();
    } else {
        qzVec3 player;
        NearestPlayerPosition(player);
        const float x = GetEnemyPosition().x;
        if (m_timeSinceTurn >= kMountedTurnGap) {
            // Within 4.8 to either side the facing is left as it is, so a player crossing close by
            // does not make the turtle flip back and forth.
            if ((player.x > x + kMountedFacingX && IsFacingLeft()) || (player.x < x - kMountedFacingX && IsFacingRight())) {
                FlipFacing();
                m_timeSinceTurn = 0.0f;
            }
        }
        const float dx = player.x - x;
        const bool ahead = dx * m_runDirection > 0.0f;
        bool reverse = false;
        // Keeps a distance to the player: when running right, a player 4 ahead or 18 behind turns
        // the run round, one 10 ahead does not. These cases need 1.2 seconds since the last turn
        // or flip; a wall needs none.
        if (m_timeSinceTurn >= kReverseGap &&
            ((ahead && std::fabs(dx) < kReverseAhead) || (!ahead && std::fabs(dx) > kReverseBehind))) {
            reverse = true;
        } else {
            reverse = m_pBody->IsTouchingSide(m_runDirection < 0.0f);
        }
        if (reverse) {
            m_turnCooldown = kReverseCooldown;
            m_runDirection = -m_runDirection;
            m_timeSinceTurn = 0.0f;
            m_boostTime = 0.0f;
        }
    }
    const float speed = FacingSign() == m_runDirection ? 1.0f : -1.0f;
    // Acts on a change of sign alone, so a doubled clip speed in the right direction stays.
    // Zeroing the frame time and updating by 0 lets the new direction show without waiting out the
    // current frame.
    if (m_pAnim->m_speed * speed < 0.0f) {
        m_pAnim->m_speed = speed;
        m_pAnim->SetFrameTimeLeft(0.0f);
        m_pAnim->Update(0.0f);
    }
}

void BlackOstrelTurtle::UpdateGroundState(int32_t state, float t, float dt) {
    switch (state) {
        case kStateStand:
            if (Plays("getHit")) ApplyRecoilSlide(dt);
            if (Ended("getHit") || Ended("shellHide")) m_pAnim->Play("idle", -1, 1.0f);
            if (t > kStandTime) RequestState(kStateRun);
            break;
        case kStateRun: UpdateRun(dt); break;
        case kStateFireball: {
            const int32_t from = m_stateMachine.GetPreviousState();
            if (from == kStateSpin || from == kStateDigCharge) {
                m_slideTween.Advance(dt);
                MoveAt(m_slideDirection * 10.0f * (1.0f - m_slideTween.m_value));
                if (Ended("shellHide")) m_pAnim->Play("fireBallShoot", 1, 1.0f, true);
            }
            FireShot();
            if (Ended("fireBallShoot")) RequestState(kStateRun);
            break;
        }
        case kStateDeflect:
            if (!m_pAnim->IsPlaying()) RequestState(kStateRun);
            break;
        case kStateWindUp:
            if (m_stateMachine.m_framesInState % 12 == 0 && !static_cast<tqEnv*>(m_env)->m_bStageCompleteRequest) {
                m_sound.Play(0, kSoundWindUp);
            }
            if (t > kWindUpTime) RequestState(kStateCharge);
            break;
        case kStateCharge:
            MoveAt(kChargeSpeed * FacingSign());
            if (m_pBody->IsTouchingSide(IsFacingLeft())) RequestState(kStateWallHit);
            break;
        case kStateWallHit:
            // Just after the impact the body may still count as grounded while it bounces up at
            // 10; the speed test keeps that from cancelling the push back.
            if (m_pBody->IsGrounded() && Body()->m_velocity.y <= 0.0f) SetVelocityX(0.0f);
            if (t > (m_mounted ? kWallHitMountedTime : kWallHitTime)) RequestState(kStateRun);
            break;
        case kStateDigCharge: {
            if (t < kWindUpTime && m_stateMachine.m_framesInState % 12 == 0 &&
                !static_cast<tqEnv*>(m_env)->m_bStageCompleteRequest) {
                m_sound.Play(0, kSoundWindUp);
            }
            if (m_stateMachine.HasStateTimeCrossed(kWindUpTime)) {
                m_pAnim->Play("scuttle", -1, 2.0f, true);
                m_sound.Play(0, kSoundCharge);
            }
            // The clip on screen tells the phases apart: chargeAntic waits, scuttle runs, dig
            // brakes and hits, and an ended dig goes back to running. A wall met during the
            // scuttle leads to kStateWallHit.
            if (Plays("scuttle")) {
                MoveAt(kChargeSpeed * FacingSign());
                if (m_pBody->IsTouchingSide(IsFacingLeft())) RequestState(kStateWallHit);
                qzVec3 player;
                NearestPlayerPosition(player);
                const qzVec3 at = GetEnemyPosition();
                if (IsFacingNearestPlayer() && std::fabs(player.x - at.x) < kDigX && std::fabs(player.y - at.y) <= kDigY) {
                    m_combat.SetAttack(kDigHit);
                    m_pAnim->Play("dig", 1, 1.0f, true);
                }
            } else if (Plays("dig")) {
                m_slideTween.Advance(dt);
                MoveAt(kChargeSpeed * (1.0f - m_slideTween.m_value) * FacingSign());
            } else if (Ended("dig")) {
                RequestState(kStateRun);
            }
            break;
        }
        case kStateJumpedOn:
            if (t > kJumpedOnTime) RequestState(kStateRun);
            break;
        case kStateSpin: {
            if (Plays("shellSpin")) m_pAnim->m_speed = 1.0f - m_stateMachine.GetStateProgress(kSpinTime);
            if (Ended("shellHide")) m_pAnim->Play(t <= kSpinTime ? "shellSpin" : "idle", -1, 1.0f);
            // Being mounted ends the spin early: the turtle faces the player, plays shellHide and
            // leaves once that clip has run 0.6 seconds, instead of waiting for 9.7.
            if (m_stateMachine.HasStateTimeCrossed(kSpinFace) || m_mounted) {
                FaceNearestPlayer(3.2f);
                m_pAnim->Play("shellHide", 1, 1.0f);
            }
            if (t > kSpinSlowFrom) m_slideTween.Advance(dt);
            if (m_pBody->IsTouchingSide(m_slideDirection < 0.0f)) {
                Shake(5.0f, 0.4f);
                m_slideDirection = -m_slideDirection;
                SetVelocityY(8.0f);
                // The direction was flipped just above, so its negative points at the wall: after
                // a hit on the right it is -1 and the spark lands 2.2 to the right.
                const qzVec3 at = GetPosition() + qzVec3(m_slideDirection * -2.2f, 0.4f, 0.0f);
                qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, at, -m_slideDirection, 7, 0.0f));
                m_sound.Play(0, kSoundWindUp);
            }
            MoveAt(m_slideDirection * kSpinSpeed * (1.0f - m_slideTween.m_value));
            if (t >= kSpinEnd || (m_mounted && m_pAnim->IsSequence("shellHide") && m_pAnim->GetSequenceTime() > kSpinHideEnd)) {
                RequestState(kStateRun);
            }
            break;
        }
        case kStateWait:
            if (Ended("jumpedOn")) m_pAnim->Play("idle", -1, 1.0f);
            break;
        default: break;
    }
}

void BlackOstrelTurtle::UpdateShellStrikeLanding(bool spawnSparks) {
    m_combat.SyncAttackToOwner();
    m_wobble.Update(m_stateMachine.m_lastDt);
    m_pAnim->m_localOffset = m_animBase + m_wobble.GetOffset() * 0.2f;
    // Still touching from the frame before means the impact is past, so shake, sound and sparks
    // come once per landing while the wobble goes on.
    if (m_pBody->m_prevTouchingFlags & kTouching_Down) return;
    Shake(10.0f, 0.2f);
    m_sound.Play(0, kSoundSlam);
    if (!spawnSparks) return;
    const qzVec3 at = GetPosition();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const HitInfo& attack = m_combat.GetAttackHitInfoConst();
    qzEntity::AddChild(env->GetRootEntity(), new SlideSpark(env, at + qzVec3(1.4f, -1.5f, 0.0f), 1.0f, &attack, kTurtleAttackTeam, -1));
    qzEntity::AddChild(env->GetRootEntity(), new SlideSpark(env, at + qzVec3(-1.4f, -1.5f, 0.0f), -1.0f, &attack, kTurtleAttackTeam, -1));
}

void BlackOstrelTurtle::UpdateShellState(int32_t state, float t, float dt) {
    qzPhysicsCharacter* body = Body();
    const qzVec3 centre = CameraCentre();
    switch (state) {
        case kStateFlyingShell: {
            // Rise adds its climb on top of this, so the body's own y speed must be 0 until the
            // bob takes over.
            body->m_velocity.y = 0.0f;
            Rise(dt, 2);
            HoverDrive(dt, true, m_riseTween.m_t >= 1.0f);
            if (Ended("shellHide")) m_pAnim->Play("shellSpin", -1, 1.0f);
            break;
        }
        case kStateShellDash: {
            if (m_stateMachine.HasStateTimeCrossed(kDashTime)) m_sound.Play(0, 108);
            // For 1.1 seconds the shell backs off a little and lifts while its clip speeds up from
            // 1 to 3. The dash then starts at that same clip speed and slows it back to 1.
            if (t <= kDashTime) {
                body->m_velocity.x = -1.5f * (1.0f - m_stateMachine.GetStateProgress(kDashTween)) * FacingSign();
                body->m_velocity.y = (1.0f - m_stateMachine.GetStateProgress(0.85f)) *
                                     (GetEnemyPosition().y < centre.y + 1.6f ? 5.0f : 4.0f);
                m_pAnim->m_speed = 1.0f + 2.0f * m_stateMachine.GetStateProgress(kDashTween);
                break;
            }
            if (t >= kDashSlowFrom) m_slideTween.Advance(dt);
            body->m_velocity.x = kDashSpeed * (1.0f - m_slideTween.m_value) * FacingSign();
            if (m_pBody->IsTouchingSide(IsFacingLeft())) {
                Shake(5.0f, 0.5f);
                FlipFacing();
                m_sound.Play(0, kSoundSlam);
            }
            body->m_velocity.y = -4.0f;
            if (m_pBody->IsGrounded()) SetGravity(kGravity);
            m_pAnim->m_speed = 3.0f - 2.0f * m_slideTween.m_value;
            // When the dash has stopped, each clip hands over to the next: shellSpin, shellHide,
            // jumpedOn, idle. A mounted turtle then stays in idle until ordered on, while a
            // riderless one runs.
            if (m_slideTween.m_t >= 1.0f) {
                if (Plays("shellSpin")) {
                    FaceTowardX(centre.x);
                    m_pAnim->Play("shellHide", 1, 1.0f, true);
                } else if (Ended("shellHide")) {
                    m_pAnim->Play("jumpedOn", 1, 1.0f, true);
                } else if (Ended("jumpedOn")) {
                    m_pAnim->Play("idle", -1, 1.0f);
                } else if (m_pAnim->IsSequence("idle") && !m_mounted) {
                    RequestState(kStateRun);
                }
            }
            break;
        }
        case kStateShellStruck:
        case kStateSlam: {
            const bool slam = state == kStateSlam;
            // It drives down until grounded; the wobble runs out only on the ground.
            if (m_wobble.GetTimeLeft() > 0.0f) {
                body->m_velocity.y = -32.0f;
                if (m_pBody->IsGrounded()) UpdateShellStrikeLanding(!slam);
                break;
            }
            // The wobble is over, so the shell springs up. Gravity is off, so it climbs at a
            // steady speed until a height test below or a rider ends the state; the clip test
            // keeps the launch from repeating.
            if (!m_pAnim->IsSequence("shellSpin")) {
                body->m_velocity.y = slam ? 24.0f : 22.0f;
                m_pAnim->Play("shellSpin", -1, 2.0f);
                m_pAnim->SetFrame(7);
            }
            if (slam) {
                if (GetEnemyPosition().y > centre.y - 2.4f) {
                    m_hoverDirection = centre.x <= GetEnemyPosition().x ? 1.0f : -1.0f;
                    RequestState(kStateFloat);
                }
            } else if (m_mounted) {
                m_hoverDirection = centre.x <= GetEnemyPosition().x ? 1.0f : -1.0f;
                RequestState(kStateFlyingShell);
            } else if (t > 0.9f && GetEnemyPosition().y > centre.y + 3.2f) {
                RequestState(kStateDrop);
            }
            break;
        }
        case kStateFloat:
            if (m_struck) HoverDrive(dt, true, true);
            if (t > kFloatTime) RequestState(m_mounted ? kStateFlyingShell : kStateDrop);
            break;
        case kStateGlide: {
            // A strike does not cut the glide short during the first 1.2 seconds; after that it
            // counts as arrival. For a struck shell HoverDrive sets the x speed afterwards and so
            // overrides the glide speed.
            const bool lateStrike = m_struck && t > kGlideStruck;
            if (!lateStrike && !m_glideArrived) {
                const float sign = m_glideTarget.x >= m_glideStart.x ? 1.0f : -1.0f;
                const float x = GetEnemyPosition().x;
                // The sign makes one test serve both directions: on a glide from 0 to 8, an x of
                // 8.1 gives -0.1 and the shell has arrived.
                if ((m_glideTarget.x - x) * sign <= 0.0f) {
                    body->m_velocity.x = 0.0f;
                    m_glideArrived = true;
                } else {
                    body->m_velocity.x = sign * m_glideSpeed;
                }
            }
            if (m_glideArrived || lateStrike) {
                m_glideArrived = true;
                m_glideArrivedTime += dt;
            }
            HoverDrive(dt, m_struck, true);
            break;
        }
        case kStateDrop:
            if (m_pBody->IsGrounded()) {
                if (!m_pAnim->IsSequence("shellHide")) m_pAnim->Play("shellHide", 1, 1.0f, true);
                else if (m_pAnim->GetSequenceTime() >= 0.2f) RequestState(kStateRun);
            }
            break;
        case kStateRise:
            if (m_stateMachine.HasStateTimeCrossed(1.5f)) m_sound.Play(0, 136);
            Rise(dt, 1);
            if (t > 1.1f) HoverDrive(dt, true, m_riseTween.m_t >= 1.0f);
            if (Ended("shellHide")) m_pAnim->Play("shellSpin", -1, 1.0f);
            break;
        default: break;
    }
}

void BlackOstrelTurtle::UpdateScriptedState(int32_t state, float t, float dt) {
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateEntryRun: {
            if (m_stateMachine.HasStateTimeCrossed(0.3f)) {
                const qzBox box = m_env->m_camera ? m_env->m_camera->GetOverrideBounds() : qzBox();
                const qzVec3 at(box.GetMax().x - 1.6f, box.m_centre.y - 4.8f, box.m_centre.z);
                auto* dirt = new AnimEffect(m_env, at, "effects/dirtExplosion.anb", "wall", nullptr);
                dirt->FlipFacing();
                qzEntity::AddChild(m_env->GetRootEntity(), dirt);
                Shake(5.0f, 0.5f);
                m_sound.Play(0, 105);
            }
            if (m_stateMachine.HasStateTimeCrossed(1.766667f)) m_sound.Play(0, 653);
            MoveAt(kEntrySpeed * (1.0f - m_entryTween.m_value) * FacingSign());
            if (std::fabs(GetEnemyPosition().x - m_homePosition.x) < kHomeReach) {
                if (!m_pAnim->IsSequence("jumpedOn")) m_pAnim->Play("jumpedOn", -1, 1.0f);
                m_entryTween.Advance(dt);
            }
            if (m_entryTween.m_t >= 1.0f) {
                m_stateTimer += dt;
                if (m_stateTimer >= 0.2f) RequestState(kStateWait);
            }
            break;
        }
        case kStateRunOut:
            m_entryTween.Advance(dt);
            MoveAt(kEntrySpeed * m_entryTween.m_value * FacingSign());
            if (!m_blocksBroken && m_env->m_camera && m_env->m_camera->IsRightOfView(GetEnemyPosition(), kRightMargin, 1.0f)) {
                BreakBlocks();
            }
            if (m_stateMachine.HasStateTimeCrossed(1.1f)) m_sound.Play(0, 653);
            break;
        case kStateLeap: {
            tqEnv* env = static_cast<tqEnv*>(m_env);
            if (m_stateMachine.HasStateTimeCrossed(kLeapSlowAt)) {
                env->m_timeScale = kLeapTimeScale;
                m_slowedTime = true;
            }
            // The limit is measured from the start of the leap, not from kLeapSlowAt, and shrinks
            // with the time scale. OnStateExit restores the scale as well, for a leap that ends
            // before this point.
            if (m_slowedTime && t > kLeapSlowFor * env->m_timeScale) RestoreTimeScale();
            if (body->m_velocity.y < -0.5f) RequestState(kStateFall);
            break;
        }
        case kStateFall:
            if (m_pBody->IsGrounded()) RequestState(kStateLand);
            break;
        case kStateLand:
            if (!m_pAnim->IsPlaying() && !m_pAnim->IsSequence("idle")) {
                SetVelocityX(0.0f);
                m_pAnim->Play("idle", -1, 1.0f);
            }
            break;
        case kStateRunAndHop:
            m_entryTween.Advance(dt);
            MoveAt(kEntrySpeed * m_entryTween.m_value * FacingSign());
            if (m_stateMachine.HasStateTimeCrossed(0.8f)) {
                m_sound.Play(0, 198);
                m_sound.Play(0, 653);
                RequestState(kStateHop);
            }
            break;
        case kStateHop:
            if (Ended("hopIntro")) {
                body->SetVelocity(4.0f, 24.0f, 0.0f);
                SetGravity(kGravity);
                m_pAnim->Play("hop", -1, 1.0f);
            }
            break;
        case kStateThrownOff: {
            MoveAt(-(3.0f - 3.0f * m_stateMachine.GetStateProgress(1.0f)) * FacingSign());
            if (!IsFlippedVertical()) {
                // The flip waits for the wobble to run out and happens once, since
                // IsFlippedVertical is true afterwards. Body and entity are raised by the same
                // 5.2, or they would disagree about where the turtle is.
                if (m_wobble.GetTimeLeft() <= 0.0f) {
                    FlipVertical();
                    m_pAnim->m_localOffset = m_animBase;
                    const qzVec3 up = m_pBody->GetPosition() + qzVec3(0.0f, 5.2f, 0.0f);
                    m_pBody->SetPosition(up);
                    SetPosition(up);
                    body->SetFilter(0, 0);
                    m_pAnim->m_localOffset.z = -4.5f;
                    SetGravity(-38.4f);
                    body->m_velocity.y = 8.0f;
                    m_sound.Play(0, 93);
                } else if (body->m_velocity.y <= 0.0f) {
                    body->SetVelocity(0.0f, 0.0f, 0.0f);
                    SetGravity(0.0f);
                }
            }
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) m_sound.Play(0, 653);
            if (t > 1.0f || m_wobble.GetTimeLeft() > 0.0f) {
                m_wobble.Update(dt);
                if (m_wobble.GetTimeLeft() > 0.0f) m_pAnim->m_localOffset = m_animBase + m_wobble.GetOffset() * 0.2f;
            }
            if (m_stateMachine.HasStateTimeCrossed(2.75f)) m_sound.Play(0, 339);
            break;
        }
        default: break;
    }
}

void BlackOstrelTurtle::OnStateExit() {
    // At this point GetPreviousState is the state being left and GetState the one that follows.
    const int32_t left = m_stateMachine.GetPreviousState();
    const int32_t next = GetState();
    // Flying sets gravity to 0, and not every ground state sets its own on entry, so the turtle
    // could hang in the air without this.
    if (IsShellState(left) && !IsShellState(next)) SetGravity(kGravity);
    switch (left) {
        // Entry to kStateDeflect and the dig put their own attack on m_combat, which must not last
        // into the next state.
        case kStateDeflect:
        case kStateDigCharge: RefreshAttackShape(false); break;
        case kStateShellStruck:
        case kStateSlam:
            m_pAnim->m_localOffset = m_animBase;
            RefreshAttackShape(false);
            break;
        case kStateEntryRun:
        case kStateRunOut:
            // Entry had cleared gravity and the collision mask for the scripted run; the states
            // that follow need the floor again.
            SetGravity(kGravity);
            Body()->SetFilter(0, kTurtleBodyMask);
            break;
        case kStateStunned: m_combat.SetAttackActive(true); break;
        case kStateLeap: RestoreTimeScale(); break;
        default: break;
    }
    Enemy::OnStateExit();
}
