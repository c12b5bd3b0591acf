/*
 * Checks decorative animated tiles that are built from level nodes and move with a background
 * layer. Most tests write small sprite banks, build a stage from node properties and then read the
 * tile's position, sequence, speed, palette row or visibility. A tile takes its place from the
 * layer manager when it is updated, so the camera is moved first, then the layers are updated,
 * then the tile. Others cover tiles without a bank, tiles that share one frame counter, the
 * Japanese sequence and the mode of the stage.
 */
#include "objects/AnimTile.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/EntityTreeActive.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"
#include "qzPlatform.h"
#include "qzSpawnPoint.h"

namespace anim_tile_test {

constexpr const char* kBank = "tiles/anim_tile.anb";
constexpr const char* kGearBank = "tiles/gear_tile.anb";
constexpr const char* kPalettePath = "palettes/globalPalette.png";

class AnimTileTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(16, 16, 0xff00ff00u)};
        bank.sequences = {fixture::StillAnbSequence("idle", 4), fixture::StillAnbSequence("idleJ", 4)};
        WriteBank(kBank, bank);
        // The second bank differs from the first only in this property, so whatever a gear tile
        // does differently comes from it.
        bank.properties = {fixture::AnbProperty("gear", fixture::kAnbProperty_Bool, {1.0f})};
        WriteBank(kGearBank, bank);
    }
    void TearDown() override {
        // The language belongs to the platform object, which outlives the test. It was saved when
        // the fixture was constructed, before a test could change it.
        qzPlatform::Get().SetLanguage(m_savedLanguage);
        StageObjectFixture::TearDown();
    }
    // Tiles at the nodes' pixel positions, built through the spawn pass on the kit's outdoor layers.
    std::vector<AnimTile*> Build(const std::vector<std::vector<fixture::LevelPropertyDesc>>& nodes) {
        fixture::LevelDesc level;
        for (size_t i = 0; i < nodes.size(); ++i) {
            level.spawnNodes.push_back(Node(OBJECTTYPE_ANIM_TILE, 40.0f + 20.0f * float(i), -40.0f, nodes[i], 3));
        }
        const fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        BuildStage(level, qzVec3(), &layers);
        // One step has run when the tiles are returned, so tests that measure a change note the
        // starting value first.
        Step();
        return Objects<AnimTile>(OBJECTTYPE_ANIM_TILE);
    }
    uint32_t m_savedLanguage = qzPlatform::Get().GetLanguage();
};

TEST_F(AnimTileTest, ALayerZeroTileKeepsItsOffsetUntilItsFirstUpdateThenFollowsTheLayer) {
    ASSERT_EQ(Build({{{"animResource", kBank}, {"animSequence", "idle"}}}).size(), 1u);
    // This tile is a local object outside the entity tree, so it moves only when the test updates
    // it, and it is gone before the stage is torn down.
    AnimTile tile(m_env.get(), Points()[0], qzVec3(4.0f, -4.0f, 0.0f), 0);
    EXPECT_FLOAT_EQ(tile.m_offset.x, 4.0f - 0.8f);
    EXPECT_EQ(tile.GetPosition(), tile.m_offset) << "built at its offset";
    PlaceCamera(qzVec3(6.0f, 2.0f, 0.0f));
    // The layers come first because the tile reads the offset of its layer; the other way round it
    // would trail the camera by one update.
    m_layers->Update(kStep);
    tile.Update(kStep);
    const qzVec3 layer = m_layers->GetLayerOffset(0);
    EXPECT_FLOAT_EQ(tile.GetPosition().x, layer.x + tile.m_offset.x);
    EXPECT_FLOAT_EQ(tile.GetPosition().y, layer.y + tile.m_offset.y);
    EXPECT_FLOAT_EQ(tile.GetPosition().z, layer.z + tile.m_offset.z - AnimTile::kDepthLift);
    // And again after the camera's move, in the post-transform pass.
    PlaceCamera(qzVec3(-3.0f, 0.0f, 0.0f));
    m_layers->Update(kStep);
    // The tile is not updated directly here. It has to be on the environment's post-transform list
    // to follow this second move.
    m_env->UpdatePostTransformObjects(kStep);
    EXPECT_FLOAT_EQ(tile.GetPosition().x, m_layers->GetLayerOffset(0).x + tile.m_offset.x);
}

