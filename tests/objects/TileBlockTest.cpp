#include "objects/TileBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/ObjectFactory.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzHashString.h"
#include "qzPhysicsComponent.h"
#include "qzSpawnPoint.h"
#include "support/qzLogCapture.h"

namespace tile_block_test {

constexpr float kSkin = 0.01f;  // the physics world's polygon skin widens a box a little
constexpr float kEps = 1e-4f;
// The block's lower left corner lies on the corner of tile column 1, row 3 of the layer (rows count down from
// y 0, 1.6 units each), so that its cells are the layer's tiles (1..3, 2..3).
const qzVec3 kCentre(4.0f, -4.8f, 0.0f);
constexpr uint32_t kColumns = 25;

class TileBlockTest : public StageObjectFixture {
protected:
    // A "PF" layer holding soil in column 1, grass in column 2 and stone in column 3 of rows 2 and 3, with a hole
    // at column 2, row 2 and the stone of row 3 flipped in x.
    static fixture::LayerFileDesc Tiles() {
        fixture::LayerFileDesc file = fixture::OutdoorLayers(1, [](uint32_t x, uint32_t y) {
            if (y < 2 || y > 3 || x < 1 || x > 3) return -1;
            if (x == 2 && y == 2) return -1;
            return int32_t(fixture::kOutdoor_Soil) + int32_t(x) - 1;
        });
        file.layers = {file.layers[2]};
        file.layers[0].name = "PF";
        file.tiles[file.rooms[file.layers[0].firstRoom] + 3 * kColumns + 3] += 0x2000;
        return file;
    }
    void SetUp() override {
        StageObjectFixture::SetUp();
        const fixture::LayerFileDesc tiles = Tiles();
        BuildStage(fixture::LevelDesc(), kCentre, &tiles);
    }
    void TearDown() override {
        m_block.reset();
        StageObjectFixture::TearDown();
    }
    TileBlock* Make(float scaleX, float scaleY, std::vector<qzLevelProperty> keys = {}) {
        m_block.reset();
        m_keys = std::move(keys);
        m_point = std::make_unique<qzSpawnPoint>();
        m_point->m_properties = m_keys.data();
        m_point->m_propertyCount = uint32_t(m_keys.size());
        m_point->m_scale = qzVec3(scaleX, scaleY, 1.0f);
        m_point->m_nameHash = qzHashString("block");
        m_block.reset(new TileBlock(m_env.get(), m_point.get(), kCentre, m_point->m_scale));
        return m_block.get();
    }
    // x, y, u, v of vertex k of the mesh.
    const float* Vertex(uint32_t k) const { return m_block->GetVertices() + k * 5; }
    // The layer's own texture rectangle of the tile at a world point.
    const qzLayerUV* LayerUV(float x, float y) const {
        uint16_t code = 0;
        const qzTexture* texture = nullptr;
        return m_layers->GetTile(m_layers->FindLayer("PF"), x, y, &code, &texture);
    }

