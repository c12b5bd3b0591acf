/*
 * Tests BreakBlock, a block that takes a tile out of a named layer, draws it as its own quad and
 * can be thrown. The tile's code is kept on the spawn point, so a deleted block can be built again
 * from that point while the layer's cell stays empty. The tests find a block by the cell it is
 * drawn on, then check the layer, the quad, the static body or the flight after Launch.
 */
#include "objects/BreakBlock.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/TileBlockFixture.h"
#include "tables/ObjectType.h"
#include "qzFixtureFilter.h"
#include "qzLayerManager.h"
#include "qzPhysicsComponent.h"

namespace break_block_test {

// Gives the place the block is drawn at, its position plus the draw offset, for OnTile to find it
// by. The reference points at one static, so the next call overwrites the value.
const qzVec3& PositionOf(const BreakBlock* block) {
    static qzVec3 at;
    at = block->GetPosition() + block->m_drawOffset;
    return at;
}

class BreakBlockTest : public TileBlockFixture {
protected:
    BreakBlock* BlockAt(uint32_t column, uint32_t row = kRow) const {
        return OnTile<BreakBlock>(OBJECTTYPE_BREAK_BLOCK, column, row, PositionOf);
    }
};

TEST_F(BreakBlockTest, ABlockTakesItsTileAndARebuiltOneLeavesTheLayerAsBefore) {
    // Column 10 holds the plain stone tile, 16 a flipped one and 19 none, so the third node must
    // leave no block.
    BuildWithTiles({TileNode(OBJECTTYPE_BREAK_BLOCK, 10, kRow), TileNode(OBJECTTYPE_BREAK_BLOCK, 16, kRow),
                    TileNode(OBJECTTYPE_BREAK_BLOCK, 19, kRow)});
    BreakBlock* block = BlockAt(10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockAt(19), nullptr) << "an empty cell yields no block";
    const uint16_t stone = fixture::TileCode(kStone);
    EXPECT_EQ(TileCode(10), 0);
    EXPECT_EQ(block->m_spawnPoint->m_objectValues[0], float(stone));
    EXPECT_LT(block->GetQuad().GetFirstX(), 0.0f);
    ASSERT_NE(BlockAt(16), nullptr);
    EXPECT_GT(BlockAt(16)->GetQuad().GetFirstX(), 0.0f) << "an x-flipped tile draws mirrored";

    // Culled: the block goes with its point kept, and is built again from it.
    qzSpawnPoint* point = block->m_spawnPoint;
    // The point is read out first, because the block must not be used after this call, while the
    // point lives on for the rebuild.
    block->DetachAndDelete();
    EXPECT_EQ(TileCode(10), 0) << "the tile stays out while its block is gone";
    auto* again = new BreakBlock(m_env.get(), point, point->GetSpawnPosition());
    qzEntity::AddChild(m_env->GetRootEntity(), again);
    EXPECT_FALSE(again->IsDead());
    EXPECT_EQ(again->GetQuad().GetCode(), stone);
    EXPECT_EQ(TileCode(10), 0);
    EXPECT_EQ(point->m_objectValues[0], float(stone));
}

TEST_F(BreakBlockTest, ABlockWithoutAKnownLayerIsRemovedWithALogLine) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        const char* logged;
    } rows[] = {{{}, "LAYER"}, {{{"LAYER", "nowhere"}}, "nowhere"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.logged);
        // Capture starts before the build because the block's line is written while the stage is
        // built. The node gets the row's keys alone, so the first row has no LAYER.
        StartLogCapture();
        BuildWithTiles({Node(OBJECTTYPE_BREAK_BLOCK, TileX(10) * 10.0f, NodeY(kRow), row.keys)});
        const std::string log = StopLogCapture();
        EXPECT_TRUE(Objects<BreakBlock>(OBJECTTYPE_BREAK_BLOCK).empty());
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        EXPECT_NE(log.find("Level node"), std::string::npos) << "the line names the node";
        EXPECT_EQ(TileCode(10), fixture::TileCode(kStone));
    }
}

