/*
 * Checks a box assembled from separate anim components, one per tile, against tables of each
 * tile's offset, angle and sequence. The fixture writes a small bank whose sequences are named
 * after the pieces, and each test builds a box from it. Tiles are numbered row by row from the top
 * left, and their offsets are taken from the box's origin, or from an entity once the box follows
 * one. The same 3 x 3 table is used after building and after moving, so a move that lost a tile's
 * rotation shift would show up.
 */
#include "hud/TiledSpriteBox.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzAnbWriter.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "support/qzRenderTestEnv.h"

namespace tiled_sprite_box_test {

constexpr const char* kBank = "test/frame.anb";
// The tiles' angles are in radians: these are a quarter and a half turn.
constexpr float kQuarter = 1.5707964f;
constexpr float kHalf = 3.1415927f;

struct Tile {
    float x, y;  // from the origin, world units
    float angle;
    const char* sequence;
};

class TiledSpriteBoxTest : public qzRenderTestEnv {
protected:
    // The bank has to be in the test folder before any Build loads it, so it is written here for
    // every test.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        fixture::AnbRecipe recipe;
        recipe.images = {fixture::SolidAnbImage(16, 16, 0xffffffffu)};
        for (const char* name : {"center", "corner", "bar", "capTop", "capMiddle", "capBottom"}) {
            recipe.sequences.push_back({name, {{0, 0.1f, {}}, {0, 0.1f, {}}}, {}});
        }
        m_folder->Write(kBank, fixture::WriteAnb(recipe));
    }

    // Where each tile of the box stands, from the origin (or from the parent it follows).
    static void ExpectTiles(const TiledSpriteBox& box, const std::vector<Tile>& tiles, bool local) {
        // The count is checked first because the loop indexes the expected table by tile number.
        ASSERT_EQ(box.GetTileCount(), tiles.size());
        for (uint32_t i = 0; i < box.GetTileCount(); ++i) {
            const qzAnimComponent* tile = box.GetTile(i);
            const qzVec3 at = local ? tile->m_localOffset : tile->m_position;
            const qzVec3 origin = local ? qzVec3() : box.GetOrigin();
            // Subtracting the origin lets one table serve for a box at any position.
            EXPECT_NEAR(at.x - origin.x, tiles[i].x, 1e-5f) << "tile " << i;
            EXPECT_NEAR(at.y - origin.y, tiles[i].y, 1e-5f) << "tile " << i;
            EXPECT_EQ(at.z, origin.z) << "tile " << i;
            EXPECT_FLOAT_EQ(tile->m_rotation, tiles[i].angle) << "tile " << i;
            EXPECT_TRUE(tile->IsSequence(tiles[i].sequence)) << "tile " << i << " shows " << tiles[i].sequence;
        }
    }
};

// A 3 x 3 box: corners and edges are the corner and bar pieces turned into place and shifted back into their
// cells by one tile (1.6).
const std::vector<Tile> kThreeByThree = {
    {0.0f, 0.0f, 0.0f, "corner"},   {1.6f, 0.0f, 0.0f, "bar"},      {4.8f, 0.0f, -kQuarter, "corner"},
    {0.0f, -3.2f, kQuarter, "bar"}, {1.6f, -1.6f, 0.0f, "center"},  {4.8f, -1.6f, -kQuarter, "bar"},
    {0.0f, -4.8f, kQuarter, "corner"}, {3.2f, -4.8f, kHalf, "bar"}, {4.8f, -4.8f, kHalf, "corner"},
};

