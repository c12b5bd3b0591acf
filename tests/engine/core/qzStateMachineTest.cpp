/*
 * Drives qzStateMachine through a listener that logs its calls, so one string shows the exact
 * order of exit, enter and update. RequestState only marks a change; Update(dt) applies it with
 * the exit and enter calls, steps the clock and frame count, and runs the update call. A request
 * made inside that update call is applied before the same Update returns. Tests write m_state
 * directly to choose the first state, which has to happen before the first Update.
 */
#include "qzStateMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
// Records "enter N", "update N", "exit N<-P" and lets a test request states from inside the calls.
struct Recorder : StateListener {
    qzStateMachine m_stateMachine{this};
    std::string log;
    std::function<void(Recorder&)> onEnter, onUpdate;

    // The log is written before the hook runs, so it shows the state as it was on entry even if
    // the hook changes it. An unset hook is skipped, because calling an empty std::function
    // throws.
    void OnStateEnter() override {
        log += "enter " + std::to_string(m_stateMachine.m_state) + "; ";
        if (onEnter) onEnter(*this);
    }
    void OnStateUpdate() override {
        log += "update " + std::to_string(m_stateMachine.m_state) + "; ";
        if (onUpdate) onUpdate(*this);
    }
    // During exit m_state already holds the incoming state and m_prevState the one being left, so
    // going from 0 to 1 logs "exit 0->1".
    void OnStateExit() override {
        log += "exit " + std::to_string(m_stateMachine.m_prevState) + "->" +
               std::to_string(m_stateMachine.m_state) + "; ";
    }
};
}  // namespace

TEST(qzStateMachine, FirstUpdateEntersWithoutExit) {
    Recorder r;
    r.m_stateMachine.m_state = 3;  // owners may write the first state before the first update
    r.m_stateMachine.Update(0.1f);
    EXPECT_EQ(r.log, "enter 3; update 3; ");
    EXPECT_FLOAT_EQ(r.m_stateMachine.GetStateTime(), 0.1f);
    EXPECT_EQ(r.m_stateMachine.m_framesInState, 1);
}

TEST(qzStateMachine, RequestInEnterChainsWithinOneTransition) {
    Recorder r;
    r.onEnter = [](Recorder& self) {
        if (self.m_stateMachine.m_state == 1) self.m_stateMachine.RequestState(2);
        else if (self.m_stateMachine.m_state == 2) self.m_stateMachine.RequestState(5);
    };
    r.m_stateMachine.m_state = 0;
    r.m_stateMachine.Update(0.1f);
    // Drops the log of the first entry into state 0, so the expected string covers the chain
    // alone.
    r.log.clear();
    r.m_stateMachine.RequestState(1);
    r.m_stateMachine.Update(0.1f);
    // States 1 and 2 are entered and left without an update call; only state 5, where the chain
    // ends, is updated. The last step of the chain leaves m_prevState at 2, not at 0 where the
    // frame began.
    EXPECT_EQ(r.log, "exit 0->1; enter 1; exit 1->2; enter 2; exit 2->5; enter 5; update 5; ");
    EXPECT_EQ(r.m_stateMachine.m_state, 5);
    EXPECT_EQ(r.m_stateMachine.m_prevState, 2);
}

TEST(qzStateMachine, RequestInUpdateEntersSameFrameAndCrossesDtNext) {
    Recorder r;
    const float dt = 1.0f / 60.0f;
    r.onUpdate = [](Recorder& self) {
        if (self.m_stateMachine.m_state == 0) self.m_stateMachine.RequestState(7);
    };
    r.m_stateMachine.m_state = 0;
    r.m_stateMachine.Update(dt);
    EXPECT_EQ(r.log, "enter 0; update 0; exit 0->7; enter 7; ");
    // State 7 was entered after this frame's time step, so its clock stays at 0 and its own update
    // call waits for the next frame.
    EXPECT_EQ(r.m_stateMachine.GetStateTime(), 0.0f);
    EXPECT_TRUE(r.m_stateMachine.IsStateJustEntered());
    EXPECT_TRUE(r.m_stateMachine.HasStateTimeCrossed(0.0f));  // previous time is -1 until the next update

    r.m_stateMachine.Update(dt);
    EXPECT_FLOAT_EQ(r.m_stateMachine.GetStateTime(), dt);
    EXPECT_TRUE(r.m_stateMachine.HasStateTimeCrossed(dt));
    r.m_stateMachine.Update(dt);
    // A time counts as crossed when it lies after the previous clock value and no later than the
    // current one. The step from 0 to dt includes dt; the step from dt to 2 dt does not.
    EXPECT_FALSE(r.m_stateMachine.HasStateTimeCrossed(dt));
    EXPECT_FALSE(r.m_stateMachine.HasStateTimeCrossed(0.0f));
}

