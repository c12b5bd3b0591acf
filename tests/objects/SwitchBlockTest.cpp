/*
 * Checks a block that is solid and drawn only while the stage's countdown runs. Each test builds a
 * stage, starts the countdown and steps, since the block takes up the change during a step. Solid
 * reads the body's category bits and Drawn the animation's visible flag; the two are separate, as
 * a blinking block is hidden at times yet still stands.
 */
#include "objects/SwitchBlock.h"

#include <gtest/gtest.h>

#include "combat/AnimEffect.h"
#include "objects/SwitchStageFixture.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"

namespace switch_block_test {

class SwitchBlockTest : public SwitchStageFixture {
protected:
    SwitchBlock* BuildBlock(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        BuildSwitchStage({WorldNode(OBJECTTYPE_SWITCH_BLOCK, 10.0f, 10.0f, std::move(keys))});
        const auto blocks = Objects<SwitchBlock>(OBJECTTYPE_SWITCH_BLOCK);
        // Null unless the level gave exactly one block.
        return blocks.size() == 1 ? blocks[0] : nullptr;
    }
    int Sparkles() const {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // The root holds entities of many classes, so the cast picks out the effects, and dead
            // ones still listed are not counted.
            auto* effect = dynamic_cast<AnimEffect*>(child);
            if (effect && !effect->IsDead() && effect->m_pAnim->IsAnb("effects/pickupSparkle.anb")) ++count;
        });
        return count;
    }
    // The body exists and keeps its place while the block is off; only its category bits go to 0.
    static bool Solid(const SwitchBlock* block) { return block->m_pPhysics->GetCategoryBits() != 0; }
    static bool Drawn(const SwitchBlock* block) { return block->m_pAnim->m_visible != 0; }
};

TEST_F(SwitchBlockTest, StandsWhileTheCountdownRunsBlinksAtItsEndAndVanishes) {
    SwitchBlock* block = BuildBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(Solid(block));
    EXPECT_FALSE(Drawn(block));
    // The block's tile is centred on its node.
    EXPECT_NEAR(block->m_pPhysics->GetPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(block->m_pPhysics->GetPosition().y, 10.0f, 1e-4f);

    Countdown().Start(2.0f);
    Step();
    EXPECT_TRUE(Solid(block));
    EXPECT_EQ(block->m_pPhysics->GetCategoryBits(), 2u);
    EXPECT_TRUE(Drawn(block));
    EXPECT_GE(Sparkles(), 2) << "a countdown started this frame sparkles";

    // With the step above this makes 31 frames, about 0.52 s, so about 1.48 s remain: just before
    // the blinking of the last 4/3 s.
    Step(30);  // 1.5 s left
    EXPECT_TRUE(Drawn(block));
    bool hidden = false, shown = false;
    for (int i = 0; i < 120 && Countdown().IsRunning(); ++i) {
        Step();
        // Leaves before sampling the frame in which the countdown ends, since a vanished block
        // would pass for a blink.
        if (!Countdown().IsRunning()) break;
        (Drawn(block) ? shown : hidden) = true;
        EXPECT_TRUE(Solid(block)) << "blinking, the block still stands";
    }
    EXPECT_TRUE(hidden && shown) << "the last 4/3 s blink";
    Step(20);
    EXPECT_FALSE(Countdown().IsRunning());
    EXPECT_FALSE(Solid(block));
    EXPECT_FALSE(Drawn(block));
}

// The countdown is already five steps old when the block is made by hand, so it appears without
// having seen the start.
TEST_F(SwitchBlockTest, ABlockThatComesDuringACountdownStandsWithoutSparkles) {
    BuildSwitchStage({});
    Countdown().Start(3.0f);
    Step(5);
    auto* block = new SwitchBlock(m_env.get(), nullptr, qzVec3(10.0f, 9.2f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), block);
    Step();
    EXPECT_TRUE(Solid(block));
    EXPECT_TRUE(Drawn(block));
    EXPECT_EQ(Sparkles(), 0);
}

TEST_F(SwitchBlockTest, TypePicksAStillFrameOfIdleAndAFramePastTheEndShowsTheFirst) {
    struct Case {
        const char* type;
        uint32_t frame;
    };
    // TYPE 3 shows frame 3, while 9 lies past the end of the sequence and falls back to frame 0.
    for (const Case& c : {Case{"3", 3u}, Case{"9", 0u}}) {
        SwitchBlock* block = BuildBlock({{"TYPE", c.type}});
        ASSERT_NE(block, nullptr);
        Countdown().Start(5.0f);
        // Half a second, so that a sequence that was playing would have time to leave its frame.
        Step(30);
        EXPECT_TRUE(block->m_pAnim->IsSequence("idle"));
        EXPECT_EQ(block->m_pAnim->GetFrameIndex(), c.frame) << "TYPE " << c.type;
    }
}

TEST_F(SwitchBlockTest, AVerticalBlockPushesSidewaysForTheFrameItAppears) {
    SwitchBlock* block = BuildBlock({{"VP", "1"}});
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->m_pAnim->IsAnb(SwitchBlock::kVerticalBank));
    // The flag reads 0 on a block with VP set.
    EXPECT_EQ(block->m_blocker.m_bVertical, 0);
    Countdown().Start(2.0f);
    Step();
    // The blocker is listed for the step in which the block appears and is gone from the list
    // after the next one.
    EXPECT_TRUE(block->m_blocker.m_node.IsListed());
    EXPECT_EQ(block->m_pPhysics->GetCategoryBits(), 1u);
    Step();
    EXPECT_FALSE(block->m_blocker.m_node.IsListed());
}

TEST_F(SwitchBlockTest, TheReaperAndCrownedCampaignsUseCategoryOne) {
    for (const uint32_t type : {uint32_t(PLAYERTYPE_PLAGUE), uint32_t(PLAYERTYPE_VOROZER), uint32_t(PLAYERTYPE_KING)}) {
        // The player type goes into the active record before the block is built; the fixture's
        // TearDown clears the record again.
        SaveManager::Get()->GetActiveRecord().uPlayerType = type;
        SwitchBlock* block = BuildBlock();
        ASSERT_NE(block, nullptr);
        Countdown().Start(2.0f);
        Step();
        // PLAYERTYPE_PLAGUE keeps the 2 of a plain block; the other two types get 1.
        EXPECT_EQ(block->m_pPhysics->GetCategoryBits(), type == PLAYERTYPE_PLAGUE ? 2u : 1u) << "player type " << type;
    }
}

}  // namespace switch_block_test
