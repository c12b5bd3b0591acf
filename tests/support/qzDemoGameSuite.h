#pragma once
// A fixture for a suite whose tests share one boot of the demo game, so that the boot's cost is paid once a
// suite rather than once a test. Each test starts from the splash screen with the process-wide state a run
// changes put back as the boot left it: the active save record, the session and its respawn point, the random
// generator and the particles' offset table. A test sees what a process of its own would show it, so long as it
// enters its state anew (which builds the world from the data again) and puts back anything else it changes.
//
// A derived fixture that needs switches or the Steam stand-in boots with them in its own SetUpTestSuite; new
// tests of the suite inherit the reset, which runs in SetUp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qzRandom.h"
#include "save/SaveManager.h"
#include "support/qzDemoGame.h"

class qzDemoGameSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BootSuite({}, false); }
    static void TearDownTestSuite();
    void SetUp() override;

    // Boots a new game with the program's switches (e.g. {"-window"}) to the splash screen and keeps what the
    // boot left; steam: the Steam stand-in runs, with its folder in the game's boot folder. False when it did not
    // boot (each test then fails in SetUp).
    static bool BootSuite(const std::vector<std::string>& switches, bool steam);
    static qzDemoGame& Game() { return *s_game; }
    // Ends the game before the suite does (for a test that reads what the shutdown writes). A process cannot boot
    // the game again, so such a test keeps a process of its own (QZ_OWN_PROCESS()).
    static void ShutDown();

    qzDemoGame& m_game = Game();

private:
    // Kept past the suite's end, so that the command line it set stays valid until another game replaces it.
    static inline std::unique_ptr<qzDemoGame> s_game;
    static inline bool s_booted = false;
    static inline bool s_running = false;
    static inline bool s_steam = false;
    static inline qzRandom s_suiteRandom{};
    static inline qzRandom s_bootRandom{};
    static inline SaveSlotRecord s_bootRecord{};
};
