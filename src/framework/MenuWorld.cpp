/*
 * Runs one menu state as a world. The constructor loads the state's pak, creates its screen, sets
 * it up and adds it to the world, and the destructor unloads the pak. Update counts play time
 * where the state asks for it, ticks the session timer and can hold the world back during a
 * transition.
 */
#include "framework/MenuWorld.h"

#include <cstdio>

#include "framework/AssetManager.h"
#include "framework/GameState.h"
#include "framework/SaveData.h"
#include "framework/SessionManager.h"
#include "frontend/SplashEnv.h"
#include "frontend/TitleMenuEnv.h"
#include "qzEnv.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kPakNameSize = 512;

void FormatPakName(char (&out)[kPakNameSize], const char* baseName) { snprintf(out, sizeof(out), "%s.pak", baseName); }
}  // namespace

// The state is kept, so the destructor unloads the pak loaded here even after s_currentState has
// moved on.
MenuWorld::MenuWorld() : m_state(qzWorldManager::s_currentState) {
    const GameStateInfo& row = GameStateInfo::Get(m_state);
    if (row.m_pakName) {
        char pakName[kPakNameSize];
        FormatPakName(pakName, row.m_pakName);
        AssetManager::Get()->LoadPak(pakName, AssetManager::kPakGroup_Stage);
    }
    qzEnv* screen = CreateScreen(m_state);
    // The vibration state has no screen, so its world stays without one.
    if (!screen) return;
    SetUpScreen(screen);
    AddEnv(screen);
}

void MenuWorld::SetUpScreen(qzEnv* screen) {
    switch (m_state) {
    case GAMESTATE_MENU_LEVELMAP:
        m_holdTime = kLevelMapHoldTime;
        m_countsPlayTime = SessionManager::Get()->IsNameCodeActive(kNameCode_NoPlayTime) ? 0 : 1;
        // Gives the level map one update of zero length before it joins the world.
        screen->Update(0.0f);
        break;
    case GAMESTATE_MENU_STORYBOOK:
        m_countsPlayTime = 1;
        break;
    default:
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
    default: return new TitleMenuEnv();
    }
}

void MenuWorld::Update(float dt) {
    if (m_countsPlayTime) SaveData::GetGlobalBlock().fTotalPlayTime += dt;
    SessionManager::Get()->TickTimer(dt);
    if (m_holdTime > 0.0f) {
        m_holdTime -= dt;
        // The world waits only in the last kTransitionHoldTime of the hold and only during a
        // transition; play time and the session timer have already advanced.
        if (m_holdTime > 0.0f && m_holdTime < kTransitionHoldTime && qzWorldManager::IsTransitioning()) return;
    }
    qzWorld::Update(dt);
}
