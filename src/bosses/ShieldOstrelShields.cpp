/*
 * Flies two kinds of thrown shield and answers the blows that land on them. The big shield
 * integrates its own position: each update moves it first, then the current flight mode sets the
 * acceleration, velocity or tween targets that the next update uses. A straight throw passes
 * through hover and home-back to the caught state, which kills it; ThrowArc replaces that path
 * with two tweens for x and y. The return legs need SetThrower to have been called. The small
 * shield leaves movement to its physics body and only flips the signs of its direction, from which
 * it sets the velocity on every update.
 */
#include "bosses/ShieldOstrelShields.h"

#include <algorithm>
#include <cmath>

#include "save/BodySwap.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace shield_ostrel_shields {
constexpr int32_t kSoundBlock = NamedSoundEvents::Id("EFFECT_SHIELDOSTREL_BLOCK");
constexpr int32_t kSoundCatch = NamedSoundEvents::Id("EFFECT_TINKEROSTREL_CATCH");
// The ids are compile-time constants, so one that comes out as zero or less stops the build here.
static_assert(kSoundBlock > 0 && kSoundCatch > 0, "the shields' sounds are named events");
// A curve code is the tween family times four plus the easing end, the form that Init is given
// below.
constexpr uint32_t kQuadIn = qzTween::kQuad * 4 + qzTween::kIn;
constexpr uint32_t kQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr uint32_t kQuartOut = qzTween::kQuart * 4 + qzTween::kOut;
// The y time is half the x time, so two vertical legs, out to the bulge and on to the end, fit
// into one horizontal crossing.
constexpr float kArcXTime = 1.0f, kArcYTime = 0.5f;
constexpr float kBigDepth = -2.75f, kSmallDepth = 0.7f;
constexpr float kSlowing = 0.8f;          // of the launch speed, per second
constexpr float kTurnBack = 3.0f;         // braking past the turn-back point, of the speed per second
// By then the slowing has taken about 0.8 * 0.9 = 0.72 of the launch speed, so the shield stops
// dead from roughly 0.28 of it.
constexpr float kStraightTime = 0.9f;     // a throw without a turn-back point hovers after this
constexpr float kStopSpeed = 10.0f;       // a turn-back throw slower than this hovers
constexpr float kBottomBand = 2.4f;       // a turn-back throw this near the view's bottom turns back
constexpr float kReturnRamp = 100.0f;     // speed gained each second on the way home
constexpr float kSwoopDrop = 8.0f, kSwoopRange = 12.8f;
constexpr float kCatchRange = 1.0f;       // squared
constexpr float kCaughtTime = 0.02f;
constexpr uint32_t kSmallShieldRow = 16;
const qzVec3 kSmallHalf(0.4f, 0.4f, 0.0f);
constexpr float kSmallMass = 10000.0f;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// A finished linear tween, as a shield starts with.
qzTween FinishedTween() {
    qzTween tween;
    tween.m_t = 1.0f;
    tween.m_value = tween.m_previous = 1.0f;
    return tween;
}
// The depth goes into the sprite's offset, so the entity's own z stays free for the flight. If the
// bank is null or absent from the data none is set, which is why callers test GetBank before Play.
qzAnimComponent* ShieldAnim(qzEntity* owner, const char* bank, float depth) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (bank && qzFileReader::IsInData(bank)) anim->SetAnb(bank);
    anim->StoreOffset(qzVec3(0.0f, 0.0f, depth));
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    owner->AddComponent(anim, true);
    return anim;
}
}  // namespace shield_ostrel_shields
namespace sos = shield_ostrel_shields;

const HitDesc BigShield::kHit = HitRow(2.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.0f, 0);
const HitDesc SmallShield::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0x1000);

// ---- The big shield ----

