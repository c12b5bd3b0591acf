/*
 * Moves two kinds of boss shot and decides how each ends. One flies by velocity and acceleration
 * until it leaves the camera's view; the other is a bomb that waits hidden, glides to a target,
 * bobs there and then blows up. The constructors wire up the components and request a first state,
 * OnStateEnter arms the attack or triggers the ending, and the updates move the shot and request
 * the next state. While it waits, flies or hovers, the bomb also watches its owner and ends early
 * if the owner is gone.
 */
#include "bosses/GigaPlagueBoss.h"

#include "bosses/BossSprite.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace {
namespace giga_plague_projectiles {
// Lasers and bubbles; the bomb hits harder while it hovers.
const HitDesc kShotHit{1.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.5f, 0, nullptr, 0.0f};
const HitDesc kBombHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.5f, 0, nullptr, 0.0f};
// Used as both extents of the rectangle tested against the camera, so a shot is not dropped the
// moment its centre crosses the screen edge.
constexpr float kViewMargin = 3.0f;
constexpr int32_t kPassKindTouch = 1, kPassKindDownStrike = 4;
constexpr float kFlightTime = 1.75f, kBobTime = 1.0f, kBob = 0.5f;
constexpr float kHoverTime = 4.0f, kWarningTime = 1.0f;
constexpr float kBlink = 1.0f / 30.0f;
constexpr int32_t kPopEffectKind = 18;
constexpr uint32_t kCrossArm = 6;
// Curve numbers pack the family times four plus the easing variant, the form RestartTween hands on
// to the tween.
constexpr uint32_t kCurveQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr uint32_t kCurveQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr int32_t kSoundGhost = NamedSoundEvents::Id("EFFECT_GHOST_APPEAR");
constexpr int32_t kSoundIgnite = NamedSoundEvents::Id("EFFECT_BLOB_IGNITE");
constexpr int32_t kSoundVanish = NamedSoundEvents::Id("EFFECT_BIGGHOST_DISAPPEAR");
constexpr int32_t kSoundExplode = NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM");
// Stops the build if a sound name does not resolve to a positive id.
static_assert(kSoundGhost > 0 && kSoundIgnite > 0 && kSoundVanish > 0 && kSoundExplode > 0, "named sounds");

qzAnimComponent* ProjectileAnim(qzEntity* owner, const char* bank, const char* sequence, float depth) {
    return AddFollowingSprite(owner, bank, sequence, qzVec3(0.0f, 0.0f, depth));
}
}  // namespace giga_plague_projectiles
}  // namespace

namespace gpp = giga_plague_projectiles;

// ---- Laser and bubble ----------------------------------------------------------------------------------------

GigaPlagueLaser::GigaPlagueLaser(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                 const qzVec3& acceleration, float rise)
    : GigaPlagueLaser(env, position, velocity, acceleration, rise, GigaPlagueBoss::kLaserBank, "bottomLaser", -1.0f) {}

// Shared by the laser and the bubble, which differ in bank, sequence, depth and rise. The start
// position is kept because the rise limit is measured from it.
GigaPlagueLaser::GigaPlagueLaser(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                 const qzVec3& acceleration, float rise, const char* bank, const char* sequence,
                                 float depth)
    : qzEntity(env, nullptr), m_velocity(velocity), m_acceleration(acceleration), m_startPos(position), m_rise(rise),
      m_stateMachine(this), m_combat(this) {
    m_transform.m_position = position;
    m_objectType = OBJECTTYPE_ENCHANTRESS_BOSS_PROJ;
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    // The sprite has to exist before the combat and silhouette set-up below, since both are given
    // m_pAnim.
    m_pAnim = gpp::ProjectileAnim(this, bank, sequence, depth);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    // A shot with no horizontal speed keeps its default facing.
    if (velocity.x < 0.0f) FaceLeft();
    m_stateMachine.RequestState(0);
}

// These components are members of this object, so they are detached here, in reverse order of
// adding. The base destructor runs after the members are gone and must not find them still listed.
GigaPlagueLaser::~GigaPlagueLaser() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

GigaPlagueBubble::GigaPlagueBubble(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                   const qzVec3& acceleration)
    : GigaPlagueLaser(env, position, velocity, acceleration, 0.0f, "enemies/gigaPlagueProj.anb", "bubble", -0.75f) {}

void GigaPlagueLaser::OnStateEnter() {
    if (GetState() == 1) {
        Kill();
    } else if (GetState() == 0) {
        m_combat.SetAttackMask(5);
        m_combat.SetDefenseMask(4);
        // The shared description is constant and has a null source, so each shot fills in a copy
        // with itself as the source.
        HitDesc desc = gpp::kShotHit;
        desc.source = this;
        m_combat.SetAttack(desc);
        m_combat.SyncAttackToOwner();
        m_combat.m_pHitSource = this;
    }
}

