/*
 * Checks how floating bubbles rise, hover and leave, and how a zone releases them in columns.
 * Levels hold either bubble nodes or one zone node, with behaviour chosen by string keys; one
 * bubble is also built directly, without a node. Time advances by Frames, and the bubbles are
 * listed afresh after it, since they come and go as the level runs.
 */
#include "enemies/BubbleEnemy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enemies/BubbleZone.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"

namespace bubble_enemy_test {

class BubbleEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBubblesBank, fixture::WriteAnb(fixture::DemoBubblesBank()));
    }
    std::vector<BubbleEnemy*> Bubbles() const { return Objects<BubbleEnemy>(OBJECTTYPE_BUBBLE_ENEMY); }
};

TEST_F(BubbleEnemyTest, APlacedBubbleHoversAboveItsNodeAndABlownOneRisesOffScreen) {
    LoadLevel({enemy_fixture::Node(OBJECTTYPE_BUBBLE_ENEMY, 0, 0), enemy_fixture::Node(OBJECTTYPE_BUBBLE_ENEMY, 10, 0, {{"NOLIMIT", "1"}})});
    Frames(1);
    std::vector<BubbleEnemy*> placed = Bubbles();
    ASSERT_EQ(placed.size(), 2u);
    // Two of the three bubbles are removed during the test, so references tell whether they still
    // exist; the raw pointers must not be followed after that.
    qzEntityRef hover(placed[0]), free(placed[1]);
    auto* blown = new BubbleEnemy(m_env.get(), nullptr, qzVec3(-10, -0.8f, 0));
    qzEntity::AddChild(m_env->GetRootEntity(), blown);
    qzEntityRef blownRef(blown);
    Frames(30);
    EXPECT_NEAR(blown->m_pBody->GetLinearVelocity().y, 3.0f, 1e-3f);
    EXPECT_FLOAT_EQ(blown->m_combat.m_maxHealth, 1.0f);
    // At 3 units a second the climb of 1.4 takes about half a second, so after 3 s the bubble has
    // long settled.
    Frames(150);
    ASSERT_NE(hover.Get(), nullptr);
    EXPECT_NEAR(placed[0]->GetPosition().y, Points()[0]->GetSpawnPosition().y + 1.4f, 0.01f) << "1.4 above its spawn height";
    Frames(300);
    EXPECT_NE(hover.Get(), nullptr) << "it hovers for good";
    EXPECT_EQ(free.Get(), nullptr) << "with NOLIMIT it rose off screen";
    EXPECT_EQ(blownRef.Get(), nullptr) << "removed above the screen";
}

TEST_F(BubbleEnemyTest, SpeedIsHeldAtFifteenAndNoneOrNegativeKeepsThree) {
    struct Row {
        const char* speed;
        float rise;
    };
    // 20 is cut to 15, 5 is kept, and 0 and -2 fall back to 3. Loading anew for each row leaves
    // exactly one bubble to look at.
    for (const Row& row : {Row{"20", 15.0f}, Row{"5", 5.0f}, Row{"0", 3.0f}, Row{"-2", 3.0f}}) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_BUBBLE_ENEMY, 0, 0, {{"SPEED", row.speed}})});
        Frames(1);
        ASSERT_EQ(Bubbles().size(), 1u);
        EXPECT_FLOAT_EQ(Bubbles()[0]->m_riseSpeed, row.rise) << row.speed;
    }
}

TEST_F(BubbleEnemyTest, AZoneReleasesOneBubbleInEachColumnAtItsInterval) {
    struct Row {
        const char* interval;  // null: no key
        std::vector<int> rowsAt;  // frames at which a row has been released
    };
    // An interval of 0.5 s gives rows at frames 30 and 60. Without the key the first row comes at
    // frame 60, after 1 s, and the second 240 frames or 4 s later.
    const Row rows[] = {{"0.5", {30, 60}}, {nullptr, {60, 300}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.interval ? row.interval : "no interval");
        std::vector<fixture::LevelPropertyDesc> keys = {{"RANGETILEWIDTH", "1"}, {"NOLIMIT", "1"}};
        if (row.interval) keys.push_back({"INTERVAL", row.interval});
        fixture::LevelNodeDesc zone = enemy_fixture::Node(OBJECTTYPE_BUBBLE_ZONE, 0, 0, keys);
        // A width of 3.2 split into columns of one tile, 1.6 wide, makes two columns, hence two
        // bubbles to a row.
        zone.scaleX = 32.0f;  // 3.2 wide
        zone.scaleY = 16.0f;
        LoadLevel({zone});
        Frames(1);
        ASSERT_EQ(Objects<BubbleZone>(OBJECTTYPE_BUBBLE_ZONE).size(), 1u);
        const BubbleZone* spawner = Objects<BubbleZone>(OBJECTTYPE_BUBBLE_ZONE)[0];
        int frame = 1;
        size_t released = 0;
        for (int at : row.rowsAt) {
            // Stops two frames short of the release, then runs four to pass it. For a release at
            // 30: 27 frames lead from 1 to 28, where nothing new may exist, and 4 more to 32,
            // where two more bubbles must.
            Frames(at - 2 - frame);
            frame = at - 2;
            EXPECT_EQ(Bubbles().size(), released) << "not yet at frame " << frame;
            Frames(4);
            frame += 4;
            released += 2;
            ASSERT_EQ(Bubbles().size(), released) << "a row by frame " << frame;
        }
        std::vector<float> xs;
        for (BubbleEnemy* bubble : Bubbles()) xs.push_back(bubble->m_swayX);
        const float left = spawner->m_zoneCentre.x - 1.6f;
        // The first range leaves out its right end, so a bubble exactly on the border is counted
        // in one column. Two rows have been released, which makes two bubbles in each.
        EXPECT_EQ(std::count_if(xs.begin(), xs.end(), [&](float x) { return x >= left && x < left + 1.6f; }), 2);
        EXPECT_EQ(std::count_if(xs.begin(), xs.end(), [&](float x) { return x >= left + 1.6f && x <= left + 3.2f; }), 2);
    }
}

TEST_F(BubbleEnemyTest, AZoneWidthThatIsNoNumberReleasesNothingAndAHugeOneTheMostColumns) {
    const struct {
        float width;
        // A width that is not a number yields no columns. 1e20 and -1e20 both end at kMaxColumns,
        // so the sign makes no difference and the count stays bounded.
        size_t released;
    } rows[] = {{std::nanf(""), 0}, {1e20f, BubbleZone::kMaxColumns}, {-1e20f, BubbleZone::kMaxColumns}};
    for (const auto& row : rows) {
        fixture::LevelNodeDesc zone =
            enemy_fixture::Node(OBJECTTYPE_BUBBLE_ZONE, 0, 0, {{"INTERVAL", "0.1"}, {"NOLIMIT", "1"}});
        zone.scaleX = row.width;
        zone.scaleY = 16.0f;
        LoadLevel({zone});
        // The interval of 0.1 s is 6 frames: 8 frames cover the first row but not the second at
        // 12, so the count equals the number of columns.
        Frames(8);
        EXPECT_EQ(Bubbles().size(), row.released) << row.width;
    }
}

}  // namespace bubble_enemy_test
