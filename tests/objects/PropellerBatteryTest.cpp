/*
 * Checks the column of wind a propeller battery blows: its length under a ceiling, its direction,
 * strength and speed cap, its on and off schedule, and its place on a moving platform. Build turns
 * a list of rotations and level keys into a stage, steps it once and returns the batteries found
 * there, whose fields the tests read directly. The platform test assembles its own level, because
 * it also needs a platform node and a path.
 */
#include "objects/PropellerBattery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture/qzMachineBanks.h"
#include "objects/MovingPlatform.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzSpawnPoint.h"

namespace propeller_battery_test {

constexpr uint16_t kAtOnce = 3;
constexpr float kHalfPi = 1.5707964f;

class PropellerBatteryTest : public StageObjectFixture {
protected:
    // The rotation is in radians and travels in the node's extra field; the keys become the node's
    // level properties.
    struct BatteryDesc {
        float rotation;
        std::vector<fixture::LevelPropertyDesc> keys;
    };
    // Batteries 10 units apart from world x 10 at y 10; a ceiling, when asked, whose underside stands at
    // ceilingY (world units) over the first.
    std::vector<PropellerBattery*> Build(const std::vector<BatteryDesc>& batteries, float ceilingY = 0.0f) {
        for (const auto& bank : fixture::MachineBanks()) WriteBank(bank.first.c_str(), bank.second);
        fixture::LevelDesc level;
        // A ceilingY of 0 means no ceiling, so a ceiling at exactly world height 0 cannot be asked
        // for.
        if (ceilingY != 0.0f) {
            fixture::LevelLayerDesc ceiling;
            ceiling.name = "ceiling";
            ceiling.category = 1;
            ceiling.flags = 0x2;
            // Level rectangles are in tenths of a unit with y pointing down. For a ceilingY of 14
            // the top is -(14 + 1) * 10 = -150 and the height 10, so the slab fills world y 15
            // down to 14. Sideways it runs from 6 to 14, which covers the first battery at x 10
            // but not the second at 20.
            ceiling.rects = {{60, int32_t(std::lround(-(ceilingY + 1.0f) * 10.0f)), 80, 10, 0, 0}};
            level.layers.push_back(ceiling);
        }
        for (size_t i = 0; i < batteries.size(); ++i) {
            // Node positions use the same tenths with y downward: the second battery gets x 200
            // and y -100, which is world (20, 10).
            fixture::LevelNodeDesc node = Node(OBJECTTYPE_PROPELLER_BATTERY, (10.0f + 10.0f * float(i)) * 10.0f, -100.0f,
                                               batteries[i].keys, kAtOnce);
            node.extra = batteries[i].rotation;
            level.spawnNodes.push_back(node);
        }
        BuildStage(level, qzVec3(16.0f, 10.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
        return Objects<PropellerBattery>(OBJECTTYPE_PROPELLER_BATTERY);
    }
};

TEST_F(PropellerBatteryTest, ACeilingFourUnitsAboveShortensTheColumnByItsPullback) {
    const auto open = Build({{0.0f, {}}});
    ASSERT_EQ(open.size(), 1u);
    // The height is copied out as a number because the loop below builds new stages, after which
    // open no longer describes the battery on the stage.
    const float y = open[0]->GetPosition().y;
    EXPECT_FLOAT_EQ(open[0]->m_length, 9.6f) << "six tiles with nothing in the way";
    EXPECT_NEAR(open[0]->GetWindBox().GetMax().y, y + open[0]->m_halfSize[1] + 9.6f, 1e-4f);
    struct Case {
        bool quick;
        float length;
    };
    // With the ceiling 4 above the battery's position, the plain column ends up 4 - 3.6 = 0.4
    // short of that distance and the QUICK one 4 - 2.2 = 1.8 short.
    for (const Case& c : {Case{false, 3.6f}, Case{true, 2.2f}}) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (c.quick) keys.push_back({"QUICK", "1"});
        const auto batteries = Build({{0.0f, keys}}, y + 4.0f);
        ASSERT_EQ(batteries.size(), 1u);
        EXPECT_NEAR(batteries[0]->m_length, c.length, 1e-3f) << "quick " << c.quick;
    }
}

TEST_F(PropellerBatteryTest, DirectionByRotationAndTheDownwardWindsStrengthAndCap) {
    struct Case {
        float rotation;
        std::vector<fixture::LevelPropertyDesc> keys;
        int32_t direction;
        float strength, cap;
        float dx, dy;
    };
    // Positive rotation turns counterclockwise from up, so a quarter turn of +pi/2 blows left and
    // -pi/2 blows right. Downward wind has its own defaults of 300 and 30; VELCAP replaces the cap
    // and leaves the strength at 300.
    const Case cases[] = {{0.0f, {}, PropellerBattery::kUp, 190.0f, 20.0f, 0.0f, 1.0f},
                          {-kHalfPi, {}, PropellerBattery::kRight, 190.0f, 20.0f, 1.0f, 0.0f},
                          {kHalfPi, {}, PropellerBattery::kLeft, 190.0f, 20.0f, -1.0f, 0.0f},
                          {3.1415927f, {}, PropellerBattery::kDown, 300.0f, 30.0f, 0.0f, -1.0f},
                          {3.1415927f, {{"VELCAP", "12"}}, PropellerBattery::kDown, 300.0f, 12.0f, 0.0f, -1.0f}};
    for (const Case& c : cases) {
        const auto batteries = Build({{c.rotation, c.keys}});
        ASSERT_EQ(batteries.size(), 1u);
        const PropellerBattery* battery = batteries[0];
        EXPECT_EQ(battery->m_direction, c.direction) << "rotation " << c.rotation;
        EXPECT_FLOAT_EQ(battery->m_wind.m_strength, c.strength);
        EXPECT_FLOAT_EQ(battery->m_wind.m_maxSpeed, c.cap);
        // The components have to be exact. The cosine of the rounded quarter turn is about -4e-8
        // rather than 0, and EXPECT_FLOAT_EQ would reject that against 0.
        EXPECT_FLOAT_EQ(battery->m_wind.m_direction.x, c.dx);
        EXPECT_FLOAT_EQ(battery->m_wind.m_direction.y, c.dy);
    }
}

TEST_F(PropellerBatteryTest, TheScheduleRunsOnTheEnvironmentClockAndOffsetsAlternate) {
    // Two seconds on and three off make a cycle of 5, so the first battery blows from 0 to 2 and
    // again from 5 to 7. The offset of 2.5 moves the second one to 2.5 to 4.5 and 7.5 to 9.5. As
    // 2.5 is half the cycle, shifting earlier or later gives the same pattern, so this test does
    // not pin down the offset's sign.
    const auto batteries = Build({{0.0f, {{"TIMEON", "2"}, {"TIMEOFF", "3"}}},
                                  {0.0f, {{"TIMEON", "2"}, {"TIMEOFF", "3"}, {"TIMEOFFSET", "2.5"}}},
                                  {0.0f, {{"TIMEON", "2"}}}});
    ASSERT_EQ(batteries.size(), 3u);
    struct Sample {
        float clock;
        bool first, second;
    };
    // The samples must stay in rising order, since the loop can only step the clock forward. A
    // check runs on the first step at or past its time, so the samples keep at least 0.1 away from
    // a switching moment.
    for (const Sample& s : {Sample{1.0f, true, false}, Sample{1.9f, true, false}, Sample{2.1f, false, false},
                            Sample{3.0f, false, true}, Sample{4.9f, false, false}, Sample{5.5f, true, false},
                            Sample{8.0f, false, true}}) {
        while (m_env->m_totalTime < s.clock) Step();
        EXPECT_EQ(batteries[0]->IsOn(), s.first) << "at " << m_env->m_totalTime;
        EXPECT_EQ(batteries[1]->IsOn(), s.second) << "at " << m_env->m_totalTime;
        EXPECT_TRUE(batteries[2]->IsOn()) << "without TIMEOFF it never stops";
    }
}

// The place on a platform comes from the two spawn points, not from where the platform happens to be when the
// battery first finds it: a platform that starts at the far end of its path carries the battery along with it.
TEST_F(PropellerBatteryTest, OnAPlatformItKeepsItsPlaceFromThePlatformsSpawnPoint) {
    for (const auto& bank : fixture::MachineBanks()) WriteBank(bank.first.c_str(), bank.second);
    fixture::AnbRecipe platformBank;
    platformBank.images = {fixture::SolidAnbImage(32, 8, 0xff808080u)};
    platformBank.sequences = {{"Default", {{0, 0.1f, {{"world_collision", fixture::kAnbProperty_Rect, {0, 0, 16, 4, 0}}}}}, {}}};
    WriteBank(MovingPlatform::kBank, platformBank);
    // The names tie the level together: PATH refers to the spline "track" below, and the battery's
    // PLATFORM key refers to this node's name, "lift".
    fixture::LevelNodeDesc platformNode =
        Node(OBJECTTYPE_MOVING_PLATFORM, 100.0f, -60.0f, {{"PATH", "track"}, {"TIME", "20"}}, kAtOnce);
    platformNode.name = "lift";
    platformNode.scaleX = 32.0f;
    platformNode.scaleY = 8.0f;
    fixture::LevelNodeDesc batteryNode = Node(OBJECTTYPE_PROPELLER_BATTERY, 130.0f, -100.0f, {{"PLATFORM", "lift"}}, kAtOnce);
    fixture::LevelDesc level;
    level.spawnNodes = {platformNode, batteryNode};
    level.paths = {fixture::StraightSpline("track", {{20, 5, 0}, {32, 5, 0}}, 1.0f)};
    BuildStage(level, qzVec3(16.0f, 10.0f, 0.0f));
    m_env->m_culling = 0;
    Step();
    Step();
    const auto platforms = Objects<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM);
    const auto batteries = Objects<PropellerBattery>(OBJECTTYPE_PROPELLER_BATTERY);
    ASSERT_EQ(platforms.size(), 1u);
    ASSERT_EQ(batteries.size(), 1u);
    const MovingPlatform* platform = platforms[0];
    const PropellerBattery* battery = batteries[0];
    // Without this link the battery would simply stand at its own node, and the comparison of gaps
    // below would say nothing about being carried.
    ASSERT_EQ(battery->m_pPlatform.Get(), platform);
    ASSERT_GT(std::fabs(platform->GetPosition().x - platform->m_spawnPoint->GetSpawnPosition().x), 5.0f)
        << "the platform starts on its path, away from its node";
    // The nodes lie 3 apart across and 4 apart in height: (13, 10) against (10, 6). Had the
    // battery measured from the platform at the start of its path, x 20, the gap across would be
    // 13 - 20 = -7 instead of 3.
    const qzVec3 expected = battery->m_anchor - platform->m_spawnPoint->GetSpawnPosition();
    const qzVec3 gap = battery->GetPosition() - platform->GetPosition();
    EXPECT_NEAR(gap.x, expected.x, 0.1f);
    EXPECT_NEAR(gap.y, expected.y, 0.1f);
}

}  // namespace propeller_battery_test