// Adds half of the acceleration before the move and half after it, which keeps the path exact for
// constant acceleration. From rest with acceleration 10 and a step of 0.1, the speed is 0.5 during
// the move, the shot travels 0.05 and the speed ends at 1.0.
void GigaPlagueLaser::Update(float dt) {
    qzEntity::Update(dt);
    // The base update can end the shot, so a dead one is not moved any further.
    if (IsDead()) return;
    const float step = m_frameDt;
    const qzVec3 half = m_acceleration * (step * 0.5f);
    m_velocity = m_velocity + half;
    qzVec3 at = GetPosition() + m_velocity * step;
    // A slanted laser stops climbing (or falling) at its rise and flies on level.
    if (m_rise > 0.0f) at.y = std::min(at.y, m_startPos.y + m_rise);
    else if (m_rise < 0.0f) at.y = std::max(at.y, m_startPos.y + m_rise);
    // Only the position is limited, not the velocity, so the limit is applied again on each
    // update. With a start height of 5 and a rise of 2 the shot levels off at 7; a rise of 0 sets
    // no limit.
    m_transform.m_position = at;
    m_velocity = m_velocity + half;
    if (GetState() == 0 && m_env->m_camera && !m_env->m_camera->IsRectInView(at, gpp::kViewMargin, gpp::kViewMargin)) {
        m_stateMachine.RequestState(1);
    }
}

// Zero means the hit is ignored. That covers a shot already ending, plain touches and down
// strikes; other attacks damage it.
uint32_t GigaPlagueLaser::GetHitResponse(const HitInfo& hit) {
    if (GetState() == 1) return 0;
    if (hit.desc.attackKind == gpp::kPassKindTouch || hit.desc.attackKind == gpp::kPassKindDownStrike) return 0;
    return kHitDamage;
}

// ---- Phantom bomb --------------------------------------------------------------------------------------------

PhantomMonaBomb::PhantomMonaBomb(qzEnv* env, const qzVec3& start, const qzVec3& target, GigaPlagueBoss* owner,
                                 float delay)
    : qzEntity(env, nullptr), m_owner(owner), m_delay(delay), m_start(start), m_target(target), m_stateMachine(this),
      m_combat(this) {
    m_transform.m_position = start;
    m_objectType = OBJECTTYPE_ENCHANTRESS_BOSS_PROJ;
    m_cullMode = 0;
    // Placeholder values: kWaiting does not read the tween, and entering kFlying restarts it.
    m_moveTween.m_t = 1.0f;
    m_moveTween.m_value = 0.0f;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_pAnim = gpp::ProjectileAnim(this, kBank, "phantomMonaIdle", -0.75f);
    m_pAnim->SetVisible(false);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    if (target.x < start.x) FaceLeft();
    m_stateMachine.RequestState(kWaiting);
}

PhantomMonaBomb::~PhantomMonaBomb() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

// Resolves the stored reference on each call and can return null once the boss is gone, so callers
// must check the result.
GigaPlagueBoss* PhantomMonaBomb::Owner() const { return static_cast<GigaPlagueBoss*>(m_owner.Get()); }

// The sprite is switched on before the base update, so the waiting and flying states can hide it
// again afterwards in the same frame.
void PhantomMonaBomb::Update(float dt) {
    if (m_pAnim && !IsDead()) m_pAnim->SetVisible(true);
    qzEntity::Update(dt);
}

// The tween value runs from 0 to 1 and serves as the fraction of the way from m_start to m_target,
// so one tween suits both the flight and the bobbing.
void PhantomMonaBomb::RestartTween(uint32_t curve, float duration) {
    m_moveTween.m_start = 0.0f;
    m_moveTween.m_change = 1.0f;
    m_moveTween.Init(curve, duration);
}

// Depends on the order of the state values: everything up to kHovering can be hit, while later
// states are already committed to an ending. Unlike the laser, the bomb does take down strikes.
uint32_t PhantomMonaBomb::GetHitResponse(const HitInfo& hit) {
    if (hit.desc.attackKind == gpp::kPassKindTouch) return 0;
    return GetState() <= kHovering ? kHitDamage : 0u;
}

void PhantomMonaBomb::OnKilled(HitInfo&) {
    if (GetState() <= kHovering) m_stateMachine.RequestState(kPopped);
}

// Hitting something pops the bomb just as being destroyed does. The state check keeps a bomb that
// is already about to blow on its course.
void PhantomMonaBomb::OnAttackLanded(CombatCore*, uint32_t) {
    if (GetState() <= kHovering) m_stateMachine.RequestState(kPopped);
}