TEST_F(BreakBlockTest, AThrownBlockFallsUnderItsGravityAndIsGoneThreeUnitsOutsideTheView) {
    BuildWithTiles({TileNode(OBJECTTYPE_BREAK_BLOCK, 10, kRow)});
    BreakBlock* block = BlockAt(10);
    ASSERT_NE(block, nullptr);
    const qzVec3 start = block->GetPosition();
    block->Launch(10.0f, 20.0f, 0.0f);
    Step();  // the request takes effect
    const qzVec3 first = block->GetPosition();
    // The step before has already used up one frame of gravity, 64/60, so the upward speed here is
    // 20 - 1.07; that is the last term below. At t = 0.5 the block is 10 - 8 - 0.53 = 1.47 higher
    // and 5 further along x.
    Step(30);
    // Half-step integration is exact under constant acceleration: y(t) = y0 + 20 t - 32 t^2.
    const float t = 30.0f / 60.0f;
    EXPECT_NEAR(block->GetPosition().y - first.y, 20.0f * t - 32.0f * t * t + (-64.0f / 60.0f) * t, 0.05f);
    EXPECT_NEAR(block->GetPosition().x - first.x, 10.0f * t, 1e-3f);
    EXPECT_GT(first.y, start.y);
    // The view's bottom edge is at -20: the block goes once its 3 x 3 box is wholly below it, at y < -23.
    float lastY = 0.0f;
    // IsListed is asked before the position is read, so a removed block is not touched. lastY is
    // thus the place before the final step, still at or above -23 and within about a frame's fall
    // of it.
    for (int i = 0; i < 600 && IsListed(block); ++i) {
        lastY = block->GetPosition().y;
        Step();
    }
    EXPECT_FALSE(IsListed(block));
    EXPECT_NEAR(lastY, -23.0f, 0.7f);
    EXPECT_GE(lastY, -23.0f);
}

TEST_F(BreakBlockTest, APhysicsBlockStandsAsLevelCollision) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        uint32_t category;
        float halfHeight;
        float centreDrop;
    } rows[] = {{{{"PHYSICS", "1"}}, 0x1u, 0.8f, 0.0f},
                {{{"PHYSICS", "noclimb"}, {"COLLISION_Y", "1"}}, 0x10001u, 1.04f, 0.24f}};
    // In the second row the box grows downwards alone: a half height of 1.04 with its centre 0.24
    // lower leaves the top at +0.8 and puts the bottom at -1.28 instead of -0.8.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.category);
        BuildWithTiles({TileNode(OBJECTTYPE_BREAK_BLOCK, 10, kRow, row.keys)});
        BreakBlock* block = BlockAt(10);
        ASSERT_NE(block, nullptr);
        qzPhysicsComponent* body = block->GetBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetCategoryBits(), row.category);
        EXPECT_EQ(body->GetMaskBits(), 0u);
        EXPECT_NEAR(body->GetHalfExtents().y, row.halfHeight, 0.005f);  // boxes keep a skin
        EXPECT_NEAR(body->GetPosition().y, TileY(kRow) - row.centreDrop, 1e-4f);
        EXPECT_EQ(body->m_pPhysicsBody->GetType(), b2_staticBody);
    }
}

TEST_F(BreakBlockTest, TheQuadFollowsTheLayersVisibilityAndTint) {
    BuildWithTiles({TileNode(OBJECTTYPE_BREAK_BLOCK, 10, kRow)});
    BreakBlock* block = BlockAt(10);
    ASSERT_NE(block, nullptr);
    const int32_t ground = m_layers->FindLayer("ground");
    EXPECT_TRUE(block->GetQuad().IsPlaced());
    m_layers->SetLayerVisible(ground, false);
    m_layers->SetLayerTint(ground, 0xff00ff00u);
    // The block picks up the layer's changes on its step, and the tint arrives even though the
    // quad is taken away.
    Step();
    EXPECT_FALSE(block->GetQuad().IsPlaced());
    EXPECT_EQ(block->GetQuad().GetTint(), 0xff00ff00u);
    m_layers->SetLayerVisible(ground, true);
    Step();
    EXPECT_TRUE(block->GetQuad().IsPlaced());
}

}  // namespace break_block_test