TEST_F(AnimTileTest, ANodeWithoutABankGivesADeadTileThatOnlyMoves) {
    fixture::LevelDesc level;
    level.spawnNodes.push_back(Node(OBJECTTYPE_ANIM_TILE, 40.0f, -40.0f, {{"animSequence", "idle"}}, 3));
    BuildStage(level);
    const size_t listed = m_env->m_postTransformObjects.GetSize();
    // The tile is never attached to the tree, so the test deletes it itself further down, and that
    // must also take it off the list.
    auto* tile = new AnimTile(m_env.get(), Points()[0], qzVec3(4.0f, 0.0f, 0.0f), 0);
    EXPECT_TRUE(tile->IsDead()) << "marked dead at once";
    EXPECT_EQ(tile->m_pAnim, nullptr);
    EXPECT_EQ(m_env->m_postTransformObjects.GetSize(), listed + 1) << "registered all the same";
    m_env->UpdatePostTransformObjects(kStep);
    tile->Update(kStep);
    // The node's x of 4.0 less the tile's 0.8 gives 3.2, so a tile without an animation still
    // takes its place.
    EXPECT_FLOAT_EQ(tile->GetPosition().x, 3.2f);
    delete tile;
    EXPECT_EQ(m_env->m_postTransformObjects.GetSize(), listed) << "gone with the tile";
}

TEST_F(AnimTileTest, APaletteByPathBeatsTheLayersAndCyclesOnlyAtAPlayRateOtherThanOne) {
    LoadPalettes();
    const struct {
        const char* rate;
        float paletteAfterSecond;
        float speed;
    } rows[] = {{"1", 0.0f, 1.0f}, {"2", 2.0f, 2.0f}};
    // Both runs name a palette path and a palette layer, so the path has to win. At rate 1 the
    // palette row stands still; at rate 2 it moves 2 rows in the 60 updates that make up one
    // second.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        std::vector<AnimTile*> tiles = Build({{{"animResource", kBank},
                                               {"animSequence", "idle"},
                                               {"paletteResource", kPalettePath},
                                               {"paletteLayer", "1"},
                                               {"animPlayrate", row.rate}}});
        ASSERT_EQ(tiles.size(), 1u);
        AnimTile* tile = tiles[0];
        EXPECT_TRUE(tile->m_hasPalette);
        EXPECT_FALSE(tile->m_paletteFromLayer) << "the path wins";
        EXPECT_FLOAT_EQ(tile->m_pAnim->GetSpeed(), row.speed);
        const float start = tile->m_pAnim->GetSprite().m_paletteRow;
        for (int frame = 0; frame < 60; ++frame) tile->Update(kStep);
        EXPECT_NEAR(tile->m_pAnim->GetSprite().m_paletteRow - start, row.paletteAfterSecond, 1e-4f);
    }
}

TEST_F(AnimTileTest, JapaneseTextRestartsTheJapaneseSequenceAtNormalSpeedAndBack) {
    std::vector<AnimTile*> tiles = Build(
        {{{"animResource", kBank}, {"animSequence", "idle"}, {"animSequenceJPN", "idleJ"}, {"animPlayrate", "3"}}});
    ASSERT_EQ(tiles.size(), 1u);
    AnimTile* tile = tiles[0];
    tile->Update(kStep);
    EXPECT_TRUE(tile->m_pAnim->IsSequence("idle"));
    EXPECT_FLOAT_EQ(tile->m_pAnim->GetSpeed(), 3.0f);
    // The change is noticed at the tile's next update, which restarts the animation. The play rate
    // of 3 is lost in the restart and does not return with the first sequence.
    qzPlatform::Get().SetLanguage(kLanguage_JapaneseKanji);
    tile->Update(kStep);
    EXPECT_TRUE(tile->m_pAnim->IsSequence("idleJ"));
    EXPECT_FLOAT_EQ(tile->m_pAnim->GetSpeed(), 1.0f);
    qzPlatform::Get().SetLanguage(kLanguage_English);
    tile->Update(kStep);
    EXPECT_TRUE(tile->m_pAnim->IsSequence("idle"));
    EXPECT_FLOAT_EQ(tile->m_pAnim->GetSpeed(), 1.0f);
}

