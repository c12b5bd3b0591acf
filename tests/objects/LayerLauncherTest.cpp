/*
 * Tests a block that waits, shakes and then throws itself at a hero, to burst on a contact or at
 * the edge of the view. Build places one block with the given node keys, and StepWhile carries it
 * through a state while counting frames, which turns the block's delays into numbers to compare. A
 * burst is recognised by the block's removal and by the poof it leaves behind. The second fixture
 * adds a moving room: for certain heroes on one tower stage the block stays hidden, without
 * collision and with its clock stopped, until the room has finished rising.
 */
#include "objects/LayerLauncher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objects/MovingRoom.h"
#include "objects/TileBlockFixture.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzWorldManager.h"

namespace layer_launcher_test {

class LayerLauncherTest : public TileBlockFixture {
protected:
    void SetUp() override {
        TileBlockFixture::SetUp();
        // The burst takes its effect from this bank, and HasPoof looks for it by the same name.
        WriteBank(fixture::kDemoPoofBank, fixture::DemoPoofBank());
    }
    LayerLauncher* Build(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        BuildWithTiles({TileNode(OBJECTTYPE_LAYER_LAUNCHER, 10, kRow, std::move(keys))});
        std::vector<LayerLauncher*> all = Objects<LayerLauncher>(OBJECTTYPE_LAYER_LAUNCHER);
        // Answers null unless exactly one block was spawned, so the tests check the result before
        // they use it.
        return all.size() == 1 ? all[0] : nullptr;
    }
    bool HasPoof() const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const qzAnimComponent* anim = child->FindComponent<qzAnimComponent>();
            // Both the bank and the sequence must match, and children without an animation are
            // passed over. Just the root's direct children are searched.
            found = found || (anim && anim->IsAnb(fixture::kDemoPoofBank) && anim->IsSequence("omniPoof"));
        });
        return found;
    }
    // Steps until the block leaves the state, at most the given frames; answers the frames stepped.
    int StepWhile(const LayerLauncher* block, int32_t state, int most) {
        int frames = 0;
        // The state is read before each step, so a block already in another state gives 0. A
        // result equal to the limit means that the state may not have ended. The block must not be
        // deleted during the wait, as it is read again after every step.
        while (block->GetState() == state && frames < most) {
            Step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(LayerLauncherTest, ADistanceStartsTheBlockWhenAHeroIsWithinRangeAcrossAtAnyHeight) {
    // "DISTANCE" 4 is 6.4 units; the block stands at x = 16.8.
    const struct {
        float dx, dy;
        bool starts;
    } rows[] = {{6.2f, 0.0f, true}, {-6.2f, 12.0f, true}, {6.6f, 0.0f, false}, {-6.6f, -5.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dx << ", " << row.dy);
        LayerLauncher* block = Build({{"DISTANCE", "4"}});
        ASSERT_NE(block, nullptr);
        // Distances in the node are given in tiles, and 4 * 1.6 = 6.4 units.
        EXPECT_FLOAT_EQ(block->m_range, 6.4f);
        player_test::TestPlayer* hero = AddHero(block->GetPosition() + qzVec3(row.dx, row.dy, 0.0f));
        hero->SetPosition(block->GetPosition() + qzVec3(row.dx, row.dy, 0.0f));
        // Past the default delay the range alone decides; a started block may fly off and be deleted.
        bool started = false;
        // 150 frames are 2.5 s, well past the one-second delay that a block without a range would
        // use.
        for (int frame = 0; frame < 150 && !started; ++frame) {
            Step(1);
            // IsListed comes first so that the state of a deleted block is never read.
            started = !IsListed(block) || block->GetState() != LayerLauncher::kState_Waiting;
        }
        EXPECT_EQ(started, row.starts);
        // The hero of this row is dropped so that the next block has just its own to react to.
        m_heroes.clear();
    }
}

TEST_F(LayerLauncherTest, WithoutADistanceItShakesAfterASecondThenFliesAtAHero) {
    LayerLauncher* block = Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TileCode(10), 0);
    const qzVec3 start = block->GetPosition();
    // The offset (-6, 8) is 10 units long, which makes the direction of flight the round numbers
    // (-0.6, 0.8).
    player_test::TestPlayer* hero = AddHero(start + qzVec3(-6.0f, 8.0f, 0.0f));
    hero->SetPosition(start + qzVec3(-6.0f, 8.0f, 0.0f));
    EXPECT_NEAR(StepWhile(block, LayerLauncher::kState_Waiting, 120), 60, 2) << "one second";
    EXPECT_EQ(block->GetState(), LayerLauncher::kState_Shaking);
    EXPECT_EQ(Plays(LayerLauncher::kShakeSound), 1);
    EXPECT_NEAR(StepWhile(block, LayerLauncher::kState_Shaking, 120), 30, 2) << "half a second";
    ASSERT_EQ(block->GetState(), LayerLauncher::kState_Flying);
    EXPECT_EQ(Plays(LayerLauncher::kLaunchSound), 1);
    EXPECT_EQ(block->GetCombat().GetAttackMask(), 1u);
    const qzVec3 from = block->GetPosition();
    // Six steps are a tenth of a second, so the block covers 2 units: 1.2 to the left and 1.6 up.
    Step(6);
    const qzVec3 moved = block->GetPosition() - from;
    // Straight at the hero (-6, 8) from the start: (-0.6, 0.8) at 20 units per second.
    EXPECT_NEAR(moved.x, -0.6f * 20.0f * 0.1f, 0.05f);
    EXPECT_NEAR(moved.y, 0.8f * 20.0f * 0.1f, 0.05f);
}

TEST_F(LayerLauncherTest, AnEarlyContactDoesNotBurstItButLeavingTheViewDoes) {
    // The key shortens the wait to 0.1 s. The shaking after it still takes its usual half second,
    // which fits within the 60 frames allowed.
    LayerLauncher* block = Build({{"TIME", "0.1"}});
    ASSERT_NE(block, nullptr);
    // The hero stands at x = 46.8, beyond the view's edge at 40, so the block is sure to leave the
    // view before it can reach him.
    player_test::TestPlayer* hero = AddHero(block->GetPosition() + qzVec3(30.0f, 0.0f, 0.0f));
    hero->SetPosition(block->GetPosition() + qzVec3(30.0f, 0.0f, 0.0f));
    StepWhile(block, LayerLauncher::kState_Waiting, 60);
    StepWhile(block, LayerLauncher::kState_Shaking, 60);
    ASSERT_EQ(block->GetState(), LayerLauncher::kState_Flying);
    // Three steps are 0.05 s, inside the first 0.1 s of flight in which a contact is ignored.
    Step(3);
    block->OnContactBegin(qzContactInfo());
    Step();
    EXPECT_EQ(block->GetState(), LayerLauncher::kState_Flying) << "a contact in the first 0.1 s";
    EXPECT_FALSE(HasPoof());
    // It flies right at 20 units per second: the view ends at x = 40, 23 units away.
    float lastX = 0.0f;
    for (int i = 0; i < 120 && IsListed(block); ++i) {
        // The position is taken before the step, because the block may be deleted during it. The
        // 23.2 units to the edge take about 70 frames, well within the limit.
        lastX = block->GetPosition().x;
        Step();
    }
    EXPECT_FALSE(IsListed(block));
    EXPECT_TRUE(HasPoof());
    // It bursts as its centre nears the view's edge, not before it has flown to it.
    EXPECT_GT(lastX, 36.0f);
    EXPECT_LE(lastX, 40.0f);
}

TEST_F(LayerLauncherTest, ALateContactBurstsIt) {
    LayerLauncher* block = Build({{"TIME", "0.1"}});
    ASSERT_NE(block, nullptr);
    player_test::TestPlayer* hero = AddHero(block->GetPosition() + qzVec3(0.0f, 10.0f, 0.0f));
    hero->SetPosition(block->GetPosition() + qzVec3(0.0f, 10.0f, 0.0f));
    StepWhile(block, LayerLauncher::kState_Waiting, 60);
    StepWhile(block, LayerLauncher::kState_Shaking, 60);
    ASSERT_EQ(block->GetState(), LayerLauncher::kState_Flying);
    // Eight steps are 0.133 s, just past the time in which contacts are ignored. The block has
    // flown about 2.7 of the 10 units to the hero, so the burst comes from the contact made here
    // and not from reaching him.
    Step(8);
    block->OnContactBegin(qzContactInfo());
    Step(2);
    EXPECT_FALSE(IsListed(block));
    EXPECT_TRUE(HasPoof());
}

// The tower stage with the reaper: a room of the "hills" layer rising 3.2 units in 4 s, and a launch block.
class LayerLauncherRoomTest : public LayerLauncherTest {
protected:
    void SetUp() override {
        LayerLauncherTest::SetUp();
        // The hero and the game state are global and outlast the stage, so they are saved here and
        // put back in TearDown to keep other tests unaffected.
        m_savedHero = SaveManager::Get()->GetActiveRecord().uPlayerType;
        m_savedState = qzWorldManager::s_currentState;
    }
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord().uPlayerType = m_savedHero;
        qzWorldManager::s_currentState = m_savedState;
        LayerLauncherTest::TearDown();
    }
    LayerLauncher* BuildInTower(int32_t state, uint32_t hero, std::vector<fixture::LevelPropertyDesc> keys) {
        // Both globals have to be set before the stage is built, because the block's m_followRoom
        // is already decided when the build returns.
        qzWorldManager::s_currentState = state;
        SaveManager::Get()->GetActiveRecord().uPlayerType = hero;
        fixture::LevelDesc level;
        level.layers = {{"deck", 0x1, 0x2, {{0, -10, 32, 16, 0, 0}}}};
        level.paths = {fixture::StraightSpline("lift", {{0, 0, 0}, {0, 3.2f, 0}}, 0.5f)};
        // The room finds its collision and its path by name, so "deck" and "lift" must match the
        // layer and the spline declared above.
        fixture::LevelNodeDesc room = Node(OBJECTTYPE_MOVING_ROOM, 0.0f, 0.0f,
                                           {{"LAYER", "hills"}, {"COLLISION", "deck"}, {"PATH", "lift"},
                                            {"TIME", "4"}, {"TYPE", "STOP"}, {"SHAKE_END", "1"}});
        BuildWithTiles({room, TileNode(OBJECTTYPE_LAYER_LAUNCHER, 10, kRow, std::move(keys))}, level);
        std::vector<LayerLauncher*> all = Objects<LayerLauncher>(OBJECTTYPE_LAYER_LAUNCHER);
        // Like the block, the room is left null unless there is exactly one. The pointer belongs
        // to the current stage and is renewed with each build.
        m_room = Objects<MovingRoom>(OBJECTTYPE_MOVING_ROOM).size() == 1 ? Objects<MovingRoom>(OBJECTTYPE_MOVING_ROOM)[0] : nullptr;
        return all.size() == 1 ? all[0] : nullptr;
    }
    uint32_t Category(const LayerLauncher* block) const { return block->GetBody()->GetCategoryBits(); }
    uint32_t Mask(const LayerLauncher* block) const { return block->GetBody()->GetMaskBits(); }

    MovingRoom* m_room = nullptr;
    uint32_t m_savedHero = 0;
    int32_t m_savedState = 0;
};

