#include "bosses/KingOstrelGround.h"

#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kGroundCategory = 1;
constexpr float kGroundDepth = 0.1f;
const char* SequenceOf(int32_t kind) {
    if (kind == 2) return "pillars_center";
    if (kind == 4) return "pillar_banner";
    return "pillars";
}
}  // namespace

KingOstrelGround::KingOstrelGround(tqEnv* env, const qzVec3& position, int32_t kind, int32_t variant)
    : qzEntity(env, nullptr), m_kind(kind), m_variant(variant) {
    m_objectType = OBJECTTYPE_KING_OSTREL_GROUND;
    m_cullMode = 0;
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kTowerBank);
    m_pAnim->Play(SequenceOf(kind), -1, 1.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_pAnim, true);
    qzVec3 half;
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 &half, 0.0f, 0);
    m_pBody->SetFilter(kGroundCategory, 0);
    m_homePos = qzVec3(position.x, position.y - half.y, 0.0f);
    m_pBody->SetPosition(m_homePos);
    AttachPhysics(m_pBody);
}

std::vector<KingOstrelGround*> KingOstrelGround::BuildTowerRow(tqEnv* env, const qzVec3& start) {
    std::vector<KingOstrelGround*> row;
    float dx = 0.0f;
    for (int32_t i = 0; i < kTowerRowCount; ++i) {
        auto* ground = new KingOstrelGround(env, qzVec3(start.x + dx, start.y, kGroundDepth), i, 1);
        ground->m_rowIndex = i;
        ground->m_rowOffset = (i % 2) ? -1.6f : 0.0f;
        qzEntity::AddChild(env->GetRootEntity(), ground);
        row.push_back(ground);
        dx += (i == 1 || i == 2) ? kWideGap : kNarrowGap;
    }
    return row;
}
