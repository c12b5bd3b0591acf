#pragma once
// A suite sharing one boot of the demo game (qzDemoGameSuite) that plays the reaper's file, the demo save's
// second slot, in its tower hub (game state 24). Each test starts in the hub anew, entered as the developer menu
// enters a state, with the file as the demo's save holds it and player 0 the reaper it builds.
#include "heroes/VorozerOstrel.h"
#include "support/qzDemoGameSuite.h"

class tqEnv;

class qzTowerHubSuite : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The hub's environment and player 0 as the reaper; null when there is none.
    static tqEnv* Env();
    static VorozerOstrel* Reaper();
    void RunFrames(int frames);
    // Holds a forced input of player 0 (Player::kForced...) on or off.
    static void Hold(uint32_t entry, bool on);

private:
    static inline SaveSlotRecord s_reaperRecord{};
    static inline SaveSlotRecord s_storedRecord{};  // the slot as the boot left it
};
