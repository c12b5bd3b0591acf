/*
 * Drives a show coin through a state machine. Entering a state stores its start and end points and
 * restarts a tween that runs from 0 to 1; updating it turns the tween or the state time into a
 * position. The base point changes its role with the state: start of a flight, centre of the ring
 * or centre of the spiral. Only the flight to the target requests the next state by itself; the
 * other changes are asked for from outside. Spiral and blink end by marking the coin dead.
 */
#include "objects/OrbitCoin.h"

#include <cmath>

#include "combat/Debris.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kOrbitCoinCurveQuadIn = 0, kCurveSineOut = 17, kCurveCircIn = 20;
constexpr float kFormationTime = 1.0f;
constexpr float kOrbitRampTime = 1.4f;
constexpr float kOrbitRadius = 2.6f, kOrbitOpenTime = 0.4f, kOrbitFlatten = 0.7f;
constexpr float kSideSwitch = 0.9f;  // |sin| past which the coin has crossed the target's top or bottom
constexpr float kSpiralStartAngle = 2.1f, kSpiralTweenTime = 1.2f;
constexpr float kScrollTime = 4.5f;
const qzVec3 kTargetOffset{0.3f, 2.2f, 0.0f};
const qzVec3 kSpiralCentreOffset{0.4f, 1.2f, 0.0f};  // below and left of the camera's centre

qzVec3 LerpVec(const qzVec3& a, const qzVec3& b, float t) { return a + (b - a) * t; }

// (0, radius, 0) turned about the z axis.
qzVec3 TurnUp(float radius, float angle) { return qzVec3(-radius * std::sin(angle), radius * std::cos(angle), 0.0f); }
}  // namespace

OrbitCoin::OrbitCoin(qzEnv* env, const qzVec3& position, qzEntity* target, uint8_t index)
    : qzEntity(env, nullptr), m_base(position), m_target(target), m_stateMachine(this), m_index(index) {
    m_objectType = OBJECTTYPE_ORBIT_COIN;
    m_cullMode = 2;
    m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_sprite->SetAnb(kBank);
    m_sprite->Play("idle", -1, 1.0f);
    m_sprite->StoreOffset(qzVec3(0.0f, 0.0f, kFirstDepth));
    m_sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_sprite, true);
    SetPosition(position);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Formation);
}

qzVec3 OrbitCoin::FormationPoint(const qzVec3& base, uint8_t index) {
    const float column = float(index % 4), row = float(index / 4);
    const float stagger = (index & 1) ? 0.25f : -0.25f;
    return base + qzVec3(0.0f, 0.8f, 0.0f) + qzVec3(column * 1.2f - 1.6f, row * 1.2f + 0.2f + stagger, 0.0f);
}

void OrbitCoin::StartTween(uint32_t curve, float duration) {
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
    m_tween.Init(curve, duration);
}

void OrbitCoin::FollowTween(float dt) {
    m_tween.Advance(dt);
    SetPosition(LerpVec(m_base, m_to, m_tween.m_value));
}

void OrbitCoin::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Formation:
            m_base = GetPosition();
            m_to = FormationPoint(m_base, m_index);
            StartTween(kCurveSineOut, kFormationTime);
            break;
        case kState_ToTarget: {
            m_base = GetPosition();
            // Read once on entry, so the coin does not chase a target that walks on. Without a
            // target it flies to a point near its own place.
            const qzVec3 at = m_target ? m_target->GetPosition() : m_base;
            // One draw each, in this order.
            const qzVec3 direction = qzRandomUnitVector2D();
            const float length = qzRandomRange(0.0f, 0.5f);
            m_to = at + kTargetOffset + direction * length;
            StartTween(kCurveSineOut, kToTargetTime);
            break;
        }
        case kState_Orbit:
            m_base = GetPosition();
            // Spreads the coins along the ring by 0.2 radians each: index 0 starts at -1 and index
            // 5 at 0.
            m_angle = float(m_index) * 0.2f - 1.0f;
            StartTween(kOrbitCoinCurveQuadIn, kOrbitRampTime);
            break;
        case kState_Spiral: {
            const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
            // The view centre is taken once; a camera that moves later does not drag the spiral
            // along.
            m_base = (camera ? camera->GetViewRect().m_centre : qzVec3()) - kSpiralCentreOffset;
            m_to = m_base;
            m_angle = kSpiralStartAngle;
            StartTween(kCurveCircIn, kSpiralTweenTime);
            break;
        }
        case kState_Blink: m_base = GetPosition(); break;
        default: break;
    }
}