// The effect and the explosion are added to the root entity rather than to the bomb, so they
// outlive the Kill at the end. A cross blast comes from the full countdown, a single explosion
// from an early pop.
void PhantomMonaBomb::Pop(bool cross) {
    PlayCombatSound(&m_sound, gpp::kSoundVanish);
    PlayCombatSound(&m_sound, gpp::kSoundExplode);
    const qzVec3 at = GetPosition();
    AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, at, gpp::kPopEffectKind);
    if (IsFacingLeft()) effect->FaceLeft();
    qzEntity::AddChild(m_env->GetRootEntity(), effect);
    if (cross) {
        Explosion::SpawnDelayed(m_env, at, 0, gpp::kCrossArm, -1);
    } else {
        qzEntity::AddChild(m_env->GetRootEntity(), new Explosion(m_env, at, 0, false, 0.0f, false, -1));
    }
    Kill();
}

void PhantomMonaBomb::OnStateEnter() {
    switch (GetState()) {
        case kFlying:
            RestartTween(gpp::kCurveQuadOut, gpp::kFlightTime);
            PlayCombatSound(&m_sound, gpp::kSoundGhost);
            PlayCombatSound(&m_sound, gpp::kSoundIgnite);
            m_blinkTimer = gpp::kBlink;
            break;
        case kHovering: {
            // The attack is armed here, on arrival, and not during the flight.
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            HitDesc desc = gpp::kBombHit;
            desc.source = this;
            m_combat.SetAttack(desc);
            m_combat.SyncAttackToOwner();
            m_combat.m_pHitSource = this;
            // The end of the flight becomes the low point of the bobbing. Arriving at height 4,
            // the bomb moves between 4 and 4.5, taking one second each way.
            m_start = GetPosition();
            m_target = m_start + qzVec3(0.0f, gpp::kBob, 0.0f);
            RestartTween(gpp::kCurveQuadInOut, gpp::kBobTime);
            break;
        }
        case kAboutToBlow: m_pAnim->Play("phantomMonaGonnaBlow", -1, 1.0f); break;
        case kPopped: Pop(false); break;
        case kExploded: Pop(true); break;
        default: break;
    }
}

// Left alone, a bomb with a delay of 0.5 blows after about 0.5 + 1.75 + 4 + 1 = 7.25 seconds. A
// missing owner counts as defeated.
void PhantomMonaBomb::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    const GigaPlagueBoss* owner = Owner();
    const bool ownerDefeated = !owner || owner->GetState() == GigaPlagueBoss::kStateDefeated;
    switch (GetState()) {
        case kWaiting:
            m_pAnim->SetVisible(false);
            // The attack was cut short (or the giant is gone): a bomb not yet out vanishes.
            if (!owner || !owner->IsAttackPartBusy()) {
                Kill();
                return;
            }
            if (t > m_delay) m_stateMachine.RequestState(kFlying);
            break;
        case kFlying:
            m_blinkTimer -= m_frameDt;
            if (m_blinkTimer <= 0.0f) {
                m_blinkTimer = gpp::kBlink;
                m_pAnim->SetVisible(!m_pAnim->m_visible);
            }
            m_moveTween.Advance(m_frameDt);
            m_transform.m_position = m_start + (m_target - m_start) * m_moveTween.m_value;
            if (m_moveTween.IsDone()) {
                m_pAnim->SetVisible(true);
                m_stateMachine.RequestState(kHovering);
            }
            // Tested after the arrival check, so if both hold in one frame the pop is requested
            // last. The sprite is shown first because the blink may have just hidden it.
            if (ownerDefeated) {
                m_pAnim->SetVisible(true);
                m_stateMachine.RequestState(kPopped);
            }
            break;
        case kHovering:
            m_moveTween.Advance(m_frameDt);
            m_transform.m_position = m_start + (m_target - m_start) * m_moveTween.m_value;
            if (m_moveTween.IsDone()) {
                // Swapping the two ends sends the bomb back the way it came.
                const qzVec3 from = m_start;
                m_start = m_target;
                m_target = from;
                RestartTween(gpp::kCurveQuadInOut, gpp::kBobTime);
            }
            if (ownerDefeated) m_stateMachine.RequestState(kPopped);
            else if (t > gpp::kHoverTime) m_stateMachine.RequestState(kAboutToBlow);
            break;
        case kAboutToBlow:
            // The owner is not consulted here: once the warning has begun, the cross blast follows
            // even if the boss is defeated.
            if (t > gpp::kWarningTime) m_stateMachine.RequestState(kExploded);
            break;
        default: break;
    }
}
