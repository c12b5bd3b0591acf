/*
 * Shows the splash layout on black, fires seven sparkles at random places, plays a jingle and then
 * requests the title screen. The constructor builds the components and gives the sparkles
 * staggered delays. Update drives the rest from two clocks: m_time for the jingle and the title
 * request, and a countdown for each sparkle. The clear colour belongs to a shared render pass, so
 * it is set on entry and again on the way out.
 */
#include "frontend/SplashEnv.h"

#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzMenuManager.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kSplashEnvMusicScene = 2;
constexpr float kFirstSparkleDelay = 0.5f, kSparkleDelayStep = 0.13f;  // seconds
constexpr float kRepeatMin = 8.0f, kRepeatMax = 9.0f;                  // seconds
constexpr float kDepthMin = -8.0f, kDepthMax = -5.0f;

void ClearToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}
}  // namespace

SplashEnv::SplashEnv() {
    ClearToBlack();
    m_menu = new qzMenuManager(nullptr);
    m_menu->Load(kMenuLayout);
    m_menu->Build(nullptr);
    AddComponent(m_menu, true);
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    for (int32_t i = 0; i < kSparkleCount; ++i) {
        qzAnimComponent* sparkle = new qzAnimComponent(pass);
        sparkle->SetAnb(kSparkleBank);
        sparkle->SetVisible(false);
        sparkle->Play(kSparkleSequence, 1, 1.0f);
        AddComponent(sparkle, true);
        m_pSparkles[i] = sparkle;
        // The first delays run from 0.5 s for sparkle 0 to 0.5 + 6 * 0.13 = 1.28 s for sparkle 6,
        // so the sparkles don't start together.
        m_sparkleDelay[i] = kFirstSparkleDelay + kSparkleDelayStep * float(i);
    }
}

SplashEnv::~SplashEnv() { ClearToBlack(); }

void SplashEnv::Update(float dt) {
    if (!m_jinglePlayed && m_time > kJingleTime) {
        if (qzSoundScene* music = qzSoundManager::Get().GetScene(kSplashEnvMusicScene)) music->Play(kJingleEvent);
        // Set even when the music scene is missing, so the jingle gets one attempt and is not
        // retried.
        m_jinglePlayed = true;
    }
    // Retried every frame while another request is pending.
    if (m_time > kTitleTime && !qzWorldManager::IsStatePending()) {
        qzWorldManager::RequestState(kTitleOutType, GAMESTATE_MENU_TITLE, kTitleInType, kTitleFade, kTitleFade, 0.0f);
    }
    UpdateSparkles(dt);
    qzEnv::Update(dt);
    m_time += dt;
}

void SplashEnv::UpdateSparkles(float dt) {
    for (int32_t i = 0; i < kSparkleCount; ++i) {
        qzAnimComponent* sparkle = m_pSparkles[i];
        // The delay stands still while the sequence plays, so the 8 to 9 seconds drawn below count
        // from the end of one burst to the start of the next.
        if (m_sparkleDelay[i] <= 0.0f || sparkle->IsPlaying()) continue;
        m_sparkleDelay[i] -= dt;
        sparkle->SetVisible(false);
        if (m_sparkleDelay[i] > 0.0f) continue;
        const float x = qzRandomRange(-kSparkleRangeX, kSparkleRangeX);
        const float y = qzRandomRange(-kSparkleRangeY, kSparkleRangeY);
        sparkle->m_position = qzVec3(x, y, kSparkleZ);
        sparkle->SetVisible(true);
        sparkle->Play(kSparkleSequence, 1, 1.0f, true);
        sparkle->Update(dt);
        sparkle->GetSprite().m_depthBias = qzRandomRange(kDepthMin, kDepthMax);
        m_sparkleDelay[i] = qzRandomRange(kRepeatMin, kRepeatMax);
    }
}
