#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture/qzSwitchBanks.h"
#include "objects/PathMotionComponent.h"
#include "objects/StageObjectFixture.h"
#include "objects/Valve.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzHashString.h"
#include "qzSplineComponent.h"

namespace path_motion_test {

constexpr float kPathY = 10.0f;  // the open path runs from (0, 10) to (12, 10)
constexpr float kNear = 0.05f;

// An object that owns a path motion, standing where its path starts.
struct Rider : LevelObject {
    Rider(tqEnv* env, qzSpawnPoint* node, const PathMotionDefaults& defaults)
        : LevelObject("Rider", env, node, qzVec3(0.0f, kPathY, 0.0f)) {
        motion = new PathMotionComponent(this, defaults);
        AddComponent(motion, true);
    }
    PathMotionComponent* motion;
};

class PathMotionTest : public StageObjectFixture {
protected:
    // One node per rider: its keys are the path keys; never spawned by the spawn pass.
    void Build(const std::vector<std::vector<fixture::LevelPropertyDesc>>& riders,
               const std::vector<fixture::LevelNodeDesc>& others = {}) {
        fixture::LevelDesc level;
        for (const auto& keys : riders) level.spawnNodes.push_back(Node(0, 0, 0, keys, tqEnv::kSpawnMode_Removed));
        for (const auto& node : others) level.spawnNodes.push_back(node);
        level.paths = {fixture::StraightSpline("open", {{0, kPathY, 0}, {12, kPathY, 0}}, 1.0f),
                       fixture::StraightSpline("closed", {{0, kPathY, 0}, {6, kPathY, 0}, {6, 16, 0}, {0, kPathY, 0}},
                                               1.0f)};
        BuildStage(level, qzVec3(6.0f, kPathY, 0.0f));
        m_env->m_culling = 0;
    }
    Rider* Add(size_t nodeIndex, const PathMotionDefaults& defaults = PathMotionDefaults()) {
        auto* rider = new Rider(m_env.get(), Points()[nodeIndex], defaults);
        qzEntity::AddChild(m_env->GetRootEntity(), rider);
        return rider;
    }
    // Steps until the time (seconds from now).
    void RunFor(float seconds) { Step(static_cast<int>(std::lround(seconds * 60.0f))); }
};

TEST_F(PathMotionTest, TheKeysChooseHowTheObjectTravels) {
    // Positions along the open path (x) at 3, 7, 9.5 and 11.5 s, worked out from the leg and wait times.
    constexpr int32_t kStop = PathMotionComponent::kType_Stop, kLoop = PathMotionComponent::kType_Loop;
    const struct {
        const char* what;
        std::vector<fixture::LevelPropertyDesc> keys;
        int32_t defaultType;
        bool useOffset;
        float x[4];
    } rows[] = {
        {"reverse: 6 s legs there and back", {{"PATH", "open"}, {"TYPE", "REVERSE"}}, kLoop, false, {6, 10, 5, 1}},
        {"waits of 1 s: 4 s legs, and a loop turns back",
         {{"PATH", "open"}, {"WAITTIME", "1"}, {"TIME", "6"}, {"TYPE", "LOOP"}}, kStop, false, {9, 6, 0, 4.5f}},
        {"stop at the end", {{"PATH", "open"}, {"TYPE", "STOP"}}, kLoop, false, {6, 12, 12, 12}},
        {"a loop jumps back to the start", {{"PATH", "open"}, {"TYPE", "LOOP"}}, kStop, false, {6, 2, 7, 11}},
        {"the owner's default type", {{"PATH", "open"}, {"TYPE", "loop"}}, kStop, false, {6, 12, 12, 12}},
        {"a start at a quarter of the path", {{"PATH", "open"}, {"OFFSET", "0.25"}, {"TYPE", "STOP"}}, kLoop, true,
         {9, 12, 12, 12}},
        {"an offset past the end starts at the end", {{"PATH", "open"}, {"OFFSET", "1.5"}, {"TYPE", "STOP"}}, kLoop,
         true, {12, 12, 12, 12}},
        {"waits that leave no leg: one frame a leg", {{"PATH", "open"}, {"WAITTIME", "3"}, {"TIME", "6"}}, kLoop,
         false, {12, 12, 0, 0}},
        {"no path", {{"TYPE", "REVERSE"}}, kLoop, false, {0, 0, 0, 0}},
        {"a path the level does not hold", {{"PATH", "nowhere"}, {"TYPE", "REVERSE"}}, kLoop, false, {0, 0, 0, 0}},
    };
    std::vector<std::vector<fixture::LevelPropertyDesc>> nodes;
    for (const auto& row : rows) nodes.push_back(row.keys);
    Build(nodes);
    std::vector<Rider*> riders;
    for (size_t i = 0; i < std::size(rows); ++i) {
        PathMotionDefaults defaults;
        defaults.useOffset = rows[i].useOffset;
        defaults.type = rows[i].defaultType;
        riders.push_back(Add(i, defaults));
    }
    const float times[4] = {3.0f, 7.0f, 9.5f, 11.5f};
    float now = 0.0f;
    for (int sample = 0; sample < 4; ++sample) {
        RunFor(times[sample] - now);
        now = times[sample];
        for (size_t i = 0; i < std::size(rows); ++i) {
            const qzVec3 at = riders[i]->GetPosition();
            EXPECT_NEAR(at.x, rows[i].x[sample], kNear) << rows[i].what << " at " << now << " s";
            EXPECT_NEAR(at.y, kPathY, kNear) << rows[i].what;
        }
    }
    EXPECT_EQ(riders[8]->motion->m_follower, nullptr);
    EXPECT_EQ(riders[9]->motion->m_follower, nullptr) << "a missing spline leaves the object inert";
}

TEST_F(PathMotionTest, FaultyKeysAreLoggedWithTheirNode) {
    fixture::LevelNodeDesc node = Node(0, 50, -30, {}, tqEnv::kSpawnMode_Removed);
    node.name = "lift";
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        const char* logged;
    } rows[] = {
        {{{"PATH", "nowhere"}}, "names no spline"},
        {{{"PATH", "open"}, {"OFFSET", "-2"}}, "OFFSET outside 0..1"},
        {{{"PATH", "open"}, {"WAITTIME", "3"}}, "leaves no leg"},
        {{{"PATH", "open"}, {"TIME", "0"}}, "leaves no leg"},
    };
    for (const auto& row : rows) {
        node.properties = row.keys;
        Build({}, {node});
        PathMotionDefaults defaults;
        defaults.useOffset = true;
        StartLogCapture();
        Add(0, defaults);
        const std::string log = StopLogCapture();
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        char where[64];
        snprintf(where, sizeof where, "node %08x", qzHashString("lift"));
        EXPECT_NE(log.find(where), std::string::npos) << log;
    }
}

