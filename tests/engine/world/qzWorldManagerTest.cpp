/*
 * Drives the static world manager update by update through a state change: the out effect closes,
 * the old worlds are destroyed, a hook builds the new ones and the in effect opens. Worlds and
 * callbacks append to one shared log, so a test can compare the order of events as a string. A
 * fake tick counter, moved only by the hook, stands in for load time. The manager's state is
 * static and outlives a test, so the fixture initialises it before each test and shuts it down
 * afterwards.
 */
#include "qzWorldManager.h"

#include <gtest/gtest.h>

#include <string>

#include "qzMain.h"
#include "qzTransitionEffect.h"
#include "qzWorld.h"

namespace {
std::string g_log;
uint32_t g_ticks = 0;
uint32_t g_hookTicks = 0;  // milliseconds the world-change hook "takes"
int g_worldUpdates = 0;
// Stays at -1 until a world is destroyed, which lets a test assert that the old world is still
// alive.
float g_destroyTime = -1.0f;  // the active transition's time when the last world was destroyed

struct LoggingWorld : qzWorld {
    explicit LoggingWorld(const char* name) : m_name(name) {}
    ~LoggingWorld() override {
        // The destructor runs inside the manager's own Update or Shutdown, so this catches the
        // effect time at the very moment of destruction.
        g_destroyTime = qzWorldManager::GetTransitionTime();
        g_log += "destroy " + m_name + "; ";
    }
    void Update(float dt) override {
        ++g_worldUpdates;
        g_log += "update " + m_name + "; ";
        qzWorld::Update(dt);
    }
    std::string m_name;
};

// Records the state and the world count as they are when the callback runs, which shows where the
// notice falls between destruction and the change of state.
void StateSwitchNotice() {
    g_log += "notice current " + std::to_string(qzWorldManager::s_currentState) + " worlds " +
             std::to_string(qzWorldManager::s_worlds.GetSize()) + "; ";
}

void BuildWorld(int32_t previous, int32_t next) {
    g_log += "build " + std::to_string(previous) + "->" + std::to_string(next) + "; ";
    // Advancing the ticks inside the hook makes the load seem to take exactly g_hookTicks, as the
    // counter stands still the rest of the time.
    g_ticks += g_hookTicks;
    // Ownership passes to the manager, which deletes the world on the next switch or at Shutdown.
    qzWorldManager::AddWorld(new LoggingWorld("new"));
}

uint32_t FakeTicks() { return g_ticks; }

struct qzWorldManagerTest : ::testing::Test {
    qzWorldManagerTest() {
        qzWorldManager::Init();
        qzWorldManager::s_worldChangeHook = BuildWorld;
        qzApp::Get().m_callbacks.m_stateSwitch = StateSwitchNotice;
        qzApp::Get().m_clock.m_getTicks = FakeTicks;
        g_log.clear();
        g_ticks = g_hookTicks = 0;
        g_worldUpdates = 0;
        g_destroyTime = -1.0f;
    }
    ~qzWorldManagerTest() override { qzWorldManager::Shutdown(); }

    // Updates until the old world is gone and the new one has been built; answers the updates taken.
    int UpdateUntilSwitched(float dt, int limit = 1000) {
        for (int n = 1; n <= limit; ++n) {
            qzWorldManager::Update(dt);
            // Both conditions are needed: in an early switch the pending state is already cleared
            // while the phase is still 4 and the out effect holds the cover.
            if (qzWorldManager::s_phase == 0 && !qzWorldManager::IsStatePending()) return n;
        }
        // Reached only if the switch did not finish within the limit, so a stuck manager fails the
        // test instead of hanging it.
        return -1;
    }
};
}  // namespace

