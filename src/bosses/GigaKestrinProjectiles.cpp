/*
 * Flies, arms and ends the shots thrown by the giant, and runs the flames of its ending. Lanterns,
 * chest bullets and finger flames share a base that ties the state machine, sound, combat and
 * silhouette to one sprite. Hits and timers ask for a state, and entering it sets the masks, the
 * animation or the death. Shots move in Update, after the entity's own update. A finger flame
 * switches there between free flight and riding a rail from the stage's list. Redemption flames
 * take no part in combat and move in OnStateUpdate, and while resting they read their frame from
 * the giant's s_instance.
 */
#include "bosses/GigaKestrinProjectiles.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bosses/BossSprite.h"
#include "bosses/GigaKestrinBoss.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/HitSpark.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSplineFormat.h"

namespace {
namespace giga_kestrin_projectiles {
constexpr const char* kBank = "enemies/gigaKestrin.anb";
// A shared template with no source. Arm copies it and fills in the owner, so one shot never
// changes another's hit.
const HitDesc kShotHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.5f, 0, nullptr, 0.0f};
constexpr int32_t kKindTouch = 1, kKindDownStrike = 4, kKindSlash = 26, kKindDash = 27, kKindSkip = 28,
                  kKindNever = 29;
constexpr float kBatMinSpeed = 10.0f, kBatDamp = -0.75f;
constexpr uint32_t kFlameResponse = 0x40081;
constexpr float kViewMargin = 3.0f;
constexpr float kProbeHalf = 0.5f, kProbeBelow = 0.1f;
constexpr float kRideRate = 0.025f;  // rail fraction per unit of base speed per second
constexpr int32_t kMaxRails = 256;
// Equal to kKindNever by value only: this one is passed to AnimEffectOfKind, the other is compared
// with attack kinds.
constexpr int32_t kDissipateKind = 29;
constexpr float kDissipateStep = 1.6f;
// A curve and its direction are packed into one number for qzTween::Init, the curve times four
// plus the direction.
constexpr uint32_t kQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr uint32_t kQuadIn = qzTween::kQuad * 4 + qzTween::kIn;
constexpr uint32_t kQuartIn = qzTween::kQuart * 4 + qzTween::kIn;
constexpr int32_t kSoundBat = NamedSoundEvents::Id("EFFECT_CAULDRON_SHAKE");
constexpr int32_t kSoundRise = NamedSoundEvents::Id("EFFECT_VOROZEROSTREL_REAPPEAR");
constexpr int32_t kSoundFly = NamedSoundEvents::Id("EFFECT_HAT_THROW");
constexpr int32_t kSoundRest = NamedSoundEvents::Id("EFFECT_TINKEROSTREL_MISSILE_EXPLODE");
// Stops the build when an event name does not resolve to a positive id.
static_assert(kSoundBat > 0 && kSoundRise > 0 && kSoundFly > 0 && kSoundRest > 0, "named sounds");

qzAnimComponent* Sprite(qzEntity* owner, const char* bank, const char* sequence, float depth) {
    return AddFollowingSprite(owner, bank, sequence, qzVec3(0.0f, 0.0f, depth));
}

void Arm(CombatCore& combat, qzEntity* owner, uint32_t attackMask, uint32_t defenseMask) {
    combat.SetAttackMask(attackMask);
    combat.SetDefenseMask(defenseMask);
    HitDesc desc = kShotHit;
    desc.source = owner;
    combat.SetAttack(desc);
    combat.SyncAttackToOwner();
    combat.m_pHitSource = owner;
}

// Half the acceleration before and after the step, as every thrown shot of the giant moves.
void Integrate(qzEntity* owner, qzVec3& velocity, const qzVec3& acceleration, float dt) {
    // Splitting the acceleration makes the path exact for a constant pull, whatever the frame
    // time. From rest with -10 and a step of 0.1, the speed is -0.5 for the move, which covers
    // -0.05, and ends at -1.
    const qzVec3 half = acceleration * (dt * 0.5f);
    velocity = velocity + half;
    owner->m_transform.m_position = owner->GetPosition() + velocity * dt;
    velocity = velocity + half;
}

void Spark(qzEnv* env, qzEntity* owner) {
    // The spark hangs on the root, not on the shot, because the callers ask for the shot's removal
    // straight after.
    qzEntity::AddChild(env->GetRootEntity(),
                       new HitSpark(env, owner->GetPosition(), owner->IsFacingLeft() ? -1.0f : 1.0f, 0, 0.0f));
}

void Shake(qzEnv* env, float intensity, float duration) {
    if (env && env->m_camera) env->m_camera->AddShake(intensity, duration);
}

qzBox Probe(const qzVec3& at) {
    qzBox box;
    box.m_centre = at;
    box.m_halfExtents = qzVec3(kProbeHalf, kProbeHalf, kProbeHalf);
    return box;
}

// The stage's own list of rails, the one the heroes grind by: no walk over every entity each frame.
template <typename Fn>
void ForEachRail(qzEnv* env, Fn&& fn) {
    // Counts live rails only. The return inside the lambda skips one rail and does not end the
    // walk, so rails past the limit are still visited but not passed on.
    int32_t seen = 0;
    // The cast is unchecked: these projectiles must live in a tqEnv.
    static_cast<tqEnv*>(env)->m_rails.ForEach([&](GrindRail* rail) {
        if (seen >= kMaxRails || rail->IsDead()) return;
        ++seen;
        fn(rail);
    });
}
}  // namespace giga_kestrin_projectiles
}  // namespace

