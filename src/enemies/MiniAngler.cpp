#include "enemies/MiniAngler.h"

#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kMiniAnglerFlags = 0xC;
}  // namespace

MiniAngler::MiniAngler(tqEnv* env, const qzVec3& position, const qzVec3& direction)
    : Enemy("MiniAngler", env, nullptr, position) {
    SetTargetPlayer(nullptr);
    m_cullMode = 0;
    m_stateMachine.RequestState(kStateNormal);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags = kMiniAnglerFlags;
    CreateCharacter();
    if (direction.x < 0.0f) FaceLeft();
    SetPosition(position);
}

void MiniAngler::OnStateEnter() {
    if (GetState() == kStateNormal) m_pAnim->Play("swim", -1, 1.0f);
    else Enemy::OnStateEnter();
}
