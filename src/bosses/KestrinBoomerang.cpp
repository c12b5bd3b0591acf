/*
 * Steers a boomerang by one direction, m_dir, whose parts are multiples of kSpeed and not a unit
 * vector. An update gathers the sides the body touched and the view bands it passed, lets Rebound
 * rewrite m_dir and m_bounces, then writes the velocity anew from m_dir, so nothing the physics
 * did to x or y lasts. Disarming ends that loop and leaves the body on its last velocity.
 */
#include "bosses/KestrinBoomerang.h"

#include <cmath>

#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace kestrin_boomerang {
constexpr float kDepth = 0.7f;
constexpr float kHeavyMass = 10000.0f;
const qzVec3 kHalf(1.2f, 1.2f, 0.0f);
constexpr uint32_t kMask = 5;
constexpr uint32_t kAttackMask = 13;
const HitDesc kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0x1000);

float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
}  // namespace kestrin_boomerang
namespace kr = kestrin_boomerang;

KestrinBoomerang::KestrinBoomerang(qzEnv* env, const qzVec3& position, const qzVec3& direction, bool steep)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_dir(direction), m_steep(steep) {
    m_objectType = kObjectType;
    m_transform.m_position = position;
    // The box utility stands its owner half a box above the point it is given; the boomerang sits on its point.
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kr::kHalf, position - qzVec3(0.0f, kr::kHalf.y, 0.0f), this,
                                        1.0f, 0, false);
    m_pBody->SetMass(kr::kHeavyMass);
    m_pBody->SetFilter(0, kr::kMask);
    m_pBody->SetGravityScale(0.0f);
    // OnStateEnter plays on m_pAnim, still null here, so this relies on the request staying
    // pending until after construction.
    m_stateMachine.RequestState(kStateFlying);
    AddComponent(&m_stateMachine, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("boomerangSpin", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kr::kDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    // After the state machine: the states read the contact sides of the last physics step.
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pAnim, 1.0f, 0, kr::kAttackMask);
    m_combat.SetAttack(kr::kHit);
    m_combat.SetAttackActive(true);
    if (direction.x < 0.0f) FaceLeft();
    else FaceRight();
    AddComponent(&m_combat, false);
}

KestrinBoomerang::~KestrinBoomerang() {
    // Members are destroyed before the qzEntity base, so its component list must not still point
    // at them.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

bool KestrinBoomerang::IsDisarmed() const {
    // A pending request outranks the current state, so a second Disarm in the same update asks for
    // nothing new.
    if (m_stateMachine.m_requestPending) return m_stateMachine.m_requestedState == kStateDisarmed;
    return GetState() == kStateDisarmed;
}

void KestrinBoomerang::Disarm() {
    if (!IsDisarmed()) m_stateMachine.RequestState(kStateDisarmed);
}

void KestrinBoomerang::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: m_pAnim->Play("boomerangSpin", -1, 1.0f); break;
        case kStateDisarmed:
            m_pBody->SetFilter(0, 0);
            m_combat.SetAttackActive(false);
            m_cullMode = 3;
            break;
        default: break;
    }
}

void KestrinBoomerang::Rebound(uint8_t touching, bool aboveBand, bool belowBand) {
    const bool right = (touching & kTouching_Right) != 0;
    const bool left = (touching & kTouching_Left) != 0;
    // Only the side it flies toward counts, so a contact that lingers after the turn cannot flip
    // it back.
    if ((m_dir.x > 0.0f && right) || (m_dir.x < 0.0f && left)) {
        m_dir.x = -m_dir.x;
        if (IsFacingRight()) FaceLeft();
        else FaceRight();
        if (m_bounces == 0) {
            // A flat throw (1.5, -0.1) leaves its first wall as (-1.5, 1.1), a velocity of (-24,
            // 17.6).
            m_dir.y = 1.0f - m_dir.y;  // a flat throw climbs after its first wall
        } else if (m_steep) {
            // The climb alternates between steep and shallow.
            const bool toFull = std::fabs(m_dir.x) < 1.0f || std::fabs(m_dir.y) <= 0.5f;
            m_dir.y = toFull ? kr::Sign(m_dir.y) : kr::Sign(m_dir.y) * 0.5f;
        }
        ++m_bounces;
    }
    // Works on the m_dir and m_bounces the wall step may just have changed, so a corner can count
    // as two bounces.
    bool vertical = false;
    if (m_dir.y > 0.0f) vertical = (touching & kTouching_Up) || aboveBand;
    else if (m_dir.y < 0.0f) vertical = (touching & kTouching_Down) || belowBand;
    if (vertical) {
        m_dir.y = -m_dir.y;
        if (m_bounces == 0) {
            // A steep throw (1, -0.9) leaves the floor at (1, 0.45); its next wall then finds 0.45
            // <= 0.5 and raises y to 1.
            m_dir.y *= 0.5f;
            m_dir.x = kr::Sign(m_dir.x);
        } else if (!m_steep && m_bounces > 2) {
            // The horizontal speed alternates between full and half.
            const bool toFull = std::fabs(m_dir.y) < 1.0f || std::fabs(m_dir.x) <= 0.5f;
            // With y at 1.1, x runs 1.5, 0.5, 1, 0.5. If the first bounce was off the floor, y is
            // just 0.05 and x stays at full.
            m_dir.x = toFull ? kr::Sign(m_dir.x) : kr::Sign(m_dir.x) * 0.5f;
        }
        ++m_bounces;
    }
}

void KestrinBoomerang::OnStateUpdate() {
    if (GetState() != kStateFlying) return;
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = GetPosition();
    const bool above = m_dir.y > 0.0f && camera && camera->IsAboveView(at, -kViewBand, 1.0f);
    const bool below = m_dir.y < 0.0f && camera && camera->IsBelowView(at, -kViewBand, 1.0f);
    Rebound(m_pBody->m_touchingFlags, above, below);
    // Read first so that z survives the write.
    qzVec3 velocity = m_pBody->GetLinearVelocity();
    velocity.x = kSpeed * m_dir.x;
    velocity.y = kSpeed * m_dir.y;
    m_pBody->SetVelocity(velocity);
}