namespace gkp = giga_kestrin_projectiles;

// ---- Lantern and chest bullet ------------------------------------------------------------------------------

GigaKestrinProjectile::GigaKestrinProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                             const char* sequence, float depth)
    : qzEntity(env, nullptr), m_velocity(velocity), m_stateMachine(this), m_combat(this) {
    m_transform.m_position = position;
    m_objectType = OBJECTTYPE_ENCHANTRESS_BOSS_PROJ;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    // The sprite has to exist before this point is passed, since both the combat core and the
    // silhouette are given its pointer below.
    m_pAnim = gkp::Sprite(this, gkp::kBank, sequence, depth);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_stateMachine.RequestState(0);
}

// The components are members and are destroyed before the qzEntity base, so they are taken off
// first, in the reverse of the order they were added.
GigaKestrinProjectile::~GigaKestrinProjectile() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

GigaKestrinShot::GigaKestrinShot(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : GigaKestrinProjectile(env, position, velocity, kind == kLantern ? "lanternProjectile" : "chestBulletProjectile",
                            -1.0f),
      m_kind(kind) {
    if (kind == kLantern) m_cullMode = 0;
}

void GigaKestrinShot::OnStateEnter() {
    switch (GetState()) {
        case kFlying:
            // m_armed is read only on entering this state, so changing it in mid-flight does not
            // alter the masks.
            if (m_armed) gkp::Arm(m_combat, this, 1, 4);
            else gkp::Arm(m_combat, this, 0, 0);
            break;
        case kGone: Kill(); break;
        case kBatted:
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        default: break;
    }
}

void GigaKestrinShot::Update(float dt) {
    qzEntity::Update(dt);
    if (IsDead()) return;
    // A lantern may fall far below the view; it is culled only once it drops under the camera.
    if (m_kind == kLantern && m_env->m_camera && GetPosition().y < m_env->m_camera->GetViewRect().m_centre.y) {
        // The test is against the centre of the view, not its lower edge, and nothing here
        // switches the mode back if the lantern rises again.
        m_cullMode = 3;
    }
    gkp::Integrate(this, m_velocity, m_acceleration, m_frameDt);
}

// Returning 0 gives the hit no response. Chest bullets also ignore the skip and down-strike kinds,
// which a lantern still takes.
uint32_t GigaKestrinShot::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (GetState() == kGone || kind == gkp::kKindNever) return 0;
    if (m_kind != kLantern && (kind == gkp::kKindSkip || kind == gkp::kKindDownStrike)) return 0;
    return kHitDamage;
}

void GigaKestrinShot::OnKilled(HitInfo& hit) {
    if (m_kind != kLantern) {
        gkp::Spark(m_env, this);
        m_stateMachine.RequestState(kGone);
        return;
    }
    PlayCombatSound(&m_sound, gkp::kSoundBat);
    const int32_t kind = hit.desc.attackKind;
    // The other kinds, a dash for one, only make the sound: the lantern keeps its state, its
    // velocity and its masks.
    if (kind != gkp::kKindTouch && kind != gkp::kKindSlash) return;
    m_combat.SetAttackActive(false);
    m_stateMachine.RequestState(kBatted);
    // The lantern leaves to the right at 10 or more, however it came in. An x speed of -16 becomes
    // 12, while -8 gives 6 and is raised to 10. The acceleration is untouched and goes on bending
    // the path.
    m_velocity.x = std::max(gkp::kBatDamp * m_velocity.x, gkp::kBatMinSpeed);
    m_velocity.y = -m_velocity.y;
}