TEST(qzStateMachine, ReRequestingCurrentStateReEntersAndRestartsTime) {
    Recorder r;
    r.m_stateMachine.m_state = 4;
    r.m_stateMachine.Update(0.5f);
    r.m_stateMachine.Update(0.5f);
    r.log.clear();
    // Asking for the current state is a full transition and not a no-op: the clock stood at 1.0
    // and reads 0.25 after one more update.
    r.m_stateMachine.RequestState(4);
    r.m_stateMachine.Update(0.25f);
    EXPECT_EQ(r.log, "exit 4->4; enter 4; update 4; ");
    EXPECT_FLOAT_EQ(r.m_stateMachine.GetStateTime(), 0.25f);
    EXPECT_EQ(r.m_stateMachine.m_framesInState, 1);
}

TEST(qzStateMachine, HasStateTimeCrossedHoldsInExactlyOneUpdate) {
    Recorder r;
    r.m_stateMachine.m_state = 0;
    int crossings = 0;
    // 120 steps of 1/60 s cover about 2 s, so the clock goes past 0.5 once and then keeps running.
    // Rounding may move the crossing by a frame but must not double or lose it.
    for (int i = 0; i < 120; ++i) {
        r.m_stateMachine.Update(1.0f / 60.0f);
        if (r.m_stateMachine.HasStateTimeCrossed(0.5f)) ++crossings;
    }
    EXPECT_EQ(crossings, 1);
}

TEST(qzStateMachine, ProgressTable) {
    qzStateMachine machine;
    machine.m_state = 0;
    // The arguments are a length of 2 s and a delay of 0.5 s. At 1.5 s progress is (1.5 - 0.5) / 2
    // = 0.5; results before the delay and past the end are held to 0 and 1.
    const struct {
        float time, expected;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.5f, 0.5f}, {2.5f, 1.0f}, {4.0f, 1.0f}};
    for (const auto& c : cases) {
        machine.m_timeInState = c.time;
        EXPECT_FLOAT_EQ(machine.GetStateProgress(2.0f, 0.5f), c.expected) << "at " << c.time << " s";
    }
}

TEST(qzStateMachine, NullListenerStillAppliesRequests) {
    qzStateMachine machine;
    machine.Update(0.1f);
    machine.RequestState(9);
    machine.Update(0.1f);
    EXPECT_EQ(machine.m_state, 9);
    // No first state was written here, so the state left behind is -1.
    EXPECT_EQ(machine.m_prevState, -1);
    EXPECT_FLOAT_EQ(machine.GetStateTime(), 0.1f);
}

// An owner that maps its state ids swaps the current state in place: no exit or enter runs, the swapped-in
// state's clock, frames and crossings start afresh, a pending request is dropped, and the previous state is kept.
TEST(qzStateMachine, ReplaceStateSwapsInPlaceWithoutExitOrEnter) {
    const float dt = 0.1f;
    for (const bool fromEnter : {false, true}) {
        SCOPED_TRACE(fromEnter ? "replaced in the enter call" : "replaced in the update call");
        Recorder r;
        auto replace = [](Recorder& self) {
            if (self.m_stateMachine.m_state != 2) return;
            // Requested just before the swap so the test can tell that ReplaceState drops it:
            // state 6 must never show up in the log.
            self.m_stateMachine.RequestState(6);
            self.m_stateMachine.ReplaceState(9);
        };
        if (fromEnter) r.onEnter = replace;
        else r.onUpdate = replace;
        r.m_stateMachine.m_state = 1;
        r.m_stateMachine.Update(dt);
        r.m_stateMachine.RequestState(2);
        r.log.clear();
        r.m_stateMachine.Update(dt);
        EXPECT_EQ(r.log, fromEnter ? "exit 1->2; enter 2; update 9; " : "exit 1->2; enter 2; update 2; ");
        EXPECT_EQ(r.m_stateMachine.m_state, 9);
        // The exit call logged 1 as the previous state, so 2 here means the swap records the
        // replaced id.
        EXPECT_EQ(r.m_stateMachine.m_prevState, 2);
        EXPECT_EQ(r.m_stateMachine.m_requestPending, 0);
        if (!fromEnter) {
            // The clock was stepped before the update call that made the swap, so the new state
            // still stands at 0.
            EXPECT_EQ(r.m_stateMachine.GetStateTime(), 0.0f);
            EXPECT_EQ(r.m_stateMachine.m_framesInState, 0);
            EXPECT_TRUE(r.m_stateMachine.IsStateJustEntered());
        }
        r.log.clear();
        r.m_stateMachine.Update(dt);
        EXPECT_EQ(r.log, "update 9; ");
        // Swapped on entry, state 9 already got a step in the last Update and now reaches 2 dt in
        // its second frame. Swapped in the update call, it gets its first step now.
        EXPECT_TRUE(r.m_stateMachine.HasStateTimeCrossed(fromEnter ? 2.0f * dt : dt));
        EXPECT_EQ(r.m_stateMachine.m_framesInState, fromEnter ? 2 : 1);
    }
}
