/*
 * Turns a menu state into a running world: the constructor loads the state's pack, sets the
 * controller light and then builds one screen, or puts the screen off while sound groups are
 * loading. Update first settles that wait, then counts play time, ticks the session timer and
 * passes the time to the screen. The state is read once into m_state, and the later choices of
 * screen, light and pack all rest on that copy. The destructor unloads the pack the constructor
 * loaded.
 */
#include "game/MenuWorld.h"

#include <cstdio>

#include "media/AssetManager.h"
#include "save/BodySwap.h"
#include "battle/BattleTallyScreen.h"
#include "frontend/BodySwapDisplayEnv.h"
#include "frontend/BodySwapEnv.h"
#include "cards/CardGameEnv.h"
#include "cards/ChallengeSelectEnv.h"
#include "frontend/DeathTallyEnv.h"
#include "frontend/CharacterSelectPrompt.h"
#include "frontend/DemoEndEnv.h"
#include "frontend/FileSelectEnv.h"
#include "frontend/LevelMapEnv.h"
#include "frontend/ScanSaveEnv.h"
#include "media/ControllerLight.h"
#include "tables/GameState.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "cinema/CreditsEnv.h"
#include "cinema/CreditsStatsEnv.h"
#include "cinema/StorybookIntroEnv.h"
#include "frontend/AchievementsEnv.h"
#include "frontend/MoneyTotalEnv.h"
#include "frontend/SoundTestEnv.h"
#include "frontend/SplashEnv.h"
#include "frontend/TallyMenuEnv.h"
#include "frontend/TextViewEnv.h"
#include "frontend/CalibrationEnv.h"
#include "frontend/FileTransferEnv.h"
#include "frontend/HallOfHonorEnv.h"
#include "frontend/TouchInventoryEnv.h"
#include "frontend/TitleMenuEnv.h"
#include "qzEnv.h"
#include "qzAssert.h"
#include "qzSoundManager.h"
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
    // The ranges include both ends, so a state added between two bounds counts as having its own
    // screen without a change here.
    const bool ownScreen = (state >= GAMESTATE_MENU_SPLASH && state <= GAMESTATE_MENU_SOUNDTEST) ||
                           (state >= GAMESTATE_MONEY_TOTALS && state <= GAMESTATE_STATS) ||
                           state == GAMESTATE_BATTLE_TALLY ||
                           (state >= GAMESTATE_RUVIDAD_DECK && state <= GAMESTATE_RUVIDAD_13);
    // The title state is tested by itself, so it answers true even where one of the ranges holds
    // it.
    return state == GAMESTATE_MENU_TITLE || !ownScreen;
}

// The parameter is a reference to the whole array, so sizeof gives 512 and not the size of a
// pointer. A base name of "menu" becomes "menu.pak". Constructor and destructor both build the
// name here, which keeps the load and the unload matched.
void FormatPakName(char (&out)[kPakNameSize], const char* baseName) { snprintf(out, sizeof(out), "%s.pak", baseName); }
}  // namespace

MenuWorld::MenuWorld() : m_state(qzWorldManager::s_currentState) {
    // The states entered from a stage or a save: the swap choices may have changed, the stage content is gone.
    for (int32_t state : kSyncMaskStates) {
        // The four states differ, so the sync and the reset run at most once for a world.
        if (m_state != state) continue;
        BodySwap::SyncMasks();
        AssetManager::ResetStageList();
    }
    const GameStateInfo& row = GameStateInfo::Get(m_state);
    // A row without a pack name loads nothing, and the destructor makes the same test before it
    // unloads.
    if (row.m_pakName) {
        char pakName[kPakNameSize];
        FormatPakName(pakName, row.m_pakName);
        AssetManager::Get()->LoadPak(pakName, AssetManager::kPakGroup_Stage);
    }
    if (m_state >= GAMESTATE_SEPIA_INTRO && m_state <= GAMESTATE_MENU_DEATHTALLY) {
        AssetManager::ApplyStagePaletteOverride(m_state);
    }
    ControllerLight::SetFromPlayerType();
    // Read before the screen is built: a screen may reset the session.
    if (m_state == GAMESTATE_MENU_LEVELMAP) {
        // The name code is looked up once: switching it on or off later does not change whether
        // this world counts play time.
        m_countsPlayTime = SessionManager::Get()->IsNameCodeActive(kNameCode_NoPlayTime) ? 0 : 1;
    } else if (m_state == GAMESTATE_MENU_STORYBOOK) {
        m_countsPlayTime = 1;
    }
    // The title screen starts its music at once: it is built once the sound groups have loaded.
    if (ShowsTitleMenu(m_state) && !qzSoundManager::Get().AreGroupsLoaded()) {
        m_waitingForSound = true;
        return;
    }
    BuildScreen();
}

// A null screen ends the work before SetUpScreen, so the light keeps the colour taken from the
// player type. The set-up comes before AddEnv, so the screen is prepared by the time the world
// holds it.
void MenuWorld::BuildScreen() {
    qzEnv* screen = CreateScreen(m_state);
    if (!screen) return;
    SetUpScreen(screen);
    AddEnv(screen);
}

bool MenuWorld::WaitForSoundGroups(float dt) {
    if (!m_waitingForSound) return false;
    // The wait adds up the dt of the updates and not clock time. At ten seconds the screen is
    // built even if groups are still missing, so a load that never ends cannot hold the menu back.
    m_soundWaitTime += dt;
    const bool loaded = qzSoundManager::Get().AreGroupsLoaded();
    if (!loaded && m_soundWaitTime < kSoundWaitLimit) return true;
    if (!loaded) qzLog("Sound groups still loading after %.0f s: the title screen is built without them\n", kSoundWaitLimit);
    m_waitingForSound = false;
    BuildScreen();
    // False on the update that builds the screen too, so that same update goes on to advance it.
    return false;
}

