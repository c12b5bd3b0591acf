#include "objects/SnowFallPiece.h"

#include "objects/MovingPlatform.h"
#include "objects/PathMotionComponent.h"
#include "objects/SnowFall.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSplineComponent.h"

namespace {
constexpr float kSnowFallPieceSpriteOffset = -0.79f, kSnowFallPieceSpriteDepth = 2.9f;

// The platform's left, middle or right cell, whichever the landing point is nearest.
float CellX(float x, float centre) {
    if (x <= centre - SnowFallPiece::kHalfCell) return centre - SnowFallPiece::kCell;
    if (x >= centre + SnowFallPiece::kHalfCell) return centre + SnowFallPiece::kCell;
    return centre;
}
}  // namespace

SnowFallPiece::SnowFallPiece(qzEnv* env, MovingPlatform* platform, const qzVec3& position)
    : qzEntity(env, platform ? platform->m_spawnPoint : nullptr), m_platform(platform) {
    const qzVec3 centre = platform && platform->GetBody() ? platform->GetBody()->GetPosition() : position;
    const qzVec3 feet(CellX(position.x, centre.x), centre.y + kHalfCell, position.z);

    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, qzVec3(kHalfCell, kHalfCell, 1.0f), this, 0.0f, 0,
                                             false);
    m_body->m_carrier = 1;  // riders take on its step
    m_body->SetMass(kMass);
    m_body->SetFilter(1, 0);
    AttachPhysics(m_body);
    SetPosition(GetPosition());

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(SnowFall::kBank);
    m_anim->Play("onSpikes", -1, 1.0f, true);
    m_anim->m_localOffset = qzVec3(kSnowFallPieceSpriteOffset, kSnowFallPieceSpriteOffset, kSnowFallPieceSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    // Kept as built relative to the platform, so a loop's jump puts it back on the same cell.
    if (platform) m_offset = GetPosition() - platform->GetPosition();
}

void SnowFallPiece::Update(float dt) {
    qzEntity::Update(dt);
    auto* platform = static_cast<MovingPlatform*>(m_platform.Get());
    if (!platform || !platform->GetBody()) return;
    const PathMotionComponent* motion = platform->GetPathMotion();
    const bool jumped = motion && motion->m_follower && motion->m_follower->m_jumped;
    // As the platform's own spike boxes: the jump's frame also sweeps on by the time carried past the path's end.
    if (jumped || dt <= 0.0f) SetPosition(platform->GetPosition() + m_offset);
    if (dt > 0.0f) m_body->m_pendingMove += platform->GetBody()->m_pendingMove;
}
