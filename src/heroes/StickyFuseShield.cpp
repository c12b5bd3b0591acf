/*
 * Draws a shield sprite with two orbiters on opposite sides of it, moved by one tween that serves
 * twice: its run from 0 to 1 opens the ring, and after Close the same run draws it in. Update
 * advances the tween before Radius reads it, then places each orbiter by hand around the owner's
 * position. The sprites are not handed to an entity, so this class updates and deletes them
 * itself.
 */
#include "heroes/StickyFuseShield.h"

#include <cmath>

#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kEaseCurve = 17;
constexpr float kOpenTime = 0.25f, kOpenStep = 1.0f / 15.0f;
constexpr float kCloseTime = 0.13333334f, kCloseStep = 0.125f;
constexpr float kShieldDepth = -5.4f, kOrbiterLift = 0.3f, kPositiveDepthRaise = 8.0f;
constexpr float kDegrees = 57.29578f;

qzAnimComponent* NewAnim(const char* sequence) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(StickyFuseShield::kBank);
    anim->Play(sequence, -1, 1.0f, true);
    return anim;
}
}  // namespace

uint32_t StickyFuseShield::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

StickyFuseShield::StickyFuseShield(const qzTransformComponent* owner) : m_pOwner(owner) {
    m_pShield = NewAnim("shield");
    m_pShield->StoreOffset(qzVec3(0.0f, 0.0f, kShieldDepth));
    m_pShield->SetParent(owner, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    for (qzAnimComponent*& orbiter : m_pOrbiters) orbiter = NewAnim("orbiter");
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
    m_tween.Init(kEaseCurve, kOpenTime);
    m_tween.m_step = kOpenStep;
}

StickyFuseShield::~StickyFuseShield() {
    delete m_pShield;
    for (qzAnimComponent* orbiter : m_pOrbiters) delete orbiter;
}

void StickyFuseShield::AdjustDepth(float z, float depth) {
    // Calls add up: a z of 1 moves the shield by 9, a z of -1 by -1. The orbiters follow, since
    // Update takes their depth from the shield's offset.
    if (z > 0.0f) z += kPositiveDepthRaise;
    m_pShield->m_localOffset.z += z;
    (void)depth;  // the sprites sort by their z alone
}

void StickyFuseShield::Close() {
    if (!m_tween.IsDone()) {
        // With the value at its end, both closing branches of Radius give 0.6, so a shield closed
        // early snaps in with no closing run.
        m_tween.m_t = 1.0f;
        m_tween.m_value = m_tween.m_start + m_tween.m_change;
    } else {
        m_tween.Init(kEaseCurve, kCloseTime);
        m_tween.m_step = kCloseStep;
    }
    m_pShield->SetVisible(false);
    m_bClosing = 1;
}

float StickyFuseShield::Radius() const {
    if (!m_bClosing) return m_tween.m_value * kOpenRadius;
    // The tween runs upward again while closing, so its value is taken off the open radius: 0
    // gives 2.8, 0.5 gives 1.7 and 1 gives 0.6.
    return m_tween.IsDone() ? kClosedRadius : kOpenRadius - (kOpenRadius - kClosedRadius) * m_tween.m_value;
}

void StickyFuseShield::Update(float dt) {
    m_tween.Advance(dt);
    m_pShield->Update(dt);
    m_angle += kSpin * dt;
    // The speeds add up to 11 radians a second once closing.
    if (m_bClosing) m_angle += kClosingSpin * dt;
    const float r = Radius();
    const qzVec3 centre = m_pOwner ? m_pOwner->m_position : qzVec3();
    // The second orbiter is half a turn ahead of the first. Neither has a parent, so the position
    // must be written on each update.
    for (int i = 0; i < 2; ++i) {
        qzAnimComponent* orbiter = m_pOrbiters[i];
        const float a = float(i) * kPi + m_angle;
        // (0, r) turned by a about z.
        const qzVec3 offset(-r * std::sin(a), r * std::cos(a), 0.0f);
        orbiter->m_position = qzVec3(centre.x + offset.x, centre.y + offset.y, m_pShield->m_localOffset.z + kOrbiterLift);
        // The sprite by the offset's direction in whole degrees.
        const int32_t t = int32_t(std::atan2(offset.y, offset.x) * kDegrees);
        const int32_t at = t < 0 ? -t : t;
        const char* sequence = "orbiter";
        float rotation = 0.0f;
        // Directions within 30 degrees of an axis use the straight sprite: right is turned by pi,
        // up by pi/2, down by -pi/2 and left not at all.
        if (at <= 30) rotation = kPi;
        else if (at >= 60 && at <= 120) rotation = t < 0 ? -kPi / 2.0f : kPi / 2.0f;
        else if (at > 150) rotation = 0.0f;
        else {
            // Only 31 to 59 and 121 to 150 degrees on either side get here, so the tests below
            // just pick the quadrant: 45 gives pi/2, -45 gives pi, 135 gives a full turn and -135
            // gives -pi/2.
            sequence = "orbiterAngle";
            if (t >= -89 && t <= -1) rotation = kPi;
            else if (t >= 1 && t <= 89) rotation = kPi / 2.0f;
            else rotation = t < -90 ? -kPi / 2.0f : 2.0f * kPi;
        }
        if (!orbiter->IsSequence(sequence)) orbiter->SetSequence(sequence);
        orbiter->m_rotation = rotation;
        orbiter->Update(dt);
    }
}