    std::vector<qzLevelProperty> m_keys;
    std::unique_ptr<qzSpawnPoint> m_point;
    std::unique_ptr<TileBlock> m_block;
};

TEST_F(TileBlockTest, TheNodeScaleSizesTheBodyAndWholeTilesSizeTheMeshWithHolesWhereNoTileIs) {
    const struct {
        float scaleX, scaleY, halfX, halfY;
    } rows[] = {{48, 32, 2.4f, 1.6f}, {50, 40, 2.5f, 2.0f}};
    for (const auto& row : rows) {
        TileBlock* block = Make(row.scaleX, row.scaleY);
        ASSERT_NE(block->m_pBody, nullptr);
        EXPECT_NEAR(block->m_pBody->GetHalfExtents().x, row.halfX, kSkin) << row.scaleX;
        EXPECT_NEAR(block->m_pBody->GetHalfExtents().y, row.halfY, kSkin) << row.scaleX;
        EXPECT_NEAR(block->m_pBody->GetPosition().x, kCentre.x, kEps);
        EXPECT_NEAR(block->m_pBody->GetPosition().y, kCentre.y, kEps);
        // 3 x 2 cells with one hole: five tiles of four vertices.
        ASSERT_EQ(block->GetVertexCount(), 20u) << row.scaleX;
    }
    // The 48 x 32 block: column 0 holds rows 0 and 1, column 1 only row 0 (its upper cell is the hole).
    Make(48, 32);
    const float lowerLeft[] = {-1.6f, -0.8f};
    EXPECT_NEAR(Vertex(0)[0], lowerLeft[0] - 0.8f, kEps);
    EXPECT_NEAR(Vertex(0)[1], lowerLeft[1] + 0.8f, kEps);
    EXPECT_NEAR(Vertex(3)[0], lowerLeft[0] + 0.8f, kEps);
    EXPECT_NEAR(Vertex(3)[1], lowerLeft[1] - 0.8f, kEps);
    EXPECT_NEAR(Vertex(4)[1], 0.8f + 0.8f, kEps) << "the cell above";
    EXPECT_NEAR(Vertex(8)[0], 0.0f - 0.8f, kEps) << "column 1's one tile";
    EXPECT_NEAR(Vertex(8)[1], -0.8f + 0.8f, kEps);
    EXPECT_NEAR(Vertex(12)[0], 1.6f + 0.8f, kEps) << "after the hole comes column 2, its stone flipped";
    const qzLayerUV* soil = LayerUV(2.4f, -5.6f);
    ASSERT_NE(soil, nullptr);
    EXPECT_FLOAT_EQ(Vertex(0)[3], soil[0].u);
    EXPECT_FLOAT_EQ(Vertex(0)[4], soil[0].v);
    EXPECT_FLOAT_EQ(Vertex(3)[3], soil[1].u);
    EXPECT_FLOAT_EQ(Vertex(3)[4], soil[1].v);
}

TEST_F(TileBlockTest, ANegativeXScaleMirrorsTheColumnsAndInvertsEachTilesHorizontalFlip) {
    const struct {
        float scaleX;
        float soilLeftX;   // first vertex of column 0, row 0 (soil, unflipped in the layer)
        float stoneLeftX;  // first vertex of column 2, row 0 (stone, flipped in the layer)
    } rows[] = {
        {48, -1.6f - 0.8f, 1.6f + 0.8f},
        {-48, 1.6f + 0.8f, -1.6f - 0.8f},
    };
    for (const auto& row : rows) {
        Make(row.scaleX, 32);
        ASSERT_EQ(m_block->GetVertexCount(), 20u);
        EXPECT_NEAR(Vertex(0)[0], row.soilLeftX, kEps) << row.scaleX;
        EXPECT_NEAR(Vertex(1)[0], row.soilLeftX + (row.scaleX < 0 ? -1.6f : 1.6f), kEps) << row.scaleX;
        // Stone is the fourth tile: column 2's lower cell.
        EXPECT_NEAR(Vertex(12)[0], row.stoneLeftX, kEps) << row.scaleX;
    }
}

TEST_F(TileBlockTest, NoClimbAddsItsCategoryBitAndTheMaskIsGroundAlone) {
    const struct {
        bool noClimb;
        uint32_t category;
    } rows[] = {{false, 0x4u}, {true, 0x10004u}};
    for (const auto& row : rows) {
        std::vector<qzLevelProperty> keys;
        if (row.noClimb) keys.push_back({qzHashString("noclimb"), "0"});
        TileBlock* block = Make(48, 32, keys);
        EXPECT_EQ(block->m_pBody->GetCategoryBits(), row.category);
        EXPECT_EQ(block->m_pBody->GetMaskBits(), 0x1u);
    }
}

TEST_F(TileBlockTest, AMissingLayerOrARectangleWithoutTilesStopsNamingTheNode) {
    char node[16];
    std::snprintf(node, sizeof node, "%08x", qzHashString("block"));
    EXPECT_DEATH(Make(48, 32, {{qzHashString("LAYER"), "FG"}}),
                 std::string("index >= 0 && index < \\(s32\\)m_layers.*") + node);
    // A rectangle smaller than a tile copies nothing.
    EXPECT_DEATH(Make(10, 10), std::string("vertIdx.*") + node);
}

TEST_F(TileBlockTest, TheFactoryRefusesABlockOfMoreTilesThanASixteenBitDrawCountHoldsNamingItsNode) {
    const struct {
        float scaleX, scaleY;  // pixels: 16 a tile
        bool built;
    } rows[] = {{2048, 2032, true},
                {2048, 2048, false},
                {1e8f, 16, false},
                {1e8f, 1e8f, false},
                {std::nanf(""), 32, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.scaleX << " x " << row.scaleY);
        m_point = std::make_unique<qzSpawnPoint>();
        m_point->m_scale = qzVec3(row.scaleX, row.scaleY, 1.0f);
        m_point->m_nameHash = qzHashString("block");
        qzLogCapture::Start();
        std::unique_ptr<qzEntity> built(ObjectFactory::Create(m_env.get(), m_point.get(), OBJECTTYPE_TILE_BLOCK, kCentre,
                                                              m_point->m_scale, 0.0f, 0, 0));
        const std::string log = qzLogCapture::Stop();
        // Stops at the first wrong row: a larger block would overrun its mesh.
        ASSERT_EQ(built != nullptr, row.built);
        if (built) {
            EXPECT_LE(static_cast<TileBlock*>(built.get())->GetVertexCount(), 4u * TileBlock::kMaxTiles);
        }
        char node[16];
        std::snprintf(node, sizeof node, "%08x", qzHashString("block"));
        EXPECT_EQ(log.find(node) != std::string::npos && log.find("tile block of") != std::string::npos, !row.built)
            << log;
    }
}

TEST_F(TileBlockTest, AReadbackShowsTheBlockDrawingTheLayersTilesWhereTheyLieWithTheLayerHidden) {
    // The whole picture with the camera on the block.
    auto picture = [this] {
        PlaceCamera(kCentre);
        m_layers->Update(0.0f);
        const Viewport view = DrawFrame();
        return ReadPixels(0, 0, view.width, view.height);
    };
    // Pixels of the soil colour (the atlas word 0xff204070 is a b g r).
    auto soil = [](const std::vector<uint8_t>& pixels) {
        int count = 0;
        for (size_t k = 0; k < pixels.size(); k += 4) count += pixels[k] == 0x70 && pixels[k + 1] == 0x40 && pixels[k + 2] == 0x20;
        return count;
    };
    const std::vector<uint8_t> layerDrawn = picture();
    ASSERT_GT(soil(layerDrawn), 0);
    m_layers->SetLayerVisible(m_layers->FindLayer("PF"), false);
    EXPECT_EQ(soil(picture()), 0) << "no block yet and the layer hidden";

    Make(48, 32);
    Step();
    const std::vector<uint8_t> blockDrawn = picture();
    EXPECT_EQ(soil(blockDrawn), soil(layerDrawn));
    EXPECT_TRUE(blockDrawn == layerDrawn) << "the same tiles in the same places, the hole included";

    Make(-48, 32);
    Step();
    const std::vector<uint8_t> mirrored = picture();
    EXPECT_EQ(soil(mirrored), soil(layerDrawn)) << "the same tiles";
    EXPECT_FALSE(mirrored == layerDrawn) << "drawn the other way round";
}

}  // namespace tile_block_test