TEST_F(qzWorldManagerTest, FirstSwitchOpensWithoutOutEffectInFourUpdates) {
    qzWorldManager::AddWorld(new LoggingWorld("boot"));
    // The arguments are the out type, the next state, the in type, two durations and the hold. No
    // state is current yet, so there is nothing to close and no out effect is made.
    qzWorldManager::RequestState(5, 186, 6, -1.0f, -1.0f, 0.0f);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_In], nullptr);
    EXPECT_EQ(qzWorldManager::s_activeEffect, qzWorldManager::kEffect_In);

    const float dt = 1.0f / 60.0f;
    for (int n = 1; n <= 3; ++n) {
        qzWorldManager::Update(dt);
        EXPECT_TRUE(qzWorldManager::IsStatePending()) << "update " << n;
    }
    EXPECT_EQ(qzWorldManager::s_worlds.GetSize(), 0u) << "the third update destroys the old worlds";
    // Drops the entries of the first three updates, so the comparison below sees the fourth alone.
    g_log.clear();
    qzWorldManager::Update(dt);
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    EXPECT_EQ(qzWorldManager::s_currentState, 186);
    EXPECT_EQ(qzWorldManager::s_previousState, qzWorldManager::kNoState);
    EXPECT_EQ(g_log, "notice current 273 worlds 0; build 273->186; update new; ")
        << "the notice runs after destruction and before the state changes; the new world updates at once";
}

TEST_F(qzWorldManagerTest, SecondRequestInTheSameFrameIsIgnored) {
    // Any state other than kNoState makes the manager create an out effect for the next request.
    qzWorldManager::s_currentState = 1;
    qzWorldManager::RequestState(5, 10, 6, -1.0f, -1.0f, 0.0f);
    qzWorldManager::RequestState(0, 20, 1, -1.0f, -1.0f, 0.0f);
    EXPECT_EQ(qzWorldManager::s_pendingState, 10);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetType(), 5);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetType(), 6);
    // A refused SetTransition deletes what it was given (a leak-checking run shows none left).
    qzWorldManager::SetTransition(new qzTransitionEffect(0, 1.0f, 0.0f), new qzTransitionEffect(1, 1.0f, 0.0f), 30);
    EXPECT_EQ(qzWorldManager::s_pendingState, 10);
}

TEST_F(qzWorldManagerTest, DefaultDurationsByType) {
    qzWorldManager::s_currentState = 1;
    const struct {
        int32_t out, in;
        float outDuration, inDuration;
    } cases[] = {{5, 6, 0.75f, 0.75f}, {0, 1, 0.1f, 0.1f}, {2, 12, 0.1f, 0.75f}};
    for (const auto& c : cases) {
        // Each round must start without a pending state, because RequestState would otherwise
        // ignore the new request and leave no effects to measure.
        qzWorldManager::Shutdown();
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        // A duration of -1 asks for the default of the type: 0.1 s for types 0, 1 and 2, and 0.75
        // s for 5, 6 and 12.
        qzWorldManager::RequestState(c.out, 2, c.in, -1.0f, -1.0f, 0.0f);
        EXPECT_FLOAT_EQ(qzWorldManager::s_effects[0]->GetDuration(), c.outDuration) << "out type " << c.out;
        EXPECT_FLOAT_EQ(qzWorldManager::s_effects[1]->GetDuration(), c.inDuration) << "in type " << c.in;
    }
}

// Steps of 1/16 s add up exactly: the 0.75 s out effect covers after 13 updates (0.8125 s) and, with its
// 0.3 s hold, is done after 17 (1.0625 s).
TEST_F(qzWorldManagerTest, WithoutEarlySwitchOldWorldRunsUntilOutEffectIsDone) {
    qzWorldManager::s_currentState = 1;
    qzWorldManager::AddWorld(new LoggingWorld("old"));
    g_hookTicks = 500;  // a slow load changes nothing without early switch
    qzWorldManager::RequestState(5, 2, 6, -1.0f, -1.0f, 0.3f);
    const float dt = 1.0f / 16.0f;
    for (int n = 1; n <= 17; ++n) {
        qzWorldManager::Update(dt);
        // The screen stops counting as opaque at update 17, when the out effect is done, although
        // the old world has not been destroyed yet.
        EXPECT_EQ(qzWorldManager::IsTransitionOpaque(), n >= 13 && n < 17) << "update " << n;
    }
    EXPECT_EQ(g_worldUpdates, 17) << "the old world keeps running under the closing transition";
    ASSERT_EQ(g_destroyTime, -1.0f);
    // Once the out effect is done the switch takes four updates, as many as it takes when there is
    // no out effect.
    ASSERT_EQ(UpdateUntilSwitched(dt), 4);
    EXPECT_GT(g_destroyTime, 1.05f);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
    EXPECT_EQ(qzWorldManager::s_activeEffect, qzWorldManager::kEffect_In);
    EXPECT_EQ(qzWorldManager::s_timeSinceSwitch, 0.0f);
}

