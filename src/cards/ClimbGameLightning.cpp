/*
 * Builds a row of bolt segments on a root that flies away from the host, and throws volleys of
 * rising sparks once that flight is over. The state machine's callback places the root from the
 * host's position, the offset and the distance travelled, then either adds to that distance or
 * counts down to the next volley. The host's transform is kept by pointer and read on each update,
 * so it must outlive the bolt.
 */
#include "cards/ClimbGameLightning.h"

#include <cmath>

#include "combat/Debris.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kSegmentSpeed = 0.5f;
// The sparks always run toward +x from the host, whichever way he faces.
constexpr float kSparkShift = 6.4f, kSparkStart = 1.6f, kSparkSpacing = 2.4f;
constexpr float kSparkRise = 2.0f, kSparkDepth = -5.0f;
constexpr uint32_t kSparkCountMin = 9, kSparkCountSpread = 4;
constexpr uint32_t kSparkPauseMin = 20, kSparkPauseSpread = 5;  // sixtieths of a second
constexpr float kSparkScatter = 0.4f, kSparkLift = 6.0f;

// One warning spark: it scatters itself around the point and flies off upward.
void SpawnLightningWarnSpark(qzEnv* env, const qzVec3& at) {
    const qzVec3 scatter(qzRandomRange(-kSparkScatter, kSparkScatter), qzRandomRange(-kSparkScatter, kSparkScatter),
                         0.0f);
    auto* spark = new Debris(env, qzVec3(0.0f, kSparkLift, 0.0f), at + scatter, ClimbGameLightning::kSparkDebrisType,
                             nullptr);
    qzEntity::AddChild(env->GetRootEntity(), spark);
}
}  // namespace

ClimbGameLightning::ClimbGameLightning(qzEnv* env, const qzTransformComponent& host, const qzVec3& offset,
                                       const qzVec3& direction)
    : qzEntity(env, nullptr), m_pHost(&host), m_offset(offset), m_direction(direction) {
    m_cullMode = 2;
    AddComponent(&m_stateMachine, false);
    const bool hostFacesRight = host.m_scale.x > 0.0f;
    for (uint32_t i = 0; i < kSegmentCount; ++i) {
        auto* segment = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        segment->SetAnb(kBank);
        segment->Play("lightningBolt", -1, kSegmentSpeed);
        // The row trails from the root back toward the host: the offsets run -0.8, 0.8, 2.4 and so
        // on, or 0.8, -0.8, -2.4 when he faces right as the bolt is built.
        float x = kSegmentLength * float(i) - 0.8f;
        if (hostFacesRight) x = -x;
        segment->StoreOffset(qzVec3(x, 0.0f, kSegmentDepth));
        segment->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        segment->SetVisible(false);
        AddComponent(segment, true);
        m_pSegments[i] = segment;
    }
    m_stateMachine.RequestState(kStateReach);
}

// The state machine is a member, so it leaves the component list before it is destroyed with the
// bolt.
ClimbGameLightning::~ClimbGameLightning() { RemoveComponent(&m_stateMachine); }

void ClimbGameLightning::Update(float dt) { qzEntity::Update(dt); }

void ClimbGameLightning::UpdateBolt() {
    const qzVec3 host = m_pHost->m_position;
    SetPosition(host + m_offset + m_travel);
    float d = GetPosition().x - (host.x + m_offset.x);
    if (m_direction.x < 0.0f) d -= kBackReach;
    // By now d is the distance travelled in x. At 30.6 units n is 19 and twenty segments show;
    // along -x the extra 4.8 makes 35.4, so n is 22 and twenty-three show.
    const uint32_t n = uint32_t(std::fabs(d) / kSegmentLength);
    for (uint32_t i = 0; i < kSegmentCount; ++i) m_pSegments[i]->SetVisible(i <= n);
    const float scale = m_transform.m_scale.x, hostScale = m_pHost->m_scale.x;
    if ((scale > 0.0f && hostScale < 0.0f) || (scale < 0.0f && hostScale > 0.0f)) {
        // The position above was set with the old offset, so a turn of the host moves the bolt to
        // his other side on the next call.
        m_offset.x = -m_offset.x;
        m_transform.m_scale.x = -scale;
    }
}

uint32_t ClimbGameLightning::CountShownSegments() const {
    uint32_t shown = 0;
    for (const qzAnimComponent* segment : m_pSegments) shown += segment->m_visible ? 1 : 0;
    return shown;
}

void ClimbGameLightning::OnStateUpdate() {
    UpdateBolt();
    if (m_stateMachine.GetState() != kStateReach) return;
    const float dt = m_stateMachine.m_lastDt;
    if (m_stateMachine.GetStateTime() < kReachTime) {
        m_travel += m_direction * (kReachSpeed * dt);
        return;
    }
    m_sparkTimer -= dt;
    if (m_sparkTimer <= 0.0f) ThrowSparks();
}

void ClimbGameLightning::ThrowSparks() {
    const uint32_t count = kSparkCountMin + qzRandomInt() % kSparkCountSpread;
    const float start = qzRandomInt() % 2 == 0 ? kSparkShift : 0.0f;
    const qzVec3 host = m_pHost->m_position;
    for (uint32_t i = 0; i < count; ++i) {
        SpawnLightningWarnSpark(m_env, qzVec3(host.x + start + kSparkStart + kSparkSpacing * float(i),
                                              host.y + kSparkRise, host.z + kSparkDepth));
    }
    // 20 to 24 sixtieths, about 0.33 to 0.4 seconds. The timer starts at zero, so the first volley
    // comes as soon as the reach ends.
    m_sparkTimer = float(kSparkPauseMin + qzRandomInt() % kSparkPauseSpread) / 60.0f;
}
