/*
 * Builds a small falling hazard that damages what it meets, stops sliding once it is on the ground
 * and removes itself when its time is up. The constructor sets up sprite, body and attack; from
 * then on Update alone steers it, using the body's ground contact and the object's own clock.
 */
#include "heroes/Caltrops.h"

#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace {
// A spike underfoot: light damage, a short stun.
const HitDesc kCaltropHit = HitRow(1.0f, 10.0f, 0.0f, 1.0f, 0, 2, 0.1f, 0.5f, 0);
}  // namespace

Caltrops::Caltrops(tqEnv* env, const qzVec3& position, const qzVec3& ownerPosition, const qzVec3& velocity,
                   bool more)
    : LevelObject("Caltrops", env, nullptr, position), m_lifetime(more ? kUpgradedLifetime : kLifetime) {
    qzVec3 start = position;
    qzBox box;
    box.Set(position, kHalfSize, kHalfSize, 1.0f);
    // Only x comes from the owner, so a throw into a wall keeps its height and depth.
    if (env->m_physicsWorld->TestAABB(box, kSpawnTestMask)) start.x = ownerPosition.x;
    m_cullMode = 3;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f, true);
    // The offset lowers the sprite by half the box: at y 5 it is drawn from 4.6, the box's bottom
    // edge.
    m_pAnim->m_localOffset = qzVec3(0.0f, -kHalfSize, 0.8f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, start, qzVec3(kHalfSize, kHalfSize, 1.0f), this,
                                              kGravityScale, 0, false);
    m_pBody->SetFilter(0, kWorldMask);
    m_pBody->SetVelocity(velocity.x, velocity.y, 0.0f);
    // The base was built with position, so the transform has to follow start here, or it would
    // begin apart from the body after a blocked throw.
    m_transform.m_position = start;
    AttachPhysics(m_pBody);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.m_pHitSource = this;
    m_combat.SetAttack(kCaltropHit);
    AddComponent(&m_combat, false);
}

// m_combat is a member and is destroyed before the base class, so it must leave the component list
// first.
Caltrops::~Caltrops() { RemoveComponent(&m_combat); }

void Caltrops::Update(float dt) {
    LevelObject::Update(dt);
    // Once down they lie still.
    if (m_pBody->IsGrounded()) m_pBody->SetVelocity(0.0f, m_pBody->GetVelocity().y, 0.0f);
    if (m_localTime >= m_lifetime) Kill();
}