// ---- Finger flame ------------------------------------------------------------------------------------------

FingerFlame::FingerFlame(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const qzVec3& baseVelocity)
    : GigaKestrinProjectile(env, position, velocity, "fingerFlameProjectileIntro", -0.75f),
      m_baseVelocity(baseVelocity) {
    // Update makes its own view test with a margin, and that ends the flame instead.
    m_cullMode = 0;
}

// Covers a flame destroyed in mid-ride. OnKilled may have left the rail already and SearchLanding
// leaves on each call, so Leave has to stay harmless when repeated.
FingerFlame::~FingerFlame() { m_rider.Leave(); }

void FingerFlame::OnStateEnter() {
    switch (GetState()) {
        case kFlying:
            // Runs again each time the flame drops off a rail, so the masks and the intro
            // animation start afresh.
            gkp::Arm(m_combat, this, 1, 4);
            m_pAnim->Play("fingerFlameProjectileIntro", -1, 1.0f);
            break;
        case kRiding: m_pAnim->Play("fingerFlameProjectile", -1, 1.0f); break;
        case kGone: Kill(); break;
        case kReflected:
            m_combat.SetAttackMask(2);
            m_combat.SetDefenseMask(0);
            break;
        default: break;
    }
}

// Called on every flying step once the flame has moved. The first rail in list order that accepts
// the probe wins, even if a later one is nearer.
void FingerFlame::SearchLanding(float dt) {
    m_rider.Leave();
    const qzBox probe = gkp::Probe(GetPosition());
    GrindRail* landing = nullptr;
    gkp::ForEachRail(m_env, [&](GrindRail* rail) {
        if (landing || !rail->GetSpline() || !rail->FindLanding(nullptr, dt, probe, qzVec3())) return;
        // Not at either end: a flame that has just run off a piece would land on it again and stay there.
        const float t = rail->GetSpline()->FindClosest(GetPosition());
        if (t > 0.0f && t < 1.0f) landing = rail;
    });
    if (!landing) return;
    m_rider.Join(landing);
    m_acceleration.y = 0.0f;
    // For this many steps Update rides on without asking StillOnRail, so a fresh landing is not
    // undone at once.
    m_rideCount = kRideFrames;
    m_stateMachine.RequestState(kRiding);
}

// Measures from a point 0.1 below the flame and allows 0.5 on x and on y separately; z is not
// compared. A missing rail or spline counts as off the rail.
bool FingerFlame::StillOnRail() const {
    const GrindRail* rail = GetRail();
    const qzSplineFormat* spline = rail ? rail->GetSpline() : nullptr;
    if (!spline) return false;
    const qzVec3 below = GetPosition() - qzVec3(0.0f, gkp::kProbeBelow, 0.0f);
    const float t = spline->FindClosest(below);
    // Past either end the nearest point is the end itself: the flame has run off the piece.
    if (t <= 0.0f || t >= 1.0f) return false;
    const qzVec3 on = spline->Evaluate(t);
    return std::fabs(on.y - below.y) <= gkp::kProbeHalf && std::fabs(on.x - below.x) <= gkp::kProbeHalf;
}

// Needs a rail with a spline. Update checks the rail before calling, and only rails with a spline
// are ever joined.
void FingerFlame::Ride(float dt) {
    GrindRail* rail = GetRail();
    const qzSplineFormat* spline = rail->GetSpline();
    --m_rideCount;
    // The fraction is found anew from the world position each step, not carried over in
    // m_progress. A base speed of 20 advances 0.5 of a piece per second whatever its length, so
    // long pieces are ridden faster. The clamp keeps the spline lookup in range, and resting on an
    // end is what StillOnRail later reads as having run off.
    const float t = std::clamp(spline->FindClosest(GetPosition()) + m_baseVelocity.x * gkp::kRideRate * dt, 0.0f,
                               1.0f);
    m_transform.m_position = spline->Evaluate(t);
    m_progress = t;
    // Hop onto the piece of the same lane that has the least left to run, when it has less left than this one.
    const qzBox probe = gkp::Probe(GetPosition());
    // Starts at this piece's own remainder, so only a strictly smaller one wins. At t = 0.9 the
    // limit is 0.1: a piece with 0.05 left is taken, one just beginning is not.
    float bestLeft = 1.0f - t;
    GrindRail* best = nullptr;
    gkp::ForEachRail(m_env, [&](GrindRail* other) {
        if (other == rail || other->m_lane != rail->m_lane || !other->GetSpline()) return;
        if (!other->FindLanding(nullptr, dt, probe, qzVec3())) return;
        const float left = 1.0f - other->GetSpline()->FindClosest(GetPosition());
        if (left < bestLeft) {
            bestLeft = left;
            best = other;
        }
    });
    if (best) {
        m_rider.Join(best);
        m_rideCount = kRideFrames;
    }
}