void OrbitCoin::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (m_stateMachine.GetState()) {
        case kState_Formation: FollowTween(dt); break;
        case kState_ToTarget:
            FollowTween(dt);
            if (m_tween.m_value >= 1.0f || m_tween.IsDone()) m_stateMachine.RequestState(kState_Orbit);
            break;
        case kState_Orbit: Orbit(dt); break;
        case kState_Spiral: Spiral(dt); break;
        case kState_Blink:
            // Toggles on every update, so the flicker follows the frame rate: about 15 changes in
            // 0.25 s at 60 frames a second.
            m_sprite->SetVisible(!m_sprite->m_visible);
            if (m_stateMachine.GetStateTime() >= kBlinkTime) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

void OrbitCoin::Orbit(float dt) {
    m_tween.Advance(dt);
    m_sprite->m_speed = 1.0f;
    // The ramp takes the turning speed from 3 to 8 radians per second.
    const float speed = 5.0f * m_tween.m_value + 3.0f;
    // Neighbours circle in opposite directions.
    m_angle += (m_index & 1) ? speed * dt : -speed * dt;
    // Opening from radius 0 lets the coin leave its arrival point without a jump.
    const float radius = kOrbitRadius * m_stateMachine.GetStateProgress(kOrbitOpenTime);
    const qzVec3 flat = TurnUp(radius, m_angle);
    // Each coin's ring leans by its own angle about x, which also makes it wobble.
    const float tilt = m_angle * 0.1f * float(m_index + 1);
    const float y = flat.y * std::cos(tilt);
    SetPosition(qzVec3(m_base.x + flat.x, m_base.y + y * kOrbitFlatten, 0.0f));

    const float s = std::sin(m_angle);
    // As x is -radius * sin, the sine nears 1 at the far left and -1 at the far right. The sign
    // lets the depth switch once per side; without it the depth would flip on each frame spent
    // past 0.9. The first switch, from the starting depth 1.6, gives the near one.
    if ((m_sideSign <= 0.0f && s > kSideSwitch) || (m_sideSign > 0.0f && s < -kSideSwitch)) {
        m_sideSign = -m_sideSign;
        m_depth = m_depth == kNearDepth ? kFarDepth : kNearDepth;
    }
    m_sprite->m_localOffset.z = m_depth;
}

void OrbitCoin::Spiral(float dt) {
    // The radius shrinks over 5 s but the burst comes at 4.8 s, when 0.04 * 11.2 = 0.45 of it is
    // left.
    const float p = m_stateMachine.GetStateProgress(kSpiralTime);
    const float radius = (1.0f - p) * kSpiralRadius;
    m_angle -= (2.0f * p + 4.0f) * dt;
    SetPosition(m_base + TurnUp(radius, m_angle));
    m_sprite->m_localOffset.z = 0.0f;
    m_sprite->GetSprite().m_drawFactor = m_stateMachine.GetStateProgress(kScrollTime) * 6.5f - 2.0f;
    if (m_stateMachine.GetStateTime() >= kBurstTime) {
        Debris::SpawnResearchParticles(m_env, GetPosition());
        Debris::SpawnPaletteSparkleBurst(m_env, GetPosition());
        m_flags |= kEntityFlag_Dead;
    }
}