TEST_F(PathMotionTest, AnOpenLoopJumpsBackForOneUpdateAndAClosedOneRunsOn) {
    Build({{{"PATH", "open"}, {"TIME", "2"}}, {{"PATH", "closed"}, {"TIME", "6"}}});
    PathMotionDefaults loop;
    loop.type = PathMotionComponent::kType_Loop;
    Rider* open = Add(0, loop);
    Rider* closed = Add(1, loop);
    std::vector<int> jumps;
    qzVec3 last = closed->GetPosition();
    float longestStep = 0.0f;
    for (int frame = 1; frame <= 300; ++frame) {
        Step();
        if (open->motion->m_follower->m_jumped) {
            jumps.push_back(frame);
            EXPECT_LT(open->GetPosition().x, 0.2f) << "back on the start in the jump's frame " << frame;
        }
        EXPECT_FALSE(closed->motion->m_follower->m_jumped) << frame;
        longestStep = std::max(longestStep, qzVec3Distance(closed->GetPosition(), last));
        last = closed->GetPosition();
    }
    // Legs of 2 s: the jumps come at 2, 4 s (frames 120, 240), each seen in one update.
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_NEAR(jumps[0], 120, 1);
    EXPECT_NEAR(jumps[1], 240, 1);
    // The closed path (24 units in 6 s) moves 4/60 a frame, with no jump.
    EXPECT_LT(longestStep, 4.0f / 60.0f + 0.01f);
}

TEST_F(PathMotionTest, EasingFollowsQuarterSinesAndEndsExactlyOnTheEnd) {
    Build({{{"PATH", "open"}, {"TYPE", "STOP"}, {"DECELTIME", "1"}},
           {{"PATH", "open"}, {"TYPE", "STOP"}, {"ACCELTIME", "1"}}});
    Rider* both = Add(0);
    Rider* easeIn = Add(1);
    // TIME 6, ease 1 s: a = e = 1/6, o = 1 + (2/3)(pi/2 - 1) = 1.38053; at 0.5 s u = a(1 - cos(pi/4))/o.
    // Ease-in only: o = 1 + (5/6)(pi/2 - 1) = 1.47567; at 5.5 s u = (a + 0.75 pi/2)/o = 0.91130.
    const struct {
        float at;
        float both;
        float easeIn;
    } samples[] = {{0.5f, 0.42430f, 0.39695f}, {3.0f, 6.0f, 5.61319f}, {5.5f, 11.57570f, 10.93560f}};
    float now = 0.0f, lastBoth = both->GetPosition().x, longest = 0.0f;
    for (const auto& sample : samples) {
        while (now < sample.at - 1e-4f) {
            Step();
            now += kStep;
            longest = std::max(longest, both->GetPosition().x - lastBoth);
            lastBoth = both->GetPosition().x;
        }
        EXPECT_NEAR(both->GetPosition().x, sample.both, 0.01f) << sample.at;
        EXPECT_NEAR(easeIn->GetPosition().x, sample.easeIn, 0.01f) << sample.at;
    }
    // The middle speed 12 (pi/2) / (6 o) = 2.2756 per second is the fastest: no frame jumps.
    EXPECT_LT(longest, 2.2756f / 60.0f + 0.001f);
    RunFor(1.0f);
    EXPECT_EQ(both->GetPosition().x, 12.0f) << "the fraction reaches exactly 1";
    EXPECT_EQ(easeIn->GetPosition().x, 12.0f);
}

