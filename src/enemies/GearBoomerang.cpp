/*
 * Builds the thrown gear as a plain sprite entity: the constructor loops its animation at the
 * throw point, and Launch then stores the thrower's facing and stance and turns the gear.
 */
#include "enemies/GearBoomerang.h"

#include "qzAnimComponent.h"
#include "qzRenderPass.h"

GearBoomerang::GearBoomerang(qzEnv* env, const qzVec3& position, int32_t playerIndex)
    : qzEntity(env, nullptr), m_playerIndex(playerIndex) {
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play(kSequence, -1, 1.0f, false);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
}

void GearBoomerang::Launch(float facing, bool standing) {
    m_facing = facing;
    m_standing = standing ? 1 : 0;
    // A facing of exactly zero counts as right.
    if (facing < 0.0f) FaceLeft();
    else FaceRight();
}