BigShield::BigShield(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_velocity(velocity) {
    m_cullMode = 0;
    SetPosition(position);
    // The launch speed is kept apart from the velocity: braking is scaled by it, and it later
    // becomes the cap for the flight home.
    m_speed = qzVec3Length(velocity);
    qzVec3Normalize(velocity, m_direction);
    m_xTween = m_yTween = sos::FinishedTween();
    m_pAnim = sos::ShieldAnim(this, kBank, sos::kBigDepth);
    if (m_pAnim->GetBank()) m_pAnim->Play("bigShield", -1, 1.0f);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.m_bSyncFacing = false;
    AddComponent(&m_combat, false);
    m_stateMachine.RequestState(kStateActive);
}

// The state machine, sound and combat core are members, destroyed before the base class, so they
// are unregistered here while they still exist.
BigShield::~BigShield() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void BigShield::ThrowArc(float x, float y, float z, float arcHeight) {
    m_flightMode = kModeArcOut;
    m_xTween.Init(sos::kQuadOut, sos::kArcXTime);
    m_yTween.Init(sos::kQuartOut, sos::kArcYTime);
    m_arcStart = GetPosition();
    m_arcEnd = qzVec3(x, y, z);
    m_arcHeight = arcHeight;
    // The first vertical leg aims at the midpoint height plus arcHeight, not at the landing
    // height. From y 0 to y 4 with arcHeight 3 it aims at 2 + 3 = 5; UpdateArcOut then switches
    // the target to 4.
    m_arcTarget = qzVec3(x, m_arcStart.y + (y - m_arcStart.y) * 0.5f + arcHeight, z);
    m_arcRising = true;
}

void BigShield::OnBlocked(HitInfo&) { m_sound.Play(0, sos::kSoundBlock); }

void BigShield::OnStateEnter() {
    switch (GetState()) {
        case kStateActive:
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(4);
            m_combat.SetAttack(kHit);
            m_combat.m_bAttackLanded = 0;
            break;
        case kStateCaught:
            // The entity outlives the catch by a moment, so the sprite is hidden and both masks
            // are cleared until OnStateUpdate kills it.
            m_pAnim->SetVisible(false);
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        default: break;
    }
}

void BigShield::OnStateUpdate() {
    const float dt = m_frameDt;
    if (GetState() == kStateCaught) {
        if (m_stateMachine.GetStateTime() > sos::kCaughtTime) Kill();
        return;
    }
    // Half the acceleration goes in before the move and half after, which makes the step exact for
    // constant acceleration whatever the frame time.
    m_velocity += m_acceleration * (dt * 0.5f);
    qzVec3 at = GetPosition() + m_velocity * dt;
    m_velocity += m_acceleration * (dt * 0.5f);
    SetPosition(at);
    if (m_flightMode == kModeArcOut || m_flightMode == kModeArcBack) {
        m_xTween.Advance(dt);
        m_yTween.Advance(dt);
        // In the arcs the tweens overwrite the x and y just integrated; only z is kept from the
        // step above.
        SetPosition(qzVec3(sos::Lerp(m_arcStart.x, m_arcTarget.x, m_xTween.m_value),
                           sos::Lerp(m_arcStart.y, m_arcTarget.y, m_yTween.m_value), GetPosition().z));
    }
    switch (m_flightMode) {
        case kModeStraight: UpdateStraight(dt); break;
        case kModeHover:
            m_velocity = m_acceleration = qzVec3();
            if (m_localTime > m_hoverTime) {
                // m_speed still holds the launch speed here. It becomes the cap and the shield
                // restarts from rest: at 100 per second, a throw launched at 25 is back to full
                // speed after 0.25 seconds.
                m_speedRamp = sos::kReturnRamp;
                m_speedCap = m_speed;
                m_speed = 0.0f;
                m_flightMode = kModeHomeBack;
            }
            break;
        case kModeHomeBack: UpdateHomeBack(dt); break;
        case kModeArcOut: UpdateArcOut(); break;
        case kModeArcBack: UpdateArcBack(); break;
        default: break;
    }
}

void BigShield::UpdateStraight(float) {
    m_acceleration = m_direction * (-m_speed * sos::kSlowing);
    // Exactly 0 means that no turn-back point is set, so a turn-back at x = 0 cannot be expressed.
    if (m_turnBackX == 0.0f) {
        if (m_localTime > sos::kStraightTime) {
            m_flightMode = kModeHover;
            m_localTime = 0.0f;
        }
        return;
    }
    // A turn-back throw drops the steady slowing set above and holds its speed until a turn
    // condition is met.
    m_acceleration = qzVec3();
    const qzVec3 at = GetPosition();
    bool turn = (m_velocity.x < 0.0f && at.x < m_turnBackX) || (m_velocity.x > 0.0f && at.x > m_turnBackX);
    if (const qzGameCamera* camera = m_env->m_camera) {
        const qzBox view = camera->GetViewRect();
        const qzVec3 low = view.GetMin(), high = view.GetMax();
        turn = turn || at.y < low.y + sos::kBottomBand || at.x > high.x || at.x < low.x;
    }
    // Braking is three times the launch speed per second: a throw at 40 loses 120 per second and
    // falls to the stop speed of 10 in about 0.25 seconds. A throw launched below 10 hovers on its
    // first update.
    if (turn) m_acceleration = m_direction * (-m_speed * sos::kTurnBack);
    if (qzVec3Length(m_velocity) < sos::kStopSpeed) {
        m_velocity = m_acceleration = qzVec3();
        m_flightMode = kModeHover;
        m_localTime = 0.0f;
    }
}

void BigShield::UpdateHomeBack(float dt) {
    const qzEntity* thrower = m_thrower.Get();
    // After the hover the velocity is zero, so a shield that never had a thrower hangs where it
    // is, while one that loses its thrower on the way flies on at its last velocity.
    if (!thrower) return;  // keeps its course
    const qzVec3 at = GetPosition();
    qzVec3 aim = thrower->GetPosition();
    const float dx = aim.x - at.x;
    if (m_swoopReturn) {
        // The return bends to the side opposite the throw's vertical direction. For an upward or
        // level throw, 6.4 away in x, the aim is 8 * 0.5 = 4 below the thrower; the offset shrinks
        // to zero as dx does, so the path still ends at the hand.
        const float s = m_direction.y >= 0.0f ? 1.0f : -1.0f;
        aim.y -= s * sos::kSwoopDrop * std::clamp(std::fabs(dx) / sos::kSwoopRange, 0.0f, 1.0f);
    }
    const qzVec3 d = aim - at;
    // Steering by angle needs no division by the distance, so a shield exactly on its aim is no
    // special case.
    const float angle = std::atan2(d.y, d.x);
    if (m_speedRamp != 0.0f) {
        m_speed += m_speedRamp * dt;
        if (m_speed >= m_speedCap) {
            m_speed = m_speedCap;
            m_speedRamp = 0.0f;
        }
    }
    m_velocity.x = std::cos(angle) * m_speed;
    m_velocity.y = std::sin(angle) * m_speed;
    if (d.x * d.x + d.y * d.y + d.z * d.z < sos::kCatchRange) {
        m_sound.Play(0, sos::kSoundCatch);
        if (GetState() != kStateCaught) m_stateMachine.RequestState(kStateCaught);
    }
}

void BigShield::UpdateArcOut() {
    m_velocity = m_acceleration = qzVec3();
    // This must run before the x test below: even if one long frame finishes both tweens, the
    // target's y is already the landing height when the return leg copies it.
    if (m_yTween.IsDone() && m_arcRising) {
        m_arcRising = false;
        m_yTween.Init(sos::kQuadIn, sos::kArcYTime);
        m_arcStart.y = m_arcTarget.y;
        m_arcTarget.y = m_arcEnd.y;
    }
    if (!m_xTween.IsDone()) return;
    const qzEntity* thrower = m_thrower.Get();
    if (!thrower) return;  // without a thrower it rests where it landed
    m_flightMode = kModeArcBack;
    m_xTween.Init(sos::kQuadIn, sos::kArcXTime);
    m_yTween.Init(sos::kQuadOut, sos::kArcYTime);
    // The target now holds the landing point, so the way back starts there.
    m_arcStart = m_arcTarget;
    m_arcTarget = thrower->GetPosition();
    m_arcRising = true;
    // Here arcHeight is subtracted, so the return bulges to the other side of the line. From y 4
    // back to a thrower at y 0 with arcHeight 3, the first leg aims at 2 - 3 = -1.
    m_arcTarget.y = m_arcStart.y + (m_arcTarget.y - m_arcStart.y) * 0.5f - m_arcHeight;
}

void BigShield::UpdateArcBack() {
    if (m_yTween.IsDone()) {
        m_arcStart.y = m_arcTarget.y;
        m_arcRising = !m_arcRising;
        m_yTween.Init(sos::kQuadIn, sos::kArcYTime);
    }
    const qzEntity* thrower = m_thrower.Get();
    if (!thrower) return;
    // The target is read afresh on each update, so the arc bends after a moving thrower. If the
    // thrower is gone, the last target stands.
    m_arcTarget = thrower->GetPosition();
    if (m_arcRising) m_arcTarget.y = m_arcStart.y + (m_arcTarget.y - m_arcStart.y) * 0.5f - m_arcHeight;
}

// ---- The small shield ----

SmallShield::SmallShield(qzEnv* env, qzEntity* owner, const qzVec3& position, const qzVec3& direction)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_direction(direction), m_owner(owner) {
    m_cullMode = 0;
    m_transform.m_position = position;
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, sos::kSmallHalf,
                                        position - qzVec3(0.0f, sos::kSmallHalf.y, 0.0f), this, 1.0f, 0, false);
    // Velocity is set on every update and gravity is switched off, so the flight stays straight
    // between bounces.
    m_pBody->SetMass(sos::kSmallMass);
    m_pBody->SetFilter(0, 5);
    m_pBody->SetGravityScale(0.0f);
    AddComponent(&m_stateMachine, false);
    m_pAnim = sos::ShieldAnim(this, BodySwap::GetAnimBankPath(0, sos::kSmallShieldRow), sos::kSmallDepth);
    if (m_pAnim->GetBank()) m_pAnim->Play("smallShield", -1, 1.0f);
    AttachPhysics(m_pBody);
    AddComponent(&m_sound, false);
    m_combat.Init(env, m_pAnim, 1.0f, 4, 13);
    m_combat.SetAttack(kHit);
    m_combat.m_bAttackLanded = 0;
    m_combat.SetAttackActive(true);
    AddComponent(&m_combat, false);
    // The sprite must start out facing the way it flies, because later code only flips the facing
    // together with the sign of x.
    if (direction.x < 0.0f) FaceLeft();
    else FaceRight();
    m_stateMachine.RequestState(kStateFlying);
}