void MenuWorld::SetUpScreen(qzEnv* screen) {
    switch (m_state) {
    case GAMESTATE_MENU_SPLASH:
        ControllerLight::SetAll(kSplashLight);
        break;
    case GAMESTATE_MENU_LEVELMAP:
        m_holdTime = kLevelMapHoldTime;
        // An update of zero length runs the map's per-frame code once before the map joins the
        // world, without moving its time on.
        screen->Update(0.0f);
        break;
    case GAMESTATE_MENU_STORYBOOK:
        ControllerLight::SetAll(kStorybookLight);
        break;
    default:
        if (ShowsTitleScreen(m_state)) ControllerLight::SetAll(kTitleLight);
        break;
    }
}

MenuWorld::~MenuWorld() {
    s_menuWorldGone = 1;
    // The row is looked up by m_state, since the manager's current state may already be the next
    // one and would name another pack.
    const GameStateInfo& row = GameStateInfo::Get(m_state);
    if (row.m_pakName) {
        char pakName[kPakNameSize];
        FormatPakName(pakName, row.m_pakName);
        AssetManager::Get()->UnloadPak(pakName);
    }
}

bool MenuWorld::ShowsTitleMenu(int32_t state) {
    switch (state) {
    case GAMESTATE_MENU_SPLASH:
    case GAMESTATE_VIBRATION:
    case GAMESTATE_BODY_SWAP_DISPLAY:
    case GAMESTATE_MENU_ACHIEVEMENTS:
    case GAMESTATE_MENU_CREDITS:
        return false;
    default:
        return true;
    }
}

// Screens not built yet show the title screen, as every menu state without a screen of its own does.
qzEnv* MenuWorld::CreateScreen(int32_t state) {
    switch (state) {
    case GAMESTATE_MENU_SPLASH: return new SplashEnv();
    // The one state that gives null; the other states get a screen, if only the title screen at
    // the end.
    case GAMESTATE_VIBRATION: return nullptr;
    case GAMESTATE_BODY_SWAP_DISPLAY: return new BodySwapDisplayEnv();
    case GAMESTATE_MENU_BODYSWAP: return new BodySwapEnv(false, false);
    case GAMESTATE_MENU_ACHIEVEMENTS: return new AchievementsEnv(false);
    case GAMESTATE_MENU_CHALLENGE: return new ChallengeSelectEnv();
    case GAMESTATE_MENU_CREDITS: return new CreditsEnv();
    case GAMESTATE_MENU_STORYBOOK: return new StorybookIntroEnv();
    // The sound test.
    case GAMESTATE_MENU_SOUNDTEST: return new SoundTestEnv();
    case GAMESTATE_TEXT_DISPLAY: return new TextViewEnv();
    case GAMESTATE_MONEY_TOTALS: return new MoneyTotalEnv(MoneyTotalEnv::kMode_Money);
    case GAMESTATE_TREASURE_ID: return new MoneyTotalEnv(MoneyTotalEnv::kMode_Treasure);
    case GAMESTATE_STATS: return new CreditsStatsEnv();
    case GAMESTATE_MENU_FILE_SELECT: return new FileSelectEnv();
    case GAMESTATE_MENU_CHARACTER_SELECT: return new CharacterSelectEnv();
    case GAMESTATE_MENU_LEVELMAP: return new LevelMapEnv();
    case GAMESTATE_MENU_DEATHTALLY: return new DeathTallyEnv();
    case GAMESTATE_MENU_DEMOEND: return new DemoEndEnv(0);
    case GAMESTATE_MENU_UPSELL: return new DemoEndEnv(1);
    case GAMESTATE_MENU_FIGURESAVE: return new ScanSaveEnv();
    case GAMESTATE_MENU_STAGE_TALLY: return new TallyMenuEnv();
    case GAMESTATE_BATTLE_TALLY: return new BattleTallyScreen();
    // The touch inventory and the option, transfer and hall screens.
    case GAMESTATE_NETWORK_COMMUNITY: return new TouchInventoryEnv();
    case GAMESTATE_MENU_CALIBRATE: return new CalibrationEnv();
    case GAMESTATE_MENU_HIGHSCORE: return new HallOfHonorEnv();
    case GAMESTATE_MENU_FILE_TRANSFER: return new FileTransferEnv();
    default: break;
    }
    // One class serves the whole range of card states, so it is handed the state number to tell
    // them apart.
    if (state >= GAMESTATE_RUVIDAD_DECK && state <= GAMESTATE_RUVIDAD_13) return new CardGameEnv(state);
    return new TitleMenuEnv();
}

void MenuWorld::Update(float dt) {
    if (WaitForSoundGroups(dt)) return;
    // The same dt goes into the global total and into the active save's own time, so the two grow
    // together here.
    if (m_countsPlayTime) {
        SaveData::GetGlobalBlock().fTotalPlayTime += dt;
        SaveManager::Get()->GetActiveRecord().fPlayTime += dt;
    }
    SessionManager::Get()->TickTimer(dt);
    // With dt 0.016 the level map's 0.7 falls to 0.652 after three updates, which still run the
    // screen. The fourth leaves 0.636, under 0.65, and the screen stands still while a transition
    // plays. After the forty-fourth the time is below zero and the block is not entered again.
    // Play time and the session timer run on through the hold.
    if (m_holdTime > 0.0f) {
        m_holdTime -= dt;
        if (m_holdTime > 0.0f && m_holdTime < kTransitionHoldTime && qzWorldManager::IsTransitioning()) return;
    }
    qzWorld::Update(dt);
}
