#include "game/MenuWorld.h"

#include <cstdio>

#include "media/AssetManager.h"
#include "save/BodySwap.h"
#include "frontend/BodySwapDisplayEnv.h"
#include "media/ControllerLight.h"
#include "tables/GameState.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "frontend/AchievementsEnv.h"
#include "frontend/SplashEnv.h"
#include "frontend/TitleMenuEnv.h"
#include "qzEnv.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kPakNameSize = 512;
constexpr uint32_t kSplashLight = 0xffffffff;
constexpr uint32_t kTitleLight = 0xff009cff;
constexpr uint32_t kStorybookLight = 0xff000000;
constexpr int32_t kSyncMaskStates[] = {189, 190, 195, 202};

// The title screen's own states and every state that has no screen of its own (cinematics, battle stages):
// not the other front-end screens, which show the title screen only until they exist.
bool ShowsTitleScreen(int32_t state) {
    const bool ownScreen = (state >= GAMESTATE_MENU_SPLASH && state <= GAMESTATE_MENU_SOUNDTEST) ||
                           (state >= GAMESTATE_MONEY_TOTALS && state <= GAMESTATE_STATS) ||
                           state == GAMESTATE_BATTLE_TALLY ||
                           (state >= GAMESTATE_RUVIDAD_DECK && state <= GAMESTATE_RUVIDAD_13);
    return state == GAMESTATE_MENU_TITLE || !ownScreen;
}

void FormatPakName(char (&out)[kPakNameSize], const char* baseName) { snprintf(out, sizeof(out), "%s.pak", baseName); }
}  // namespace

MenuWorld::MenuWorld() : m_state(qzWorldManager::s_currentState) {
    // The states entered from a stage or a save: the swap choices may have changed, the stage content is gone.
    for (int32_t state : kSyncMaskStates) {
        if (m_state != state) continue;
        BodySwap::SyncMasks();
        AssetManager::ResetStageList();
    }
    const GameStateInfo& row = GameStateInfo::Get(m_state);
    if (row.m_pakName) {
        char pakName[kPakNameSize];
        FormatPakName(pakName, row.m_pakName);
        AssetManager::Get()->LoadPak(pakName, AssetManager::kPakGroup_Stage);
    }
    if (m_state >= GAMESTATE_SEPIA_INTRO && m_state <= GAMESTATE_MENU_DEATHTALLY) {
        AssetManager::ApplyStagePaletteOverride(m_state);
    }
    ControllerLight::SetFromPlayerType();
    qzEnv* screen = CreateScreen(m_state);
    if (!screen) return;
    SetUpScreen(screen);
    AddEnv(screen);
}

void MenuWorld::SetUpScreen(qzEnv* screen) {
    switch (m_state) {
    case GAMESTATE_MENU_SPLASH:
        ControllerLight::SetAll(kSplashLight);
        break;
    case GAMESTATE_MENU_LEVELMAP:
        m_holdTime = kLevelMapHoldTime;
        m_countsPlayTime = SessionManager::Get()->IsNameCodeActive(kNameCode_NoPlayTime) ? 0 : 1;
        screen->Update(0.0f);
        break;
    case GAMESTATE_MENU_STORYBOOK:
        m_countsPlayTime = 1;
        ControllerLight::SetAll(kStorybookLight);
        break;
    default:
        if (ShowsTitleScreen(m_state)) ControllerLight::SetAll(kTitleLight);
        break;
    }
}

MenuWorld::~MenuWorld() {
    s_menuWorldGone = 1;
    const GameStateInfo& row = GameStateInfo::Get(m_state);
    if (row.m_pakName) {
        char pakName[kPakNameSize];
        FormatPakName(pakName, row.m_pakName);
        AssetManager::Get()->UnloadPak(pakName);
    }
}

// Screens not built yet show the title screen, as every menu state without a screen of its own does.
qzEnv* MenuWorld::CreateScreen(int32_t state) {
    switch (state) {
    case GAMESTATE_MENU_SPLASH: return new SplashEnv();
    case GAMESTATE_VIBRATION: return nullptr;
    case GAMESTATE_BODY_SWAP_DISPLAY: return new BodySwapDisplayEnv();
    case GAMESTATE_MENU_ACHIEVEMENTS: return new AchievementsEnv(false);
    default: return new TitleMenuEnv();
    }
}

void MenuWorld::Update(float dt) {
    if (m_countsPlayTime) {
        SaveData::GetGlobalBlock().fTotalPlayTime += dt;
        SaveManager::Get()->GetActiveRecord().fPlayTime += dt;
    }
    SessionManager::Get()->TickTimer(dt);
    if (m_holdTime > 0.0f) {
        m_holdTime -= dt;
        if (m_holdTime > 0.0f && m_holdTime < kTransitionHoldTime && qzWorldManager::IsTransitioning()) return;
    }
    qzWorld::Update(dt);
}