SmallShield::~SmallShield() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void SmallShield::OnBlocked(HitInfo& hit) {
    m_sound.Play(0, sos::kSoundBlock);
    const qzVec3 at = GetPosition();
    const qzVec3& from = hit.origin;
    // An axis turns only if the shield was moving toward the blow's origin. One flying left and
    // struck from the left turns right; a second blow from the left then leaves it alone instead
    // of sending it back.
    if ((from.x < at.x && m_direction.x < 0.0f) || (from.x > at.x && m_direction.x > 0.0f)) {
        m_direction.x = -m_direction.x;
        FlipFacing();
    }
    if ((from.y < at.y && m_direction.y < 0.0f) || (from.y > at.y && m_direction.y > 0.0f)) m_direction.y = -m_direction.y;
}

void SmallShield::OnStateEnter() {
    if (m_pAnim->GetBank()) m_pAnim->Play("smallShield", -1, 1.0f);
}

void SmallShield::OnStateUpdate() {
    // The side is tested against the direction of travel, so a contact that lasts several frames
    // turns the shield once and does not make it jitter against the wall.
    if ((m_direction.x > 0.0f && m_pBody->IsTouchingSide(false)) || (m_direction.x < 0.0f && m_pBody->IsTouchingSide(true))) {
        m_direction.x = -m_direction.x;
        FlipFacing();
    }
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = GetPosition();
    const uint8_t touching = m_pBody->m_touchingFlags;
    // The else keeps one update from turning y twice. A direction with y at zero matches neither
    // branch and stays level, and without a camera only contacts turn the shield.
    if (m_direction.y > 0.0f) {
        if ((touching & kTouching_Up) || (camera && camera->IsAboveView(at, -kViewBand, 1.0f))) m_direction.y = -m_direction.y;
    } else if (m_direction.y < 0.0f) {
        if ((touching & kTouching_Down) || (camera && camera->IsBelowView(at, -kViewBand, 1.0f))) m_direction.y = -m_direction.y;
    }
    // Each component is scaled separately and the direction is not normalised: (1, -1) gives (16,
    // -16), about 22.6 along the diagonal.
    m_pBody->SetVelocity(qzVec3(kSpeed * m_direction.x, kSpeed * m_direction.y, 0.0f));
}
