#include "bosses/KingTrumpeters.h"

#include <utility>

#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kEffectsScene = 0;
}  // namespace

void KingTrumpeters::SpawnGroup(qzEnv* env, KingTrumpeters* (&out)[kGroupSize], float x, const qzVec3& centre) {
    for (int32_t i = 0; i < kGroupSize; ++i) {
        const bool left = i < kGroupSize / 2;
        const int32_t row = left ? i : i - kGroupSize / 2;
        const qzVec3 position =
            centre + qzVec3(left ? -x : x, kGroupY + kGroupStep * float(row), 0.1f * float(row));
        auto* herald = new KingTrumpeters(env, position, left, uint32_t(3 - row), 0.1f * float(3 - row));
        herald->GetAnim()->GetSprite().m_depthBias = -1.0f - 2.0f * float(2 - row);
        qzEntity::AddChild(env->GetRootEntity(), herald);
        out[i] = herald;
    }
}

const char* KingTrumpeters::BankFor(int32_t state) {
    if (state == GAMESTATE_BATTLE_TALLY) return kBattleTallyBank;
    if (state == GAMESTATE_MENU_STAGE_TALLY || state == GAMESTATE_MENU_CREDITS) return kMenuBank;
    return kStageBank;
}

KingTrumpeters::KingTrumpeters(qzEnv* env, const qzVec3& position, bool fromLeft, uint32_t index, float startDelay)
    : qzEntity(env, nullptr),
      m_stateMachine(this),
      m_startDelay(startDelay),
      m_fromLeft(fromLeft ? 1 : 0),
      m_index(index) {
    m_cullMode = 0;
    const float side = fromLeft ? -1.0f : 1.0f;
    m_hiddenPos = position + qzVec3(side * kHiddenOffset, -kHiddenOffset, 0.0f);
    m_shownPos = position + qzVec3(side * kIndexStep * float(index), -kIndexStep * float(index), 0.0f);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(BankFor(qzWorldManager::s_currentState));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kAnimDepthOffset));
    AddComponent(m_anim, true);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_soundEmitter, false);
    if (!fromLeft) FlipFacing();
    ResetSlide();
    SetPosition(m_hiddenPos);
    m_stateMachine.RequestState(kTrumpeterWait);
}

KingTrumpeters::~KingTrumpeters() {
    RemoveComponent(&m_soundEmitter);
    RemoveComponent(&m_stateMachine);
}

void KingTrumpeters::ResetSlide() {
    m_slide = qzTween();
    m_slide.m_start = 0.0f;
    m_slide.m_change = 1.0f;
    m_slide.Init(qzTween::kLinear, kSlideTime);
}

void KingTrumpeters::UpdateSlide(float dt) {
    m_slide.Advance(dt);
    SetPosition(qzVec3Lerp(m_hiddenPos, m_shownPos, m_slide.m_value));
}

void KingTrumpeters::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kTrumpeterIntro:
        m_anim->Play("intro", 1, 1.0f, true);
        ResetSlide();
        break;
    case kTrumpeterSettle: m_anim->Play("settle", 1, 1.0f, true); break;
    case kTrumpeterFanfare:
        // The burst's pieces (confetti, cards, rats) are the bosses' own objects; the herald only sounds.
        m_anim->Play("idle", -1, 1.0f);
        if (m_index == 1 && m_stateMachine.GetPreviousState() != kTrumpeterOutro &&
            qzSoundManager::Get().GetSceneCount() > kEffectsScene) {
            m_soundEmitter.Play(kEffectsScene, kHornSound);
        }
        break;
    case kTrumpeterOutro:
        m_anim->Play("Outro", 1, 1.0f, true);
        ResetSlide();
        std::swap(m_hiddenPos, m_shownPos);
        break;
    default: break;
    }
}

void KingTrumpeters::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float time = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kTrumpeterWait:
        if (time > m_startDelay) m_stateMachine.RequestState(kTrumpeterIntro);
        break;
    case kTrumpeterIntro:
        UpdateSlide(dt);
        if (m_slide.IsDone()) m_stateMachine.RequestState(kTrumpeterSettle);
        break;
    case kTrumpeterSettle:
        if (m_anim->GetLoopsLeft() == 0) m_stateMachine.RequestState(kTrumpeterFanfare);
        break;
    case kTrumpeterFanfare:
        if (time > kFanfareTime) m_stateMachine.RequestState(kTrumpeterOutro);
        break;
    case kTrumpeterOutro:
        UpdateSlide(dt);
        if (qzWorldManager::s_currentState == GAMESTATE_MENU_CREDITS) {
            // In the credits the heralds keep blowing, out of sight.
            if (time > kCreditsOutroTime) {
                m_anim->SetVisible(false);
                m_stateMachine.RequestState(kTrumpeterFanfare);
            }
        } else if (m_slide.IsDone()) {
            m_stateMachine.RequestState(kTrumpeterRemove);
        }
        break;
    case kTrumpeterRemove: m_flags |= kEntityFlag_Dead; break;
    default: break;
    }
}
