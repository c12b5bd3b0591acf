/*
 * Builds a stage with one wind room from level keys and checks the timetable it reads and the wind
 * source it drives. Numbered DIR, SPEED and TIME keys become entries, which the room plays in turn
 * and then repeats, fading the source's maximum speed around a change unless FADE is 0. Build
 * makes the room, and RunTo steps the stage to a moment on the test's own clock, so samples must
 * be asked for in rising order of time.
 */
#include "objects/WindRoom.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzMachineBanks.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"

namespace wind_room_test {

constexpr uint16_t kAtOnce = 3;

class WindRoomTest : public StageObjectFixture {
protected:
    WindRoom* Build(std::vector<fixture::LevelPropertyDesc> keys) {
        for (const auto& bank : fixture::MachineBanks()) WriteBank(bank.first.c_str(), bank.second);
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_WIND_ROOM, 100.0f, -100.0f, std::move(keys), kAtOnce)};
        BuildStage(level, qzVec3(10.0f, 10.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
        const auto rooms = Objects<WindRoom>(OBJECTTYPE_WIND_ROOM);
        return rooms.size() == 1 ? rooms[0] : nullptr;
    }
    // Steps until the room's clock (the seconds of steps since it was made) reaches t.
    void RunTo(float t) {
        // The small margin absorbs the rounding of the summed steps, which could otherwise cost
        // one step too many.
        while (m_elapsed + 1e-4f < t) {
            Step();
            m_elapsed += kStep;
        }
    }
    // RunTo adds to this, so a test that builds another room has to set it back to 0.
    float m_elapsed = 0.0f;
};

TEST_F(WindRoomTest, OneLeftEntryBlowsAtHalfItsSpeedFadesOutOverAQuarterAndFadesBackIn) {
    WindRoom* room = Build({{"DIR1", "LEFT"}, {"SPEED1", "20"}, {"TIME1", "3"}});
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_count, 1);
    EXPECT_FLOAT_EQ(room->m_source.m_direction.x, -1.0f);
    EXPECT_FLOAT_EQ(room->m_source.m_maxSpeed, 10.0f) << "at full speed from the start";
    EXPECT_TRUE(room->m_source.m_registered);
    struct Sample {
        float t;
        float speed;
    };
    // Fade-out from 5 towards 0 over 2.75..3 s, then fade-in from 0 to 10 over 3..3.25 s.
    for (const Sample& s : {Sample{1.0f, 10.0f}, Sample{2.7f, 10.0f}, Sample{2.8f, 4.0f}, Sample{2.95f, 1.0f},
                            Sample{3.1f, 4.0f}, Sample{3.2f, 8.0f}, Sample{3.4f, 10.0f}, Sample{5.0f, 10.0f}}) {
        RunTo(s.t);
        // In the fade-in the speed climbs by 10 in 0.25 s, about 0.67 a step, so the tolerance of
        // 0.75 forgives a clock that is one step off.
        EXPECT_NEAR(room->m_source.m_maxSpeed, s.speed, 0.75f) << "at " << s.t;
        EXPECT_FLOAT_EQ(room->m_source.m_direction.x, -1.0f);
    }
}

TEST_F(WindRoomTest, EntriesInheritSpeedAndTimeAndOnlyExactUpperCaseNamesTurnTheWind) {
    WindRoom* room = Build({{"DIR1", "LEFT"}, {"SPEED1", "12"}, {"TIME1", "2"}, {"DIR2", "Left"}, {"DIR3", "DOWN"},
                            {"TIME3", "4"}, {"DIR4", "RIGHT"}, {"SPEED5", "8"}});
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->m_count, 4) << "reading stops at the first missing direction";
    // SPEED1 of 12 is halved to 6 and carried down to the entries that give none; TIME3 does the
    // same with 4 for the fourth. The mixed-case Left is not an exact name, so that entry falls
    // back to up. SPEED5 has no DIR5 and adds no entry.
    const WindRoom::Entry expected[] = {{WindRoom::kLeft, 6.0f, 2.0f},
                                        {WindRoom::kUp, 6.0f, 2.0f},
                                        {WindRoom::kDown, 6.0f, 4.0f},
                                        {WindRoom::kRight, 6.0f, 4.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(room->m_entries[i].direction, expected[i].direction) << "entry " << i;
        EXPECT_FLOAT_EQ(room->m_entries[i].speed, expected[i].speed) << "entry " << i;
        EXPECT_FLOAT_EQ(room->m_entries[i].time, expected[i].time) << "entry " << i;
    }
}

TEST_F(WindRoomTest, ASidewaysChangeSoundsAgainTheSameDirectionStaysQuiet) {
    struct Case {
        const char* second;
        int sideways;  // plays of 446 after the change
        int upright;
    };
    for (const Case& c : {Case{"RIGHT", 2, 0}, Case{"LEFT", 1, 0}, Case{"UP", 1, 1}}) {
        // The clock and the sound log start afresh before the room is built, because its first
        // wind already plays a sound.
        m_elapsed = 0.0f;
        m_sounds->Clear();
        WindRoom* room = Build({{"DIR1", "LEFT"}, {"SPEED1", "10"}, {"TIME1", "1"}, {"DIR2", c.second}});
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(Plays(WindRoom::kSoundSideways), 1) << "the room starts blowing left";
        // The second entry inherits a time of 1, so 1.5 s lies after the first change and before
        // the next one at 2 s.
        RunTo(1.5f);
        EXPECT_EQ(Plays(WindRoom::kSoundSideways), c.sideways) << c.second;
        EXPECT_EQ(Plays(WindRoom::kSoundUpright), c.upright) << c.second;
    }
}

TEST_F(WindRoomTest, FadeZeroSwitchesAtOnceAndARoomWithoutATimetableBlowsUpAtFive) {
    WindRoom* room = Build({{"FADE", "0"}, {"DIR1", "LEFT"}, {"SPEED1", "10"}, {"TIME1", "1"}, {"DIR2", "DOWN"},
                            {"SPEED2", "16"}});
    ASSERT_NE(room, nullptr);
    // With the fade of a quarter second the speed would already be falling at 0.9 s and still be
    // climbing at 1.1 s.
    RunTo(0.9f);
    EXPECT_FLOAT_EQ(room->m_source.m_maxSpeed, 5.0f);
    RunTo(1.1f);
    EXPECT_FLOAT_EQ(room->m_source.m_direction.y, -1.0f);
    EXPECT_FLOAT_EQ(room->m_source.m_maxSpeed, 8.0f) << "at full speed at once";
    RunTo(2.1f);
    EXPECT_FLOAT_EQ(room->m_source.m_direction.x, -1.0f) << "and back to the first";
    EXPECT_FLOAT_EQ(room->m_source.m_maxSpeed, 5.0f);

    // A DIR1 with neither speed nor time counts for nothing: the room then runs the same built-in
    // entry as one without keys.
    for (auto keys : {std::vector<fixture::LevelPropertyDesc>{}, std::vector<fixture::LevelPropertyDesc>{{"DIR1", "LEFT"}}}) {
        m_elapsed = 0.0f;
        room = Build(keys);
        ASSERT_NE(room, nullptr);
        ASSERT_EQ(room->m_count, 1);
        EXPECT_EQ(room->m_entries[0].direction, WindRoom::kUp);
        EXPECT_FLOAT_EQ(room->m_entries[0].speed, 5.0f);
        EXPECT_FLOAT_EQ(room->m_entries[0].time, 1.0f);
        RunTo(2.5f);
        EXPECT_FLOAT_EQ(room->m_source.m_direction.y, 1.0f);
    }
}

}  // namespace wind_room_test
