/*
 * Shows a title logo over a particle sky with music, then moves to another state after a time
 * limit or a button. The constructor loads the pak, builds the menu layout, picks the logo's
 * sequence and starts the music; Update watches the clock and the first player's buttons.
 * m_isUpsell selects the next state, and m_ownsMusic tells the destructor whether to stop the
 * music.
 */
#include "frontend/DemoEndEnv.h"

#include "combat/ParticleSpawn.h"
#include "hud/LocalizedSequence.h"
#include "media/AssetManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/Installation.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzWorldManager.h"

namespace {
qzSoundScene* DemoEndMusicScene() {
    qzSoundManager& sound = qzSoundManager::Get();
    // The count is checked first, so with two scenes or fewer the result is null; callers test for
    // that.
    return sound.GetSceneCount() > DemoEndEnv::kMusicScene ? sound.GetScene(DemoEndEnv::kMusicScene) : nullptr;
}

void ClearToBlack() { qzRenderPass::Get(qzRenderPass::kPass_Clear)->SetClearColour(0xFF000000u); }
}  // namespace

const char* DemoEndEnv::TitleSequence(uint32_t lastCampaign, int32_t edition) {
    // An edition offers its own campaign's logo. In kEdition_All a last campaign of 1 or 2 takes
    // its own title and other values fall to title_tolvin; kEdition_Alchemist with last campaign 0
    // gives null.
    if (lastCampaign == 1 && (edition == kEdition_Alchemist || edition == kEdition_All)) return "title_plague";
    if (lastCampaign == 2 && (edition == kEdition_Reaper || edition == kEdition_All)) return "title_vorozer";
    if (edition == kEdition_First || edition == kEdition_All) return "title_tolvin";
    return nullptr;
}

DemoEndEnv::DemoEndEnv(int32_t isUpsell) : m_isUpsell(isUpsell) {
    if (AssetManager* assets = AssetManager::GetIfExists(); assets && qzFileReader::IsInData(kPak)) {
        assets->LoadPak(kPak, AssetManager::kPakGroup_Stage);
    }
    ClearToBlack();
    // Music left running by the upsell is not started again here, so it plays on without a break.
    if (qzSoundScene* music = DemoEndMusicScene(); music && !music->IsPlaying(kMusic)) music->Play(kMusic);
    m_pMenu = new qzMenuManager(nullptr);
    if (qzFileReader::IsInData(kLayoutPath)) {
        m_pMenu->Load(kLayoutPath);
        m_pMenu->Build(nullptr);
    }
    const char* title = TitleSequence(SaveData::GetGlobalBlock().uLastCampaignTypePlayed, Installation::GetEdition());
    qzAnimComponent* logo = nullptr;
    m_pMenu->GetItems().ForEach([&logo](qzMenuItem* item) {
        if (!logo) logo = item->FindComponent<qzAnimComponent>();
    });
    if (logo && title) PlayLocalizedAnim(logo, title, 1.0f);
    const bool alchemist = SaveManager::Exists() && SaveManager::Get()->GetActiveRecord().uPlayerType == 1;
    ParticleSpawn::CreditsSky(this, alchemist, m_emitters);
    AddComponent(m_pMenu, true);
}

DemoEndEnv::~DemoEndEnv() {
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->UnloadStageContent();
    if (m_ownsMusic) {
        if (qzSoundScene* music = DemoEndMusicScene()) music->StopAll(true);
    }
    ClearToBlack();
}

void DemoEndEnv::Update(float dt) {
    // Compares the time before this frame's dt is added. Buttons count only once 1.5 seconds have
    // passed.
    bool leave = m_time >= kShowTime;
    if (m_time > kInputDelay) {
        qzInput* input = qzInput::GetIfExists();
        const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
        if (controller) {
            for (const char* action : {"buttonA", "start", "buttonB", "buttonC"}) {
                if (controller->GetActionHeldByName(action) > 0.0f) leave = true;
            }
        }
    }
    // A request already pending blocks a second one, since Update keeps running until the state
    // changes.
    if (leave && !qzWorldManager::IsStatePending()) {
        if (m_isUpsell) {
            // Cleared before the request so that the destructor leaves the music playing for the
            // next screen.
            m_ownsMusic = 0;
            qzWorldManager::RequestState(5, kDemoEndState, 6, -1.0f, -1.0f, -1.0f);
        } else {
            qzWorldManager::RequestState(3, kSplashState, 6, -1.0f, -1.0f, -1.0f);
        }
    }
    qzEnv::Update(dt);
    m_time += dt;
}
