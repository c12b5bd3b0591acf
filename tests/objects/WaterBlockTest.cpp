/*
 * Builds a one-block stage and checks where the block's box and sprite lie, when it is solid and
 * drawn, and when its blocker is listed. A test passes the node's keys to Build, toggles channels
 * through the SwitchManager, steps the stage and then reads the block's members directly. The
 * steps after a toggle matter, because a channel change is committed during a step and may land
 * after the block has already updated in that frame.
 */
#include "objects/WaterBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/AnimEffect.h"
#include "combat/DepenetrationListener.h"
#include "fixture/qzSwitchBanks.h"
#include "objects/StageObjectFixture.h"
#include "stage/SwitchManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"

namespace water_block_test {

constexpr float kSkin = 0.01f;  // the physics world's polygon skin widens a box a little

class WaterBlockTest : public StageObjectFixture {
protected:
    // One block whose node lies at world (10, 10), spawned whatever the view.
    WaterBlock* Build(std::vector<fixture::LevelPropertyDesc> keys) {
        for (const auto& bank : fixture::SwitchBanks()) WriteBank(bank.first.c_str(), bank.second);
        fixture::LevelDesc level;
        // The node at (100, -100) comes out at world (10, 10): a tenth of the size, with y
        // flipped.
        level.spawnNodes = {Node(OBJECTTYPE_SWITCH_WATERBLOCK, 100.0f, -100.0f, std::move(keys), 3)};
        BuildStage(level, qzVec3(10.0f, 10.0f, 0.0f));
        m_env->AttachComponents();  // the world gives every stage its switch channels
        m_env->m_culling = 0;
        Step();
        const auto blocks = Objects<WaterBlock>(OBJECTTYPE_SWITCH_WATERBLOCK);
        // Anything but exactly one block gives null, so a test asserts on the result before it
        // uses the block.
        return blocks.size() == 1 ? blocks[0] : nullptr;
    }
    SwitchManager& Switches() { return *m_env->m_pSwitchManager; }
    // A block without a body counts as not solid; otherwise its category must equal the solid one
    // exactly, with no other bit set.
    static bool Solid(const WaterBlock* block) {
        return block->m_pPhysics && block->m_pPhysics->GetCategoryBits() == WaterBlock::kSolidCategory;
    }
    static bool Drawn(WaterBlock* block) { return block->m_pAnim->m_visible != 0; }
    // The latest entity under the root, or null.
    qzEntity* LastTopLevel() const {
        // Each visited child overwrites the last, so the final one remains. This finds a new
        // splash because a fresh entity comes at the end of the root's children.
        qzEntity* last = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { last = child; });
        return last;
    }
};

TEST_F(WaterBlockTest, ThreeByOneGrowsRightFromTheNodeTileAndSplashesAtThatTileWhenItAppears) {
    WaterBlock* block = Build({{"SIZE_X", "3"}, {"SIZE_Y", "1"}});
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->m_pPhysics, nullptr);
    const qzVec3 centre = block->m_pPhysics->GetPosition();
    const qzVec3 half = block->m_pPhysics->GetHalfExtents();
    // Three tiles of 1.6 from the node tile's left edge at 9.2; one tile from 9.2 up.
    EXPECT_NEAR(centre.x - half.x, 9.2f, kSkin);
    // 9.2 + 3 * 1.6 = 14.0, so the box's centre is at x 11.6 although the node is at 10.
    EXPECT_NEAR(centre.x + half.x, 14.0f, kSkin);
    EXPECT_NEAR(centre.y - half.y, 9.2f, kSkin);
    EXPECT_NEAR(centre.y + half.y, 10.8f, kSkin);
    EXPECT_FALSE(Solid(block)) << "channel 0 starts off";
    EXPECT_FALSE(Drawn(block));

    Switches().Toggle(0);
    Step(2);
    EXPECT_TRUE(Solid(block));
    EXPECT_TRUE(Drawn(block));
    qzVec3 offset;
    block->m_pAnim->LoadOffset(offset);
    // The drawn place is the entity's position plus the sprite's own offset; neither value alone
    // tells where the picture is.
    const qzVec3 sprite = block->GetPosition() + offset;
    EXPECT_NEAR(sprite.x, 10.0f, 1e-4f) << "the sprite stays on the node's tile";
    qzEntity* splash = LastTopLevel();
    ASSERT_NE(splash, block) << "appearing splashes";
    EXPECT_NEAR(splash->GetPosition().x, 9.2f, 1e-4f);
}

TEST_F(WaterBlockTest, OnMakesTheBlockPresentWhileItsChannelIsOffAndAChannelChangeHidesIt) {
    WaterBlock* block = Build({{"ON", "1"}, {"ID", "2"}});
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Solid(block));
    EXPECT_TRUE(Drawn(block));
    EXPECT_FALSE(block->m_blocker.m_node.IsListed()) << "the block present from the start pushes nobody";

    Switches().Toggle(2);
    Step(2);
    EXPECT_FALSE(Solid(block));
    EXPECT_FALSE(Drawn(block));

    // The block listens to channel 2, so toggling channel 1 must not bring it back.
    Switches().Toggle(1);
    Step(2);
    EXPECT_FALSE(Solid(block)) << "another channel leaves it alone";
}

TEST_F(WaterBlockTest, TheBlockPushesOnlyInTheFrameItAppearsAndSidewaysWhenVertical) {
    for (const bool vertical : {false, true}) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (vertical) keys.push_back({"VERT", "1"});
        WaterBlock* block = Build(keys);
        ASSERT_NE(block, nullptr);
        // The blocker's flag is the reverse of the key: a flat block pushes vertically (1), a VERT
        // block sideways (0).
        EXPECT_EQ(block->m_blocker.m_bVertical, vertical ? 0 : 1);
        EXPECT_EQ(block->m_blocker.m_pPhysics, block->m_pPhysics);
        Switches().Toggle(0);
        Step();
        // The commit may come after the block's update: find the frame in which it appears.
        if (!block->m_shown) Step();
        ASSERT_TRUE(block->m_shown);
        EXPECT_TRUE(block->m_blocker.m_node.IsListed()) << "vertical " << vertical;
        // One more frame must take the blocker off its list, or the block would go on pushing
        // while it merely stands there.
        Step();
        EXPECT_FALSE(block->m_blocker.m_node.IsListed()) << "vertical " << vertical;
    }
}

TEST_F(WaterBlockTest, ASizeAtOrBelowZeroLeavesASpriteWithoutABody) {
    for (const char* size : {"0", "-2"}) {
        WaterBlock* block = Build({{"SIZE_Y", size}});
        ASSERT_NE(block, nullptr);
        // Without a body m_pPhysics stays null, so code that touches the block's physics has to
        // test for it.
        EXPECT_EQ(block->m_pPhysics, nullptr) << size;
        Switches().Toggle(0);
        Step(2);
        EXPECT_TRUE(Drawn(block)) << size;
        EXPECT_FALSE(block->m_blocker.m_node.IsListed()) << "no body, no push: " << size;
    }
}

TEST_F(WaterBlockTest, AChannelOutsideZeroToNineDrivesNothing) {
    WaterBlock* block = Build({{"ID", "12"}});
    ASSERT_NE(block, nullptr);
    // Toggles all the valid channels, so an ID of 12 that was wrapped or clamped into the range
    // would show up as a visible block.
    for (int32_t channel = 0; channel < SwitchManager::kChannels; ++channel) Switches().Toggle(channel);
    Step(2);
    EXPECT_FALSE(Solid(block));
    EXPECT_FALSE(Drawn(block));
}

}  // namespace water_block_test
