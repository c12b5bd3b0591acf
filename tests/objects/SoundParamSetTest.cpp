/*
 * Checks when a sound parameter object in a level becomes due and how its value darkens a colour.
 * Build makes a level with one such node and a camera at a chosen place, so each row of the table
 * gets a new stage. The colour checks are plain calls that need no stage.
 */
#include "objects/SoundParamSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"

namespace sound_param_set_test {

class SoundParamSetTest : public StageObjectFixture {
protected:
    SoundParamSet* Build(std::vector<fixture::LevelPropertyDesc> keys, const qzVec3& cameraAt) {
        fixture::LevelDesc level;
        // Ten node units make one world unit and y is flipped, so this node stands at (10, 10).
        level.spawnNodes.push_back(Node(OBJECTTYPE_SOUND_PARAM_SET, 100.0f, -100.0f, std::move(keys)));
        BuildStage(level, cameraAt);
        Step();
        std::vector<SoundParamSet*> all = Objects<SoundParamSet>(OBJECTTYPE_SOUND_PARAM_SET);
        // Null unless there is exactly one, so a missing or doubled object fails the caller's
        // check.
        return all.size() == 1 ? all[0] : nullptr;
    }
};

TEST_F(SoundParamSetTest, ItIsDueOnceTheCameraPassesAndPosXDecidesWhenBothAreGiven) {
    // The node stands at x 10, y 10.
    const struct {
        bool posX, posY;
        qzVec3 camera;
        bool due;
    } rows[] = {
        {false, false, qzVec3(0.0f, 0.0f, 0.0f), true},    {true, false, qzVec3(9.0f, 20.0f, 0.0f), false},
        {true, false, qzVec3(11.0f, 0.0f, 0.0f), true},    {false, true, qzVec3(20.0f, 9.0f, 0.0f), false},
        {false, true, qzVec3(0.0f, 11.0f, 0.0f), true},    {true, true, qzVec3(11.0f, 0.0f, 0.0f), true},
        {true, true, qzVec3(9.0f, 20.0f, 0.0f), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.posX << row.posY << " camera " << row.camera.x << ", " << row.camera.y);
        std::vector<fixture::LevelPropertyDesc> keys = {{"INDEX", "3"}, {"VALUE", "2.5"}};
        if (row.posX) keys.push_back({"POS_X", "1"});
        if (row.posY) keys.push_back({"POS_Y", "1"});
        SoundParamSet* set = Build(keys, row.camera);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->m_index, 3);
        EXPECT_FLOAT_EQ(set->m_value, 2.5f);
        EXPECT_EQ(set->IsDue(), row.due);
        Step();
        EXPECT_FALSE(set->m_done) << "no music runs: it waits";
    }
}

TEST_F(SoundParamSetTest, TheVillageDimsTheControllersByTwentyPerUnitOfValue) {
    // 2.5 times 20 is 50, or 0x32: c8 becomes 96, 64 becomes 32 and 32 becomes 0. The alpha comes
    // out as ff although it went in as 0.
    EXPECT_EQ(SoundParamSet::DimmedColour(0x00c86432u, 2.5f), 0xff963200u) << "each channel 50 lower";
    EXPECT_EQ(SoundParamSet::DimmedColour(0xff102030u, 2.5f), 0xff000000u) << "clamped at 0";
    // A negative value brightens: 20, or 0x14, is added, so 10 becomes 24.
    EXPECT_EQ(SoundParamSet::DimmedColour(0xff102030u, -1.0f), 0xff243444u);
}

}  // namespace sound_param_set_test