TEST_F(LayerLauncherRoomTest, WhileTheRoomRisesTheBlockWaitsHiddenBehindItAndAStepBlockTurnsSolidAtTheEnd) {
    LayerLauncher* block = BuildInTower(GAMESTATE_TOWER_OF_END_4, PLAYERTYPE_VOROZER, {{"ELEVATOR_BLOCK", "1"}});
    ASSERT_NE(block, nullptr);
    ASSERT_NE(m_room, nullptr);
    EXPECT_TRUE(block->m_followRoom);
    AddHero(block->GetPosition() + qzVec3(-6.0f, 8.0f, 0.0f));
    // Taken right after the build, while the block is still behind the room. The later check
    // expects it to come forward by 100 from here.
    const float risingDepth = block->GetQuad().GetDepth();
    // The room rises for 4 s, far past the block's one-second delay.
    int rising = 0;
    while (!m_room->m_ended && rising < 600) {
        Step();
        ++rising;
        // Frames in which the room stands still or has ended are left out, because the block is
        // bound to stay hidden only while the room is moving.
        if (m_room->m_ended || m_room->m_velocity.y == 0.0f) continue;
        ASSERT_EQ(block->GetState(), LayerLauncher::kState_Waiting) << "frame " << rising;
        EXPECT_FLOAT_EQ(block->GetQuad().GetDepth(), risingDepth);
        EXPECT_EQ(Category(block), 0u);
        EXPECT_EQ(Mask(block), 0u);
    }
    ASSERT_TRUE(m_room->m_ended);
    // Makes sure that the room really ran for a good while, so the checks inside the loop cannot
    // have been skipped altogether.
    EXPECT_GT(rising, 120);
    // The block needs one step after the room's end to become solid and change its depth.
    Step();
    EXPECT_EQ(Category(block), 0x4u);
    EXPECT_EQ(Mask(block), 0x1u);
    EXPECT_NEAR(block->GetQuad().GetDepth(), risingDepth - 100.0f, 0.01f) << "back in front of the room";
    // The delay clock runs again once the room stands still.
    EXPECT_NEAR(StepWhile(block, LayerLauncher::kState_Waiting, 120), 60, 3);
    EXPECT_EQ(block->GetState(), LayerLauncher::kState_Shaking);
}