TEST_F(qzWorldManagerTest, EarlySwitchDestroysOnCoverAndShortensHoldByLoadTime) {
    qzWorldManager::s_currentState = 1;
    qzWorldManager::AddWorld(new LoggingWorld("old"));
    qzWorldManager::RequestState(5, 2, 6, -1.0f, -1.0f, 0.6f);
    // With this flag the switch starts as soon as the screen is covered, so loading happens during
    // the hold instead of after it.
    qzWorldManager::s_switchWhenCovered = 1;
    g_hookTicks = 200;
    const float dt = 1.0f / 16.0f;
    int updates = 0;
    while (qzWorldManager::s_phase < 4 && updates < 100) {
        qzWorldManager::Update(dt);
        ++updates;
    }
    // Covering starts with the step to 0.8125 s, while the full hold would last until 0.75 + 0.6 =
    // 1.35 s; destruction before 1 s therefore proves the early path.
    EXPECT_GT(g_destroyTime, 0.75f);
    EXPECT_LT(g_destroyTime, 1.0f) << "destroyed once covering, not after the hold";
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
    EXPECT_FLOAT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetHold(), 0.4f)
        << "0.6 s hold less the 0.2 s load";
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    // The shortened cover ends at 1.15 s, which steps of 1/16 s first pass at 1.1875 s.
    EXPECT_EQ(UpdateUntilSwitched(dt), 3) << "the cover ends at 0.75 + 0.4 s";
    // The flag serves one switch and is cleared by it.
    EXPECT_EQ(qzWorldManager::s_switchWhenCovered, 0);
}

TEST_F(qzWorldManagerTest, InEffectIsDeletedOnceDone) {
    qzWorldManager::RequestState(0, 3, 1, -1.0f, -1.0f, 0.0f);
    ASSERT_EQ(UpdateUntilSwitched(0.02f), 4);
    EXPECT_TRUE(qzWorldManager::IsTransitioning());
    // Ten updates make 0.2 s, twice the default 0.1 s of the fade, so the in effect is sure to
    // have ended.
    for (int n = 0; n < 10; ++n) qzWorldManager::Update(0.02f);
    EXPECT_FALSE(qzWorldManager::IsTransitioning());
    // With no effect left the transition time reads as zero.
    EXPECT_FLOAT_EQ(qzWorldManager::GetTransitionTime(), 0.0f);
}

TEST_F(qzWorldManagerTest, RequestAcceptedFromTheSwitchUpdateReplacesBothEffects) {
    qzWorldManager::s_currentState = 1;
    qzWorldManager::s_switchWhenCovered = 1;
    // The one-second hold keeps the out effect alive after the switch, which leaves a span where
    // no state is pending and a new request is accepted.
    qzWorldManager::RequestState(5, 2, 6, 0.1f, 0.1f, 1.0f);
    while (qzWorldManager::s_phase < 4) qzWorldManager::Update(0.05f);
    ASSERT_NE(qzWorldManager::s_effects[0], nullptr) << "the out effect still holds the cover";
    qzWorldManager::RequestState(12, 7, 6, -1.0f, -1.0f, 0.3f);
    EXPECT_EQ(qzWorldManager::s_pendingState, 7);
    EXPECT_EQ(qzWorldManager::s_effects[0]->GetType(), 12);
    ASSERT_GT(UpdateUntilSwitched(0.05f), 0);
    ASSERT_GT(UpdateUntilSwitched(0.05f), 0);
    EXPECT_EQ(qzWorldManager::s_currentState, 7);
    // State 2 had already become current when the second request arrived, so it is what the
    // manager remembers as previous.
    EXPECT_EQ(qzWorldManager::s_previousState, 2);
}

TEST_F(qzWorldManagerTest, ShutdownDestroysWorldsAndEffects) {
    qzWorldManager::s_currentState = 1;
    qzWorldManager::AddWorld(new LoggingWorld("a"));
    qzWorldManager::AddWorld(new LoggingWorld("b"));
    qzWorldManager::RequestState(5, 2, 6, -1.0f, -1.0f, 0.0f);
    qzWorldManager::Shutdown();
    EXPECT_EQ(qzWorldManager::s_worlds.GetSize(), 0u);
    EXPECT_FALSE(qzWorldManager::IsTransitioning());
    // The worlds go in the order they were added. An exact match also shows that the pending
    // switch was dropped: no update or build entry appears.
    EXPECT_EQ(g_log, "destroy a; destroy b; ");
}
