/*
 * Exercises the two-stage state of SwitchManager: Toggle, Press and Release write pending values,
 * and Update commits them and works out which channels changed. A channel is on when exactly one
 * of its toggle state and its being held is set, so the two inputs can cancel each other. Commits
 * depend on the current environment's entity updates, so the fixture keeps an environment beside
 * the manager.
 */
#include "stage/SwitchManager.h"

#include <gtest/gtest.h>

#include "stage/tqEnv.h"
#include "support/qzLogCapture.h"

namespace {
// A manager that commits through a current environment the test can freeze.
struct SwitchManagerTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the environment is there for
    // the manager's whole life.
    tqEnv env{0};
    SwitchManager manager;

    void Frame() { manager.Update(1.0f / 60.0f); }
};
}  // namespace

TEST_F(SwitchManagerTest, ANewManagerReportsEveryChannelOffAndUnchanged) {
    Frame();
    for (int32_t channel = 0; channel < SwitchManager::kChannels; ++channel) {
        EXPECT_FALSE(manager.IsOn(channel)) << channel;
        EXPECT_FALSE(manager.HasChanged(channel)) << channel;
    }
}

TEST_F(SwitchManagerTest, WritesShowOnlyAfterTheCommitAndChangeIsReportedForOneUpdate) {
    manager.Toggle(3);
    EXPECT_FALSE(manager.IsOn(3)) << "readers see the committed state until the update";
    Frame();
    EXPECT_TRUE(manager.IsOn(3));
    EXPECT_TRUE(manager.HasChanged(3));
    EXPECT_FALSE(manager.HasChanged(2));
    Frame();
    EXPECT_TRUE(manager.IsOn(3));
    EXPECT_FALSE(manager.HasChanged(3)) << "the change belongs to the update that committed it";
}

TEST_F(SwitchManagerTest, TwoTogglesInOneFrameFlipTheChannelOnce) {
    manager.Toggle(1);
    // Each toggle stages the opposite of the committed state, not of the pending one: with 0
    // committed both calls stage 1. The three calls further down likewise all stage 0.
    manager.Toggle(1);
    Frame();
    EXPECT_TRUE(manager.IsOn(1));
    manager.Toggle(1);
    manager.Toggle(1);
    manager.Toggle(1);
    Frame();
    EXPECT_FALSE(manager.IsOn(1));
    EXPECT_TRUE(manager.HasChanged(1));
}

TEST_F(SwitchManagerTest, AToggleAndAPressInOneFrameCancelOut) {
    manager.Toggle(5);
    manager.Press(5);
    Frame();
    EXPECT_FALSE(manager.IsOn(5));
    EXPECT_FALSE(manager.HasChanged(5));
    // Both inputs were committed although nothing shows outside: toggle 1 against a hold count of
    // 1 gives off, the same as before, so no change is reported.
    EXPECT_EQ(manager.m_toggleState[5], 1);
    EXPECT_EQ(manager.m_holdCount[5], 1);
}

TEST_F(SwitchManagerTest, AChannelHeldByTwoButtonsGoesOffWithTheLastRelease) {
    manager.Press(0);
    Frame();
    EXPECT_TRUE(manager.IsOn(0));
    // The hold count goes from 1 to 2 here and back to 1 at the first release. Only the step to 0
    // turns the channel off.
    manager.Press(0);
    Frame();
    EXPECT_TRUE(manager.IsOn(0));
    EXPECT_FALSE(manager.HasChanged(0)) << "a second press changes nothing visible";
    manager.Release(0);
    Frame();
    EXPECT_TRUE(manager.IsOn(0));
    manager.Release(0);
    Frame();
    EXPECT_FALSE(manager.IsOn(0));
    EXPECT_TRUE(manager.HasChanged(0));
}

TEST_F(SwitchManagerTest, WritesMadeWhileEntitiesAreFrozenCommitAtTheFirstUpdateAfter) {
    manager.Toggle(9);
    Frame();
    ASSERT_TRUE(manager.HasChanged(9));
    // With no entity updates Update commits nothing and leaves the change flags alone, so a reader
    // that is frozen too doesn't miss a change.
    env.m_entityUpdates = 0;
    manager.Press(9);
    Frame();
    EXPECT_TRUE(manager.IsOn(9)) << "the staged press waits";
    EXPECT_TRUE(manager.HasChanged(9)) << "the flag keeps its last value";
    env.m_entityUpdates = 1;
    Frame();
    // The toggle from before the freeze is still 1 and the staged press raises the hold count to
    // 1, so the channel goes off.
    EXPECT_FALSE(manager.IsOn(9));
    EXPECT_TRUE(manager.HasChanged(9));
}

TEST_F(SwitchManagerTest, TheEnvironmentCarriesOneManagerFoundByTypeId) {
    env.AttachComponents();
    ASSERT_NE(env.m_pSwitchManager, nullptr);
    EXPECT_EQ(env.FindComponent<SwitchManager>(), env.m_pSwitchManager);
}

TEST_F(SwitchManagerTest, AChannelOutsideTheTenIsLoggedOnceAndDrivesNothing) {
    qzLogCapture::Start();
    // -10 and 10 land on the neighbouring arrays' first entries, 20 past the manager.
    for (int32_t channel : {-1, -10, 10, 20}) {
        manager.Toggle(channel);
        manager.Press(channel);
        manager.Press(channel);
        EXPECT_FALSE(manager.IsOn(channel)) << channel;
        EXPECT_FALSE(manager.HasChanged(channel)) << channel;
    }
    manager.Release(-5);
    Frame();
    const std::string log = qzLogCapture::Stop();
    EXPECT_NE(log.find("Switch channel -1 is outside 0 to 9"), std::string::npos) << log;
    // The text logged for -1 goes on with a space after the digit, so this search can only match a
    // second message, one for -10.
    EXPECT_EQ(log.find("Switch channel -10"), std::string::npos) << "logged once: " << log;
    // Committed and pending arrays are both checked after an update, so a stray write would show
    // up in whichever of them it reached.
    for (int32_t channel = 0; channel < SwitchManager::kChannels; ++channel) {
        EXPECT_FALSE(manager.IsOn(channel)) << channel;
        EXPECT_EQ(manager.m_toggleState[channel], 0) << channel;
        EXPECT_EQ(manager.m_pendingToggleState[channel], 0) << channel;
        EXPECT_EQ(manager.m_holdCount[channel], 0) << channel;
        EXPECT_EQ(manager.m_pendingHoldCount[channel], 0) << channel;
    }
}