void FingerFlame::Update(float dt) {
    qzEntity::Update(dt);
    if (IsDead()) return;
    const float step = m_frameDt;
    if (GetState() == kFlying) {
        gkp::Integrate(this, m_velocity, m_acceleration, step);
        SearchLanding(step);
    } else if (GetState() == kRiding) {
        // The rail is asked for on each step because the rider can be without one. The count is
        // tested first, so the geometric check starts only when it has run out.
        if (GetRail() && (m_rideCount > 0 || StillOnRail())) {
            Ride(step);
        } else {
            m_rider.Leave();
            // The speed from before the landing is dropped: the flame leaves level at its base x
            // speed, and gravity, switched off on landing, is turned on again.
            m_velocity = qzVec3(m_baseVelocity.x, 0.0f, 0.0f);
            m_acceleration.y = kGravity;
            m_stateMachine.RequestState(kFlying);
        }
    }
    // Tested after the move and in any state, so a riding flame is ended too once it is over 3
    // units out of view.
    if (m_env->m_camera && !m_env->m_camera->IsRectInView(GetPosition(), gkp::kViewMargin, gkp::kViewMargin)) {
        m_stateMachine.RequestState(kGone);
    }
}

uint32_t FingerFlame::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    return kind == gkp::kKindSkip || kind == gkp::kKindNever ? 0u : gkp::kFlameResponse;
}

void FingerFlame::OnKilled(HitInfo&) {
    gkp::Spark(m_env, this);
    m_rider.Leave();
    m_stateMachine.RequestState(kGone);
}

// ---- Redemption flame --------------------------------------------------------------------------------------

RedemptionFlame::RedemptionFlame(qzEnv* env, const qzVec3& position, const qzVec3& mid, const qzVec3& end,
                                 float delay, float travel, float angle)
    : qzEntity(env, nullptr), m_from(position), m_mid(mid), m_end(end), m_delay(delay), m_travel(travel),
      m_angle(angle), m_stateMachine(this) {
    m_transform.m_position = position;
    AddComponent(&m_stateMachine, false);
    m_pAnim = gkp::Sprite(this, kBank, "fireball", -1.5f);
    // The flame starts hidden, and m_delay lets several made together appear one after another.
    m_stateMachine.RequestState(kWaiting);
}

RedemptionFlame::~RedemptionFlame() { RemoveComponent(&m_stateMachine); }

// Around the centre it came out of: the flame travels from there toward the moving point.
void RedemptionFlame::Circle() {
    m_mid = m_from + qzVec3(std::cos(m_angle), std::sin(m_angle), 0.0f) * kCircle;
}

// Tween A drives x, tween B drives y and z, so different curves bend the path. Halfway through the
// flight x has covered half its way, but the quartic curve only 0.5^4, about 6 percent, so most of
// the height change comes at the end.
void RedemptionFlame::MoveAlong() {
    const float dt = m_stateMachine.m_lastDt;
    m_tweenA.Advance(dt);
    m_tweenB.Advance(dt);
    qzVec3 at = m_from + (m_mid - m_from) * m_tweenB.m_value;
    at.x = m_from.x + (m_mid.x - m_from.x) * m_tweenA.m_value;
    m_transform.m_position = at;
}

