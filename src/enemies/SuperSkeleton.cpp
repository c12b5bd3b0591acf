#include "enemies/SuperSkeleton.h"

#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSpriteDepth = 2.0f;
}  // namespace

SuperSkeleton::SuperSkeleton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("SuperSkeleton", env, spawnPoint, position, scale) {
    AddComponent(&m_stateMachine, false);
    const bool ending = spawnPoint && spawnPoint->GetProperty("credits");
    m_stateMachine.RequestState(ending ? kStateEndingPose : kStatePile);
    SaveManager* saves = SaveManager::GetIfExists();
    const bool reaper = saves && saves->GetActiveRecord().uPlayerType == PLAYERTYPE_VOROZER;
    const char* bank = ending && reaper ? "enemies/superSkeletonEndingVorozer.anb" : "enemies/superSkeleton.anb";
    if (!qzFileReader::IsInData(bank)) return;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(bank);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
}

void SuperSkeleton::OnStateEnter() {
    if (m_stateMachine.GetState() == kStateEndingLeap && m_pAnim) m_pAnim->Play("jumpAir", -1, 1.0f);
}