TEST_F(PathMotionTest, AValveWindsTheObjectForwardAndIdleItRunsBackWithinTheReverseTime) {
    fixture::LevelNodeDesc wheel = Node(OBJECTTYPE_VALVE, 60, -100);
    wheel.name = "wheel";
    wheel.properties = {{"DECREASE", "0"}};  // the spin holds at what each step sets
    WriteBank(fixture::kValveBank, fixture::ValveBank());
    Build({{{"PATH", "open"}, {"TIME", "6"}, {"VALVE", "wheel"}, {"VALVEREVERSE", "3"}},
           {{"PATH", "open"}, {"TIME", "6"}, {"VALVE", "wheel"}, {"VALVESTOP", ""}, {"TYPE", "REVERSE"}}},
          {wheel});
    Rider* back = Add(0);
    Rider* stop = Add(1);
    Step();
    std::vector<Valve*> valves = Objects<Valve>(OBJECTTYPE_VALVE);
    ASSERT_EQ(valves.size(), 1u);
    Valve* valve = valves[0];
    EXPECT_EQ(valve->m_cullMode, 2) << "the path keeps its valve";
    auto spin = [&](float rate) {  // open amount = remaining / peak x rate x 0.5
        valve->m_remaining = valve->m_peak = 1.0f;
        valve->m_rate = 2.0f * rate;
    };
    // Idle at first: the reverse path stays on its start, the stop path runs at full pace (2 units/s) from
    // where the first frame took it.
    const float first = 2.0f / 60.0f;
    RunFor(1.0f);
    EXPECT_NEAR(back->GetPosition().x, 0.0f, kNear);
    EXPECT_NEAR(stop->GetPosition().x, first + 2.0f, kNear);
    // Rate 0.8: the reverse path creeps forward at 0.8 of its 6 s pace; the stop path holds.
    spin(0.8f);
    RunFor(1.0f);
    EXPECT_NEAR(back->GetPosition().x, 1.6f, kNear);
    EXPECT_NEAR(stop->GetPosition().x, first + 2.0f, kNear);
    // Rate 0.3: the stop path runs at 0.7 of its pace.
    spin(0.3f);
    RunFor(1.0f);
    EXPECT_NEAR(back->GetPosition().x, 1.6f + 0.6f, kNear);
    EXPECT_NEAR(stop->GetPosition().x, first + 2.0f + 1.4f, kNear);
    // Idle again: back over 2.2 of 12 units at the 3 s pace (0.55 s), then it stays.
    spin(0.0f);
    RunFor(0.5f);
    EXPECT_NEAR(back->GetPosition().x, 0.2f, kNear);
    RunFor(3.0f);
    EXPECT_NEAR(back->GetPosition().x, 0.0f, 1e-4f);
    EXPECT_EQ(back->motion->m_follower->GetState(), qzSplineComponent::kState_Stopped);
}

TEST_F(PathMotionTest, ABackwardLegEndingWithAStartShakePlaysTheArrivalAndShakesTheCamera) {
    Build({{{"PATH", "open"}, {"TIME", "1"}, {"TYPE", "REVERSE"}, {"SHAKESTART", "0.5"}}});
    Add(0);
    RunFor(1.5f);
    EXPECT_EQ(Plays(PathMotionComponent::kArrivalSound), 0) << "the forward leg has no end shake";
    EXPECT_EQ(m_camera->GetStrongestShake(), nullptr);
    RunFor(0.55f);
    EXPECT_EQ(Plays(PathMotionComponent::kArrivalSound), 1);
    m_camera->Update(0.0f);  // finds the strongest shake
    ASSERT_NE(m_camera->GetStrongestShake(), nullptr);
    EXPECT_EQ(m_camera->GetStrongestShake()->GetIntensity(), 4.0f);
    EXPECT_EQ(m_camera->GetStrongestShake()->GetTimeLeft(), 0.5f);
}

}  // namespace path_motion_test
