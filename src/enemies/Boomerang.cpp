/*
 * Flies a thrown boomerang along a curve by turning one angle at a steady rate toward an end
 * angle, with its sine giving x and its cosine giving y. The constructor sets up sprite and combat
 * for an enemy or a player thrower, Throw picks both angles and the turning sense, and Update then
 * turns, faces and moves it until its lifetime is over. Throw has to follow construction: both
 * angles start at 0, which would send it straight up.
 */
#include "enemies/Boomerang.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
constexpr float kFacingEpsilon = 0.0001f;
constexpr float kDepth = -5.0f;
// Damage 2.0, no knockback, attack kind 2, re-hit after 1 s.
const HitDesc kBoomerangHit{2.0f, 0.0f, qzVec3(), 0, 2, 0.0f, 1.0f, 0, nullptr, 0.0f};
constexpr float kPlayerDamage = 1.0f;

// Players 0 and 1 add a bit of their own to the shared 0x2; a higher index gets 0x2 alone.
uint32_t AttackMaskOf(int32_t playerIndex) {
    switch (playerIndex) {
        case -1: return 1;
        case 0: return 0x82;
        case 1: return 0x42;
        default: return 2;
    }
}
}  // namespace

Boomerang::Boomerang(qzEnv* env, const qzVec3& position, int32_t playerIndex)
    : qzEntity(env, nullptr), m_combat(this), m_playerIndex(playerIndex) {
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(playerIndex < 0 ? kEnemyBank : kPlayerBank);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteIndex, true);
    }
    m_pAnim->Play(kSequence, -1, 1.0f, true);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 4, AttackMaskOf(playerIndex));
    m_combat.SetAttack(kBoomerangHit);
    m_combat.SetAttackPlayerIndex(playerIndex);
    if (playerIndex >= 0) {
        m_cullMode = 2;
        m_combat.GetAttackHitInfo().desc.damage = kPlayerDamage;
    }
    AddComponent(&m_combat, false);
    SetPosition(position + qzVec3(0.0f, kRaise, 0.0f));
}

// The combat component is a member, destroyed before the base class, so it has to leave the
// component list first.
Boomerang::~Boomerang() { RemoveComponent(&m_combat); }

void Boomerang::Throw(float direction, bool down) {
    // At 4.5 radians per second this turn takes about 1.05 s. For direction 1 it ends at sine -1,
    // the flight back.
    const float sweep = 3.0f * kPi / 2.0f;
    if (!down) {
        m_angle = 0.0f;
        m_endAngle = direction > 0.0f ? sweep : -sweep;
        m_increasing = direction > 0.0f;
    } else {
        // Direction 1 starts at 2 pi / 3, so x is 0.87 and y is -0.5, and turns through 0 to -pi,
        // where y is -1.
        m_angle = direction * 2.0f * kPi / 3.0f;
        m_endAngle = direction > 0.0f ? -kPi : kPi;
        m_increasing = direction <= 0.0f;
    }
    FaceAlong(qzVec3(std::sin(m_angle), std::cos(m_angle), 0.0f));
}

void Boomerang::FaceAlong(const qzVec3& vector) {
    if (vector.x < -kFacingEpsilon) FaceLeft();
    else if (vector.x > kFacingEpsilon) FaceRight();
    // The flip is a toggle, so it runs only when the sprite's state and the heading disagree;
    // headings inside the epsilon keep the last facing.
    const bool flipped = m_transform.m_scale.y < 0.0f;
    if ((vector.y > kFacingEpsilon && flipped) || (vector.y < -kFacingEpsilon && !flipped)) FlipVertical();
}

void Boomerang::Update(float dt) {
    qzEntity::Update(dt);
    if (m_playerIndex >= 0 && m_localTime > kPlayerCullAge) m_cullMode = 4;
    if (m_localTime > kLifetime) {
        m_flags |= kEntityFlag_Dead;
        return;
    }
    const float step = kTurnRate * m_frameDt;
    ApproachValue(m_endAngle, m_angle, m_increasing ? step : -step);
    const float s = std::sin(m_angle), c = std::cos(m_angle);
    FaceAlong(qzVec3(s, c, 0.0f));
    Move(qzVec3(kSpeedX * s, kSpeedY * c, 0.0f));
}