TEST_F(AnimTileTest, GearTilesBuiltApartShowOneFrameEveryFrame) {
    std::vector<AnimTile*> tiles = Build({{{"animResource", kGearBank}, {"animSequence", "idle"}}});
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_TRUE(tiles[0]->m_gear);
    // Moves the first tile away from its starting frame. A later tile with a timer of its own
    // would start again at the beginning and be out of step.
    Step(17);
    auto* late = new AnimTile(m_env.get(), m_env->m_pSpawnManager->m_points.GetFirst(), qzVec3(), 0);
    qzEntity::AddChild(m_env->GetRootEntity(), late);
    ASSERT_TRUE(late->m_gear);
    // Two tiles stuck on the same frame would also agree, so the loop must see the frame change at
    // least once.
    bool stepped = false;
    for (int frame = 0; frame < 60; ++frame) {
        const uint32_t before = tiles[0]->m_pAnim->GetFrameIndex();
        Step();
        ASSERT_EQ(late->m_pAnim->GetFrameIndex(), tiles[0]->m_pAnim->GetFrameIndex()) << "frame " << frame;
        stepped = stepped || tiles[0]->m_pAnim->GetFrameIndex() != before;
    }
    EXPECT_TRUE(stepped);
}

TEST_F(AnimTileTest, AGearBankWithFewerFramesThanTheSharedCounterCyclesWithinItsFrames) {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(16, 16, 0xff00ff00u)};
    // The sequence has two frames while the shared counter goes up to 3, so the values 2 and 3
    // have to be brought back to frames the bank has.
    bank.sequences = {fixture::StillAnbSequence("idle", 2)};
    bank.properties = {fixture::AnbProperty("gear", fixture::kAnbProperty_Bool, {1.0f})};
    WriteBank("tiles/short_gear_tile.anb", bank);
    std::vector<AnimTile*> tiles = Build({{{"animResource", "tiles/short_gear_tile.anb"}, {"animSequence", "idle"}}});
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_TRUE(tiles[0]->m_gear);
    bool shown[2] = {};
    for (int frame = 0; frame < 60; ++frame) {  // the counter runs 0 to 3 twice
        Step();
        const uint32_t index = tiles[0]->m_pAnim->GetFrameIndex();
        ASSERT_LT(index, 2u) << "frame " << frame;
        // The result is not used; the call only has to work for the frame being shown.
        tiles[0]->m_pAnim->GetFrameImageIndex();
        shown[index] = true;
    }
    EXPECT_TRUE(shown[0] && shown[1]);
}

TEST_F(AnimTileTest, TilesOfAVersusStageStartOutOfTheWrapping) {
    // The mode is set before building, because the flag is checked on tiles as they come from the
    // spawn pass. The second build shows the same tile in an ordinary stage without it.
    m_stageMode = kGameStateMode_Battle;
    std::vector<AnimTile*> tiles = Build({{{"animResource", kBank}}});
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_TRUE(tiles[0]->m_flags & kEntityFlag_TreeInactive);
    m_stageMode = kGameStateMode_Stage;
    tiles = Build({{{"animResource", kBank}}});
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_FALSE(tiles[0]->m_flags & kEntityFlag_TreeInactive);
}

TEST_F(AnimTileTest, ATileShowsAndHidesWithItsLayer) {
    std::vector<AnimTile*> tiles = Build({{{"animResource", kBank}}});
    ASSERT_EQ(tiles.size(), 1u);
    // Hiding the layer does not touch the tile, which takes over the visibility at its next
    // update.
    m_layers->SetLayerVisible(0, false);
    tiles[0]->Update(kStep);
    EXPECT_FALSE(tiles[0]->m_pAnim->m_visible);
    m_layers->SetLayerVisible(0, true);
    tiles[0]->Update(kStep);
    EXPECT_TRUE(tiles[0]->m_pAnim->m_visible);
}

}  // namespace anim_tile_test
