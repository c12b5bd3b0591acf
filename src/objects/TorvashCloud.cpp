/*
 * Drifts a cloud upward at a speed set by the current propeller boss, scaled by a factor drawn at
 * construction. The same factor picks the depth, so faster clouds are drawn in front. Without a
 * boss the cloud stays where it is.
 */
#include "objects/TorvashCloud.h"

#include "bosses/PropellerOstrelBoss.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

TorvashCloud::TorvashCloud(tqEnv* env, const qzVec3& position)
    : LevelObject("TorvashCloud", env, nullptr, position) {
    m_cullMode = 0;
    m_objectType = OBJECTTYPE_TORVASH_CLOUD;
    const float speedDraw = qzRandomFloat(1.0f);
    // A draw of 0.6 gives 0.6 * 0.45 + 0.75 = 1.02, just enough for the front depth.
    m_speedFactor = speedDraw * kSpeedFactorRange + kMinSpeedFactor;
    const uint32_t frame = qzRandomInt() & 1u;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Without the bank the cloud still moves, with no animation set.
    if (qzFileReader::IsInData(kBank)) {
        m_anim->SetAnb(kBank);
        m_anim->Play("Default", -1, 0.0f, true);
        if (m_anim->GetSequence() && frame < m_anim->GetSequence()->m_frameCount) m_anim->SetFrame(frame);
    }
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, m_speedFactor > 1.0f ? kFrontDepth : kBackDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_anim, true);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(0);
}

TorvashCloud::~TorvashCloud() { RemoveComponent(&m_stateMachine); }

void TorvashCloud::UpdateState() {
    const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
    if (m_stateMachine.GetState() != 0 || !boss) return;
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    qzVec3 at = GetPosition();
    // Culling stays off until this point, since a cloud starts below the view and would otherwise
    // be removed before it came into sight.
    if (m_mayCull && boss->m_skiffPhase && camera && at.y > camera->GetTarget().y) m_cullMode = kCullWhenOutOfView;
    at.y += boss->m_cloudSpeed * m_speedFactor * m_frameDt;
    SetPosition(at);
}
