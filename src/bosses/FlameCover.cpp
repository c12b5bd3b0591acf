#include "bosses/FlameCover.h"

#include "combat/CombatSound.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace {
constexpr int32_t kFlameCoverRiseSound = NamedSoundEvents::Id("EFFECT_MOLEOSTREL_JUMP_OUT");
static_assert(kFlameCoverRiseSound > 0, "named sound");
constexpr float kFlameCoverBottomDepth = -1.5f;
}  // namespace

FlameCover::FlameCover(qzEnv* env, const qzVec3& position)
    : qzEntity(env, nullptr), m_stateMachine(this), m_columnFrom(0.0f, -4.8f, 0.1f), m_columnTo(0.0f, 20.8f, 0.1f) {
    m_transform.m_position = position;
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    auto makeAnim = [&](const char* sequence, int32_t loops) {
        auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        anim->SetAnb(kBank);
        anim->Play(sequence, loops, 1.0f);
        anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(anim, true);
        return anim;
    };
    m_bottom = makeAnim("bottomIntro", 1);
    m_bottom->StoreOffset(qzVec3(0.0f, 0.0f, kFlameCoverBottomDepth));
    for (int32_t i = 0; i < kSegments; ++i) {
        m_segments[i] = makeAnim(i == 0 ? "top" : "middle", -1);
        m_segments[i]->SetVisible(false);
    }
    m_columnBase = m_columnFrom;
    m_riseTween.m_start = 0.0f;
    m_riseTween.m_change = 1.0f;
    m_riseTween.Init(qzTween::kLinear, kRiseTime);
    PlaceSegments();
    m_stateMachine.RequestState(kStateWaiting);
}

FlameCover::~FlameCover() { RemoveComponent(&m_stateMachine); }

void FlameCover::PlaceSegments() {
    for (int32_t i = 0; i < kSegments; ++i) {
        const qzVec3 offset = m_columnBase + qzVec3(0.0f, -kSegmentStep * float(i), 0.0f);
        m_segments[i]->StoreOffset(offset);
        if (offset.y > kShowLine) m_segments[i]->SetVisible(true);
    }
}

void FlameCover::OnStateEnter() {
    switch (GetState()) {
        case kStateWaiting: m_bottom->SetVisible(false); break;
        case kStateRising:
            m_bottom->SetVisible(true);
            m_bottom->Play("bottomIntro", 1, 1.0f, true);
            PlayCombatSound(nullptr, kFlameCoverRiseSound);
            break;
        case kStateDissipating:
            m_bottom->SetVisible(false);
            for (qzAnimComponent* segment : m_segments) segment->Play("dissipate", 1, 1.0f, true);
            break;
        default: break;
    }
}

void FlameCover::OnStateUpdate() {
    PlaceSegments();
    switch (GetState()) {
        case kStateWaiting:
            if (m_stateMachine.GetStateTime() > m_startDelay) RequestState(kStateRising);
            break;
        case kStateRising:
            if (m_bottom->IsSequence("bottomIntro") && !m_bottom->IsPlaying()) m_bottom->Play("bottom", -1, 1.0f);
            m_riseTween.Advance(m_frameDt);
            m_columnBase = m_columnFrom + (m_columnTo - m_columnFrom) * m_riseTween.m_value;
            break;
        case kStateDissipating:
            if (!m_segments[0]->IsPlaying()) Kill();
            break;
        default: break;
    }
}
