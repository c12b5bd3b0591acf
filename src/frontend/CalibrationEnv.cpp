/*
 * The constructor puts a menu backdrop with its input switched off behind a panel and starts the
 * music unless it is already playing. Update counts time and asks for the next state once the
 * panel is finished, and the destructor blackens the clear colour and stops the music scene.
 */
#include "frontend/CalibrationEnv.h"

#include "frontend/TitleMenuEnv.h"
#include "hud/CalibrationMenu.h"
#include "tables/GameState.h"
#include "qzFileReader.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzWorldManager.h"

CalibrationEnv::CalibrationEnv() {
    m_menu = new qzMenuManager(nullptr);
    if (qzFileReader::IsInData(TitleMenuEnv::kLayoutPath)) {
        m_menu->Load(TitleMenuEnv::kLayoutPath);
        m_menu->Build(nullptr);
    }
    // The title layout is only the backdrop: the panel takes the input.
    m_menu->m_enabled = false;
    AddComponent(m_menu, true);
    m_panel = new CalibrationMenu(m_menu, CalibrationMenu::kKind_ScreenSize);
    AddComponent(m_panel, true);
    qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene);
    if (music && !music->IsPlaying(kMusicEvent)) music->Play(kMusicEvent);
}

CalibrationEnv::~CalibrationEnv() {
    if (qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear)) clear->SetClearColour(0xFF000000u);
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
}

void CalibrationEnv::Update(float dt) {
    qzEnv::Update(dt);
    m_time += dt;
    const bool closed = !m_panel || m_panel->IsFinished();
    // A null panel counts as closed, so the state can still end. The pending check keeps later
    // frames from repeating a request that is already under way.
    if (m_time > kLeastTime && closed && !qzWorldManager::IsStatePending()) {
        qzWorldManager::RequestState(kOutType, GAMESTATE_MENU_SPLASH, kInType, kFade, kFade, 0.0f);
    }
}