// A piece turns about its own corner, which carries it out of its cell, so the position makes up
// for it. Tile 8 has its cell at (3.2, -3.2); after a half turn it stands one tile further on both
// axes, at (4.8, -4.8). Tile 2 needs the shift only in x, tile 3 only in y.
TEST_F(TiledSpriteBoxTest, BuildTurnsTheCornerAndBarPiecesIntoPlace) {
    TiledSpriteBox box;
    box.m_bankPath = kBank;
    box.Build(3, 3);
    ExpectTiles(box, kThreeByThree, false);
    EXPECT_EQ(box.GetTile(4)->m_pass, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    EXPECT_EQ(box.GetTile(4)->m_inPass, 1) << "built tiles are drawn until hidden";
}

// A one-column box takes its three own pieces at angle 0, so the tiles stand at their plain cell
// origins with no rotation shift.
TEST_F(TiledSpriteBoxTest, OneColumnUsesItsCapsUnturned) {
    TiledSpriteBox box;
    box.m_bankPath = kBank;
    box.m_singleTop = "capTop";
    box.m_singleMiddle = "capMiddle";
    box.m_singleBottom = "capBottom";
    box.Build(1, 3);
    ExpectTiles(box, {{0.0f, 0.0f, 0.0f, "capTop"}, {0.0f, -1.6f, 0.0f, "capMiddle"}, {0.0f, -3.2f, 0.0f, "capBottom"}},
                false);
}

TEST_F(TiledSpriteBoxTest, SetPositionKeepsEveryTilesOffsetAndRotationShift) {
    TiledSpriteBox box;
    box.m_bankPath = kBank;
    box.Build(3, 3);
    box.SetPosition(5.0f, -2.0f, 3.0f);
    ExpectTiles(box, kThreeByThree, false);
    // Tile 8 keeps its offset of (4.8, -4.8): 5 + 4.8 = 9.8 and -2 - 4.8 = -6.8.
    EXPECT_NEAR(box.GetTile(8)->m_position.x, 9.8f, 1e-5f);
    EXPECT_NEAR(box.GetTile(8)->m_position.y, -6.8f, 1e-5f);

    // Following an entity: the offsets from it move, and the tiles stand at the entity plus them.
    qzTransformComponent entity;
    entity.m_position = qzVec3(100.0f, 50.0f, 0.0f);
    box.SetListener(&entity);
    // With an entity set, the position is an offset from it and replaces the earlier (5, -2)
    // instead of adding to it. Tile 0 gets the offset (-2, 1) and stands at (98, 51) at once,
    // without an update.
    box.SetPosition(-2.0f, 1.0f, 3.0f);
    std::vector<Tile> local = kThreeByThree;
    for (Tile& tile : local) {
        tile.x -= 2.0f;
        tile.y += 1.0f;
    }
    ASSERT_EQ(box.GetTileCount(), local.size());
    for (uint32_t i = 0; i < box.GetTileCount(); ++i) {
        EXPECT_NEAR(box.GetTile(i)->m_localOffset.x, local[i].x, 1e-5f) << i;
        EXPECT_NEAR(box.GetTile(i)->m_localOffset.y, local[i].y, 1e-5f) << i;
        // The tolerance is wider than for the offsets because floats near 100 are already about
        // 0.000008 apart.
        EXPECT_NEAR(box.GetTile(i)->m_position.x, 100.0f + local[i].x, 1e-4f) << i;
        EXPECT_NEAR(box.GetTile(i)->m_position.y, 50.0f + local[i].y, 1e-4f) << i;
        EXPECT_FLOAT_EQ(box.GetTile(i)->m_rotation, local[i].angle) << i;
    }
    entity.m_position = qzVec3(0.0f, 0.0f, 0.0f);
    // A move of the entity itself reaches the tiles only with the box's update.
    box.Update(0.0f);
    EXPECT_NEAR(box.GetTile(8)->m_position.x, 4.8f - 2.0f, 1e-5f) << "the tiles follow the entity";
}

// Visibility and the choice of pass are separate: the pass is changed while the tiles are hidden,
// and they join the new one when shown again.
TEST_F(TiledSpriteBoxTest, HiddenTilesLeaveTheirPassAndAResetSendsThemToTheObjectPass) {
    TiledSpriteBox box;
    box.m_bankPath = kBank;
    box.Build(2, 2);
    box.SetVisible(false);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(box.GetTile(i)->m_inPass, 0) << i;
    box.Update(0.0f);
    EXPECT_EQ(box.GetTile(0)->m_inPass, 0) << "an update does not show a hidden tile";
    box.ResetRenderPass();
    box.SetVisible(true);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(box.GetTile(i)->m_pass, qzRenderPass::Get(qzRenderPass::kPass_World)) << i;
        EXPECT_EQ(box.GetTile(i)->m_inPass, 1) << i;
    }
}

}  // namespace tiled_sprite_box_test
