#include "support/qzDemoGameSuite.h"

#include <algorithm>
#include <cstdlib>

#include "qzMain.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzWorldManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"

namespace {
bool OffsetTableDrawn() {
    const uint8_t* table = qzParticleEffectAnimRenderer::GetOffsetTable(true);
    return std::any_of(table, table + 256, [](uint8_t entry) { return entry != 0; });
}
}  // namespace

bool qzDemoGameSuite::BootSuite(const std::vector<std::string>& switches, bool steam) {
    s_suiteRandom = g_random;
    s_game = std::make_unique<qzDemoGame>(switches);
    s_steam = steam;
    if (steam) {
        setenv("QZ_STEAM_RUNNING", "1", 1);
        setenv("QZ_STEAM_FOLDER", s_game->m_boot.m_folder.Join("steam").c_str(), 1);
    }
    // A process of its own starts with the table not drawn; what an earlier suite drew goes.
    qzParticleEffectAnimRenderer::ResetOffsetTableForTests();
    s_running = true;
    s_booted = s_game->RunToSplash();
    if (!s_booted) return false;
    // SetUp puts the table back to not drawn, which holds only while the boot draws no particles.
    EXPECT_FALSE(OffsetTableDrawn()) << "the boot drew the particles' offset table: keep it for SetUp to put back";
    s_bootRandom = g_random;
    s_bootRecord = SaveManager::Get()->GetActiveRecord();
    return true;
}

void qzDemoGameSuite::ShutDown() {
    if (s_running) s_game->m_app.Shutdown();
    s_running = false;
}

void qzDemoGameSuite::TearDownTestSuite() {
    ShutDown();
    qzParticleEffectAnimRenderer::ResetOffsetTableForTests();
    g_random = s_suiteRandom;
    if (s_steam) {
        unsetenv("QZ_STEAM_RUNNING");
        unsetenv("QZ_STEAM_FOLDER");
    }
}

void qzDemoGameSuite::SetUp() {
    ASSERT_TRUE(s_booted) << "the demo game did not boot";
    ASSERT_TRUE(s_running) << "an earlier test ended the game";
    if (qzWorldManager::s_currentState != GAMESTATE_MENU_SPLASH) {
        ASSERT_TRUE(m_game.RunToState(GAMESTATE_MENU_SPLASH));
    }
    // What an earlier test's run left (money, treasure bits, a lit checkpoint's respawn point, the stage's saved
    // objects, the generator's draws, the particles' table) goes back to what the boot had.
    SaveManager::Get()->GetActiveRecord() = s_bootRecord;
    SessionManager::Get()->Reset();
    SessionManager::Get()->ClearRespawnPoint();
    g_random = s_bootRandom;
    qzParticleEffectAnimRenderer::ResetOffsetTableForTests();
}