TEST_F(LayerLauncherRoomTest, OnlyTheTowerStageWithTheReaperOrTheCrownedHeroFollowsTheRoom) {
    const struct {
        int32_t state;
        uint32_t hero;
        bool follows;
    } rows[] = {{GAMESTATE_TOWER_OF_END_4, PLAYERTYPE_KING, true},
                {GAMESTATE_TOWER_OF_END_4, PLAYERTYPE_TOLVIN, false},
                {GAMESTATE_TOWER_OF_END_3, PLAYERTYPE_VOROZER, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.state << ", " << row.hero);
        LayerLauncher* block = BuildInTower(row.state, row.hero, {});
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->m_followRoom, row.follows);
        AddHero(block->GetPosition() + qzVec3(-6.0f, 8.0f, 0.0f));
        // 90 frames lie between the block's delay of 60 and the room's rise of about 240. A free
        // block has started by then, and a held one must still be waiting.
        StepWhile(block, LayerLauncher::kState_Waiting, 90);
        EXPECT_EQ(block->GetState() != LayerLauncher::kState_Waiting, !row.follows) << "the rising room holds it";
        // Without the step key the block stays out of the way even after the run.
        if (row.follows) {
            EXPECT_EQ(Category(block), 0u);
            EXPECT_EQ(Mask(block), 0u);
        }
        m_heroes.clear();
    }
}

}  // namespace layer_launcher_test