void RedemptionFlame::OnStateEnter() {
    switch (GetState()) {
        case kWaiting: m_pAnim->SetVisible(false); break;
        case kRising:
            m_pAnim->Play("fireball", -1, 1.0f);
            m_pAnim->SetVisible(true);
            // The spiral reaches its full radius in 0.2 seconds. After that the flame keeps
            // circling at that radius until m_travel has passed.
            m_tweenA.Init(gkp::kQuadOut, 0.2f);
            gkp::Shake(m_env, 4.0f, 0.2f);
            PlayCombatSound(nullptr, gkp::kSoundRise);
            break;
        case kFlying:
            m_pAnim->Play("fireball", -1, 1.0f);
            m_tweenA.Init(qzTween::kLinear, 0.7f);
            m_tweenB.Init(gkp::kQuartIn, 0.7f);
            // The new leg starts wherever the circling left the flame. m_from must be reset here,
            // as until now it held the centre of the circle.
            m_from = GetPosition();
            m_mid = m_end;
            PlayCombatSound(nullptr, gkp::kSoundFly);
            break;
        case kResting:
            m_pAnim->Play("intro", 1, 1.0f, true);
            gkp::Shake(m_env, 8.0f, 0.2f);
            PlayCombatSound(nullptr, gkp::kSoundRest);
            break;
        case kDissipating:
            // Four puffs at 0, 1.6, 3.2 and 4.8 above the flame, each at its own speed so they
            // don't animate in step. They belong to the root and outlast the flame, which goes on
            // its next state update.
            for (int32_t i = 0; i < 4; ++i) {
                AnimEffect* effect = AnimEffect::AnimEffectOfKind(
                    m_env, GetPosition() + qzVec3(0.0f, gkp::kDissipateStep * float(i), 0.0f), gkp::kDissipateKind);
                effect->m_pAnim->m_speed = qzRandomRange(0.3f, 1.2f);
                qzEntity::AddChild(m_env->GetRootEntity(), effect);
            }
            break;
        case kDarting: {
            // Both tweens share this duration and so finish together.
            const float d = qzRandomRange(0.2f, 0.4f);
            m_tweenA.Init(qzTween::kLinear, d);
            // A linear second tween gives a straight dart, about two times in three; otherwise y
            // and z lag behind x and the path curves. The sparks below are drawn separately, so
            // either path can have them.
            m_tweenB.Init(qzRandomInt() % 3 != 0 ? qzTween::kLinear : gkp::kQuadIn, d);
            m_from = GetPosition();
            m_mid = m_end;
            if (qzRandomInt() % 3 == 0) m_pAnim->Play("sparks", -1, 1.0f);
            break;
        }
        case kGone: Kill(); break;
        default: break;
    }
}

void RedemptionFlame::Update(float dt) { qzEntity::Update(dt); }

void RedemptionFlame::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    m_time += dt;
    // The turn rate starts at 5 radians per second and grows with the flame's whole age, not its
    // time in the state: after 20 seconds it is 10.
    m_angle += dt * (5.0f + m_time / 20.0f * 5.0f);
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kWaiting:
            // Turns the target even while hidden, so the rise begins toward an up-to-date point.
            Circle();
            if (t > m_delay) m_stateMachine.RequestState(kRising);
            break;
        case kRising:
            Circle();
            m_tweenA.Advance(dt);
            // m_mid moves on every step, so scaling the offset from the fixed centre makes an
            // outward spiral rather than a straight line.
            m_transform.m_position = m_from + (m_mid - m_from) * m_tweenA.m_value;
            if (t > m_travel) m_stateMachine.RequestState(kFlying);
            break;
        case kFlying:
            MoveAlong();
            if (m_tweenA.IsDone()) m_stateMachine.RequestState(kResting);
            break;
        case kResting:
            // The intro plays once, then idle is held at speed 0 and its frame is set by hand from
            // the giant's shared counter. That keeps the resting flames flickering together; with
            // no giant, no frame is set.
            if (!m_pAnim->IsPlaying()) m_pAnim->Play("idle", -1, 0.0f, true);
            if (m_pAnim->IsSequence("idle")) {
                if (const GigaKestrinBoss* giant = GigaKestrinBoss::s_instance) {
                    m_pAnim->SetFrame(uint32_t(giant->m_flickerFrame));
                    m_pAnim->SetFrameTimeLeft(giant->m_flickerTimer);
                }
            }
            break;
        case kDissipating: m_stateMachine.RequestState(kGone); break;
        case kDarting:
            MoveAlong();
            if (m_tweenA.IsDone() && m_tweenB.IsDone()) Kill();
            break;
        default: break;
    }
}
