/*
 * Runs a short animation chain: the constructor starts the intro, Update moves on to the idle and,
 * once the owner has left its recorded position, plays the outro and kills the entity when that
 * has ended.
 */
#include "player/Teleportal.h"

#include "save/BodySwap.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "stage/tqEnv.h"
#include "qzRenderPass.h"

namespace {
constexpr uint8_t kFollowAll =
    qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation | qzRenderComponent::kSync_Scale;
}  // namespace

Teleportal::Teleportal(tqEnv* env, const qzVec3& position, float verticalScale, int32_t playerIndex,
                       qzEntity* owner)
    : qzEntity(env, nullptr) {
    m_cullMode = 2;
    SetPosition(position);
    // Only the sign counts: -0.5 and -3 both give a y scale of -1.
    if (verticalScale < 0.0f) m_transform.m_scale = qzVec3(1.0f, -1.0f, 1.0f);
    const char* bank = env->m_mode == kGameStateMode_Battle
                           ? "battle/btTeleportPlatform.anb"
                           : BodySwap::GetAnimBankPath(static_cast<uint32_t>(playerIndex), kBodySwapBankRow);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
    m_pAnim->SetAnb(bank, nullptr, false);
    m_pAnim->Play("teleportalIntro", 1, 1.0f, true);
    m_pAnim->SetParent(&m_transform, kFollowAll);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    AddComponent(m_pAnim, true);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    qzEntityRef::Set(&m_owner, owner);
    if (owner) m_ownerPos = owner->GetPosition();
}

// The silhouette is a member, not a heap object, so it leaves the component list before its
// storage ends.
Teleportal::~Teleportal() { RemoveComponent(&m_silhouette); }

void Teleportal::Update(float dt) {
    if (!m_pAnim->IsPlaying()) {
        if (m_pAnim->IsSequence("teleportalIntro")) m_pAnim->Play("teleportalIdle", -1, 1.0f, true);
        else if (m_pAnim->IsSequence("teleportalOutro")) Kill();
    }
    const qzEntity* owner = m_owner.Get();
    if (owner) {
        const qzVec3 at = owner->GetPosition();
        // Compared exactly with the position stored at construction: a change on one axis is
        // enough. An absent owner does not trigger the outro.
        const bool moved = at.x != m_ownerPos.x || at.y != m_ownerPos.y || at.z != m_ownerPos.z;
        if (moved) m_pAnim->Play("teleportalOutro", 1, 1.0f, false);
    }
    qzEntity::Update(dt);
}
