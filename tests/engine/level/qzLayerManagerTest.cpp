/*
 * Tests the manager of tile layers with level files built in memory. A test describes images,
 * rooms and layers, writes them to the test folder, loads them with Setup, points a camera, calls
 * Update, and then reads offsets, vertices, batches or drawn pixels. Update places each layer by
 * its parallax and rebuilds the shared vertex buffer when the camera has moved far enough or a
 * layer has changed, so edits to tiles show only after it or an explicit rebuild. Damaged files
 * must leave a manager without layers that can still be updated.
 */
#include "qzLayerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixture/qzFuzzSeeds.h"
#include "fixture/qzLayerWriter.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectTiles.h"
#include "qzRenderPass.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"
#include "support/qzRenderTestEnv.h"

namespace {
using fixture::LayerDesc;
using fixture::LayerFileDesc;
using fixture::TileCode;

// Tile size 16 pixels (1.6 units), rooms of 4 x 4 tiles: W = H = 6.4 units.
constexpr float kTile = 1.6f;
constexpr float kRoom = kTile * 4.0f;

class TestCamera : public qzGameCamera {
public:
    // LookAt computes the matrices at once, so a test can place the view without running the
    // camera's own Update, which would also apply shake.
    TestCamera() { SetViewSize(40.0f, 24.0f); }
    void LookAt(float x, float y) {
        SetTarget(qzVec3(x, y, 0.0f));
        UpdateMatrices();
    }
    void SetZoomNow(float zoom) { m_zoom = zoom; }
};

// A dynamic layer of `across` x `down` rooms, one batch on image 0 (a four-colour atlas).
LayerDesc TileLayer(const std::string& name, uint32_t across, uint32_t down, uint32_t firstRoom) {
    LayerDesc layer;
    layer.name = name;
    layer.hasTiles = 1;
    layer.roomsAcross = across;
    // Zero rooms across and down leave a layer with its batch but no tiles, enough for tests that
    // look only at batch state or placement.
    layer.roomsDown = down;
    // An index into the file's room table. Two layers may name the same room, and then an edit
    // through one changes the tiles of both.
    layer.firstRoom = firstRoom;
    layer.batches = {fixture::LayerBatchDesc{}};
    return layer;
}

LayerFileDesc AtlasFile() {
    LayerFileDesc file;
    // Colours are 0xAABBGGRR, so the four tiles are red, green, blue and white. The atlas also
    // fills the UV table with two entries a tile, top left and bottom right: tile n starts at
    // float 4n.
    file.images.push_back(fixture::TileAtlas({0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu}, 16, &file.uvs));
    return file;
}

class qzLayerManagerTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
    }
    void TearDown() override {
        // The manager lets go of its buffers and textures first, the flush then carries out the
        // deletes that the device put off, and only after that does the base class tear down.
        manager.Release();
        m_device->FlushDeferredDeletes();
        qzRenderTestEnv::TearDown();
    }
    void Load(const LayerFileDesc& file, const char* name = "stage.ltb") {
        // The default name is the same for each call, so a test that loads repeatedly must release
        // the manager in between. A failed ASSERT here leaves only this helper, not the test that
        // called it.
        m_folder->Write(name, fixture::WriteLayerFile(file));
        ASSERT_TRUE(manager.Setup(name));
        manager.SetCamera(&camera);
    }
    const float* Vertices(uint32_t buffer) const {
        // Five floats a vertex, x, y, z, u and v, and four vertices a tile, so quad n starts at
        // float 20n.
        return static_cast<const float*>(manager.GetDynamicBuffer(buffer)->GetBuffer());
    }

    qzLayerManager manager;
    TestCamera camera;
};

// One room of one layer with tile 1 (green) at the top-left and tile 2 mirrored in x beside it.
LayerFileDesc OneRoom() {
    LayerFileDesc file = AtlasFile();
    file.layers = {TileLayer("ground", 1, 1, 0)};
    // The arguments of TileCode are the tile, the batch, mirrored in x, mirrored in y, and opaque.
    // Code 0 is an empty cell, and cells not listed stay empty.
    fixture::AddRoom(file, {TileCode(1), TileCode(2, 0, true)});
    return file;
}

// The first compressed image block of a written file: its header and stream.
uint8_t* CompressedBlock(fixture::Bytes& bytes) {
    static const uint8_t kMagic[] = {'W', 'F', 'L', 'Z'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(kMagic), std::end(kMagic));
    // Null means that the file holds no compressed image, which callers must test. The pointer
    // goes into the given bytes and dies if they are resized.
    return at == bytes.end() ? nullptr : &*at;
}
}  // namespace

TEST_F(qzLayerManagerTest, LayersAreShownOnlyInTheirMode) {
    LayerFileDesc file = AtlasFile();
    // A filter word counts wherever it stands in the layer's name, at the front or after a prefix.
    // "sky" holds none of them and so belongs to every mode.
    file.layers = {TileLayer("sky", 0, 0, 0), TileLayer("bg_PLAGUE", 0, 0, 0), TileLayer("KING_front", 0, 0, 0)};
    LayerDesc still = TileLayer("PLAGUE_static", 0, 0, 0);
    still.isStatic = 1;
    still.hasTiles = 0;
    still.batches[0].vertexCount = 4;
    // Four vertices of five floats each.
    file.staticVertices.assign(20, 0.0f);
    file.layers.push_back(still);
    m_folder->Write("modes.ltb", fixture::WriteLayerFile(file));
    struct Case {
        const char* mode;
        int32_t modeIndex;
        uint32_t words[4];
    };
    // The four flags follow the order of the layers. "PLAGUE" is the second filter added, index 1,
    // and hides only "KING_front". "TOLVIN" is a filter that no layer carries, so just "sky"
    // stays. "NOBODY" was never added: its index is -1 and all layers show, as without a mode.
    const Case cases[] = {
        {"", -1, {1, 1, 1, 1}},       {"PLAGUE", 1, {1, 1, 0, 1}}, {"KING", 3, {1, 0, 1, 0}},
        {"TOLVIN", 0, {1, 0, 0, 0}},  {"NOBODY", -1, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        qzLayerManager layers;
        // The filters and the mode are set before Setup, which decides from them whether each
        // batch is enabled.
        for (const char* filter : {"TOLVIN", "PLAGUE", "VOROZER", "KING"}) layers.AddModeFilter(filter);
        layers.SetCurrentMode(c.mode);
        ASSERT_TRUE(layers.Setup("modes.ltb"));
        EXPECT_EQ(layers.GetCurrentModeIndex(), c.modeIndex) << c.mode;
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(layers.IsLayerMode(i), c.words[i] == 1) << c.mode << " layer " << i;
            EXPECT_EQ(layers.GetLayerBatch(i)->m_enabled, c.words[i]) << c.mode << " layer " << i;
        }
        // A static layer draws from a buffer of its own, found by layer index. Filtered out, it is
        // not given that buffer, and its vertex count of 0 leaves nothing to draw.
        qzRenderObjectTiles* statics = layers.GetLayerBatch(3);
        if (c.words[3]) {
            EXPECT_EQ(statics->m_vertexBuffer, layers.GetStaticBuffer(3)) << c.mode;
            EXPECT_EQ(statics->m_vertexCount, 4u);
        } else {
            EXPECT_EQ(statics->m_vertexBuffer, layers.GetDynamicBuffer(0)) << "a filtered static layer keeps buffer j";
            EXPECT_EQ(statics->m_vertexCount, 0u);
        }
        layers.Release();
    }
}

TEST_F(qzLayerManagerTest, PaletteSwapsPickTheImageRecordsEntries) {
    LayerFileDesc file;
    fixture::LayerImageDesc indexed;
    indexed.width = indexed.height = 2;
    // Image 1 is this image's own palette, which swap 0 selects. Swaps count from 1, so swaps[2]
    // belongs to swap 3 and leads to image 2.
    indexed.paletteImage = 1;
    indexed.pixels = {0, 1, 2, 3};
    indexed.swaps[2] = 2;  // swap 3, the record's entry at 0x24
    fixture::LayerImageDesc palette;
    palette.width = 4;
    palette.height = 1;
    palette.paletteEntryCount = 4.0f;
    palette.pixels.assign(16, 0xff);
    file.images = {indexed, palette, palette};
    // The second palette is stored compressed, so the swap also depends on an image that went
    // through decompression.
    file.images[2].compressed = true;
    file.uvs = {0, 0, 1, 1};
    file.layers = {TileLayer("water", 0, 0, 0)};
    Load(file);
    qzRenderObjectTiles* batch = manager.GetLayerBatch(0);
    EXPECT_EQ(batch->m_paletteTexture, manager.GetTexture(1));
    EXPECT_EQ(manager.GetLayerDefaultPalette(0), manager.GetTexture(1));
    EXPECT_FLOAT_EQ(manager.GetTexture(1)->m_paletteEntryCount, 4.0f);
    manager.SetPaletteSwap(0, 3);
    EXPECT_EQ(manager.GetPaletteSwap(0), 3u);
    EXPECT_EQ(batch->m_paletteTexture, manager.GetTexture(2));
    manager.SetPaletteSwap(0, 1);
    EXPECT_EQ(batch->m_paletteTexture, manager.GetTexture(1)) << "an image without that swap keeps its own palette";
    // Set to a fixed frame first, so that the reset to -1 by the palette swap can be seen.
    batch->m_frameIndex = 2;
    manager.SetPaletteSwap(0, 0);
    EXPECT_EQ(batch->m_paletteTexture, manager.GetTexture(1));
    EXPECT_EQ(batch->m_frameIndex, -1);
    manager.SetLayerPalette(0, manager.GetTexture(2));
    EXPECT_EQ(manager.GetLayerPalette(0), manager.GetTexture(2));
    manager.SetLayerPalette(0, nullptr);
    EXPECT_EQ(manager.GetLayerPalette(0), manager.GetTexture(1)) << "null restores the default palette";
}

TEST_F(qzLayerManagerTest, ParallaxZoomAndPositionPlaceTheLayer) {
    LayerFileDesc file = AtlasFile();
    LayerDesc world = TileLayer("world", 0, 0, 0), screen = TileLayer("screen", 0, 0, 0), half = TileLayer("half", 0, 0, 0);
    world.z = -3.0f;
    screen.parallaxX = screen.parallaxY = 1.0f;
    half.parallaxX = half.parallaxY = 0.5f;
    LayerDesc fixed = TileLayer("fixed", 0, 0, 0);
    fixed.fixed = 1;
    fixed.z = 2.0f;
    file.layers = {world, screen, half, fixed};
    Load(file);
    camera.LookAt(10.0f, 4.0f);
    manager.Update(0.0f);
    // A layer's offset is its own position plus parallax x camera: at parallax 0.5 the camera at
    // (10, 4) gives (5, 2). The z comes from the file and is not scaled.
    EXPECT_EQ(manager.GetLayerOffset(0), qzVec3(0.0f, 0.0f, -3.0f)) << "factor 0: tiles where the file puts them";
    EXPECT_EQ(manager.GetLayerOffset(1), qzVec3(10.0f, 4.0f, 0.0f)) << "factor 1: carried with the camera";
    EXPECT_EQ(manager.GetLayerOffset(2), qzVec3(5.0f, 2.0f, 0.0f));
    EXPECT_EQ(manager.GetLayerOffset(3), qzVec3(0.0f, 0.0f, 2.0f));
    manager.SetLayerPosition(0, 1.5f, -2.0f, 0.0f);
    camera.SetZoomNow(2.0f);
    manager.Update(0.0f);
    EXPECT_EQ(manager.GetLayerRecord(1).m_scale, qzVec3(2.0f, 2.0f, 1.0f));
    EXPECT_EQ(manager.GetLayerRecord(0).m_scale, qzVec3(1.0f, 1.0f, 1.0f));
    // The zoom reaches a layer by its parallax too: 1 + (2 - 1) x 0.5 = 1.5, against 2 at parallax
    // 1 and no change at parallax 0.
    EXPECT_EQ(manager.GetLayerRecord(2).m_scale, qzVec3(1.5f, 1.5f, 1.0f));
    EXPECT_EQ(manager.GetLayerOffset(0), qzVec3(1.5f, -2.0f, -3.0f));
    // Offset + scale x p: the screen layer's (0, 0) stays at the camera point, its units doubled.
    EXPECT_EQ(manager.GetLayerOffset(1), qzVec3(10.0f, 4.0f, 0.0f));
    const qzRenderObjectTiles* batch = manager.GetLayerBatch(1);
    EXPECT_FLOAT_EQ(batch->m_world.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(batch->GetX(), 10.0f);
    // With this flag the layers ignore the zoom, which is still 2 here.
    manager.m_fixedScale = 1;
    manager.Update(0.0f);
    EXPECT_EQ(manager.GetLayerRecord(1).m_scale, qzVec3(1.0f, 1.0f, 1.0f));
}

TEST_F(qzLayerManagerTest, TheCameraRebuildsOnlyPastTheThreshold) {
    Load(OneRoom());
    camera.LookAt(0.0f, 0.0f);
    manager.Update(0.0f);
    EXPECT_FLOAT_EQ(manager.GetLastRebuildX(), 0.0f) << "the first update always rebuilds";
    struct Case {
        float x, y;
        bool rebuilds;
    };
    // Thresholds 0.75 x W in x and 0.4 x H in y.
    const Case cases[] = {{kRoom * 0.75f, 0.0f, false}, {kRoom * 0.75f + 0.01f, 0.0f, true},
                          {0.0f, -kRoom * 0.4f, false}, {0.0f, kRoom * 0.4f + 0.01f, true}};
    for (const Case& c : cases) {
        // Each case first forces a rebuild at the origin, since the distance is measured from the
        // last rebuild. Without it a case would start from wherever the one before had left off.
        camera.LookAt(0.0f, 0.0f);
        manager.SetLayerDirty(0);
        manager.Update(0.0f);
        ASSERT_FLOAT_EQ(manager.GetLastRebuildX(), 0.0f);
        camera.LookAt(c.x, c.y);
        manager.Update(0.0f);
        const bool rebuilt = manager.GetLastRebuildX() == c.x && manager.GetLastRebuildY() == c.y;
        EXPECT_EQ(rebuilt, c.rebuilds) << c.x << ", " << c.y;
    }
    // A layer that moved with the camera does not rebuild; one moved on its own past the threshold does.
    camera.LookAt(0.0f, 0.0f);
    manager.SetLayerDirty(0);
    manager.Update(0.0f);
    // Layer and camera both move by 3.2, so the distance between them is unchanged.
    manager.SetLayerPosition(0, kRoom * 0.5f, 0.0f, 0.0f);
    camera.LookAt(kRoom * 0.5f, 0.0f);
    manager.Update(0.0f);
    EXPECT_FLOAT_EQ(manager.GetLastRebuildX(), 0.0f);
    // The layer is now at 12.8 and the camera at 3.2. That is 9.6 apart, past 4.8, and the rebuild
    // records the camera's x and not the layer's.
    manager.SetLayerPosition(0, kRoom * 2.0f, 0.0f, 0.0f);
    manager.Update(0.0f);
    EXPECT_FLOAT_EQ(manager.GetLastRebuildX(), kRoom * 0.5f);
}

TEST_F(qzLayerManagerTest, TileQuadsMirrorAndTrackOpacity) {
    LayerFileDesc file = OneRoom();
    // Room 0 starts at index 1 of the tile array, so index 3 is its third cell.
    file.tiles[3] = TileCode(3, 0, false, true);  // mirrored in y, third in the top row
    LayerDesc second = TileLayer("later", 1, 1, 1);
    fixture::AddRoom(file, {TileCode(3)});  // room 1: one opaque tile
    file.layers.push_back(second);
    Load(file);
    camera.LookAt(0.0f, 0.0f);
    manager.Update(0.0f);
    const qzRenderObjectTiles* first = manager.GetLayerBatch(0);
    const qzRenderObjectTiles* later = manager.GetLayerBatch(1);
    // Layers are packed one after another into the same buffer: three tiles take vertices 0 to 11,
    // and the next layer's single tile takes 12 to 15.
    EXPECT_EQ(first->m_firstVertex, 0u);
    EXPECT_EQ(first->m_vertexCount, 12u);
    EXPECT_EQ(later->m_firstVertex, 12u);
    EXPECT_EQ(later->m_vertexCount, 4u);
    EXPECT_EQ(manager.GetDynamicBuffer(0)->m_vertexCount, 16u);
    EXPECT_EQ(first->m_opaque, 1) << "every tile opaque";
    EXPECT_EQ(later->m_opaque, 1);
    const float* v = Vertices(0);
    // Quads are a thousandth larger than their tile, 0.8008 to each side instead of 0.8, so
    // neighbours overlap by 0.0016.
    const float half = kTile * 0.5f * 1.001f;
    // Tile 1 at the room's top-left centre (0, 0): UV entries 2 and 3.
    const float* uv = &file.uvs[4];
    // The vertex order is top left, top right, bottom left, bottom right. Tests that read edges
    // rely on it: float 5 is the second vertex's x and float 11 the third vertex's y.
    const float tile1[4][5] = {{-half, half, 0, uv[0], uv[1]},
                               {half, half, 0, uv[2], uv[1]},
                               {-half, -half, 0, uv[0], uv[3]},
                               {half, -half, 0, uv[2], uv[3]}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(v[i * 5 + k], tile1[i][k], 1e-5f) << "vertex " << i << " value " << k;
    }
    // The tile mirrored in x at x = 1.6: left and right swap, the first vertex keeps the first entry's u.
    EXPECT_NEAR(v[20 + 0], kTile + half, 1e-5f);
    EXPECT_NEAR(v[25 + 0], kTile - half, 1e-5f);
    EXPECT_FLOAT_EQ(v[20 + 3], file.uvs[8]);
    // The one mirrored in y at x = 3.2: top and bottom swap, the first vertex keeps the first entry's v.
    EXPECT_NEAR(v[40 + 0], 2.0f * kTile - half, 1e-5f);
    EXPECT_NEAR(v[40 + 1], -half, 1e-5f);
    EXPECT_NEAR(v[50 + 1], half, 1e-5f);
    EXPECT_FLOAT_EQ(v[40 + 4], file.uvs[13]);

    // One translucent tile clears the flag of its layer and of every layer written after it.
    manager.SetTile(0, kTile, 0.0f, TileCode(2, 0, true, false, false));
    manager.Update(0.0f);
    EXPECT_EQ(first->m_opaque, 0);
    EXPECT_EQ(later->m_opaque, 0) << "its own tiles are opaque";
}

TEST_F(qzLayerManagerTest, AClipBandLeavesOutTheRowsOutsideIt) {
    LayerFileDesc file = AtlasFile();
    file.layers = {TileLayer("water", 1, 1, 0)};
    // Tile 1 at the start of each of the room's four rows: row centres y = 0, -1.6, -3.2, -4.8.
    fixture::AddRoom(file, {TileCode(1), 0, 0, 0, TileCode(1), 0, 0, 0, TileCode(1), 0, 0, 0, TileCode(1)});
    Load(file);
    camera.LookAt(0.0f, 0.0f);
    const float half = kTile * 0.5f * 1.001f;
    struct Case {
        float minY, maxY;
        std::vector<float> rows;  // centre y of the rows built
    };
    // A bound of 0 means no limit on that side. Rows are chosen by their centre: with a top of -2
    // the row at -1.6 is left out, although its lower edge reaches -2.4.
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, -kTile, -2.0f * kTile, -3.0f * kTile}},
        {-3.5f, -1.0f, {-kTile, -2.0f * kTile}},  // above the band and below it
        {-2.0f, 0.0f, {0.0f, -kTile}},            // no top
        {0.0f, -2.0f, {-2.0f * kTile, -3.0f * kTile}},  // no bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "band " << c.minY << " to " << c.maxY);
        manager.SetLayerClip(0, c.minY, c.maxY);
        // The camera stays put between the cases, so the layer is marked dirty to make Update
        // rebuild it with the new band.
        manager.SetLayerDirty(0);
        manager.Update(0.0f);
        ASSERT_EQ(manager.GetLayerBatch(0)->m_vertexCount, 4u * c.rows.size());
        const float* v = Vertices(0);
        // Float 1 of a quad is the y of its top edge, half a tile above the row's centre.
        for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_NEAR(v[r * 20 + 1], c.rows[r] + half, 1e-5f) << r;
    }
}

TEST_F(qzLayerManagerTest, CameraShakeReachesALayerByItsParallaxOrByItsShakeFactors) {
    LayerFileDesc file = AtlasFile();
    LayerDesc screen = TileLayer("screen", 0, 0, 0), half = TileLayer("half", 0, 0, 0);
    screen.parallaxX = screen.parallaxY = 1.0f;
    half.parallaxX = half.parallaxY = 0.5f;
    for (LayerDesc* layer : {&screen, &half}) {
        layer->shakeX = 0.25f;
        layer->shakeY = 0.75f;
    }
    file.layers = {screen, half};
    Load(file);
    // A room wide enough that the camera keeps its target at the origin and its zoom of 1.
    qzBox room;
    room.Set(qzVec3(), 100.0f, 100.0f, 0.0f);
    camera.AddRoom(room, 1, false);
    camera.LookAt(0.0f, 0.0f);
    // A shake of intensity 200 draws x and y in [-10, 10]: after Seed(1), S = (-4.637940, -5.159894).
    const qzRandom generatorBefore = g_random;
    g_random.Seed(1);
    camera.AddShake(200.0f, 1.0f);
    // The shake offset is drawn in the camera's Update, which LookAt does not run.
    camera.Update(1.0f / 60.0f);
    ASSERT_NEAR(camera.GetShakeOffset().x, -4.637940f, 1e-5f);
    ASSERT_NEAR(camera.GetShakeOffset().y, -5.159894f, 1e-5f);
    // Damped (the default): the camera point moves by S x (1 - parallax x) x 0.0005, and the offset of a
    // layer of parallax p is p times the camera point. A layer carried with the camera does not shake.
    manager.Update(0.0f);
    EXPECT_FLOAT_EQ(manager.GetLayerOffset(0).x, 0.0f);
    EXPECT_FLOAT_EQ(manager.GetLayerOffset(0).y, 0.0f);
    // -4.637940 x (1 - 0.5) x 0.0005 = -0.00115949 for the camera point, and half of that for this
    // layer. At parallax 1 the factor 1 - 1 removes the shake altogether.
    EXPECT_NEAR(manager.GetLayerOffset(1).x, -0.00057974f, 1e-8f);
    EXPECT_NEAR(manager.GetLayerOffset(1).y, -0.00064499f, 1e-8f);
    // Undamped: the camera point moves by S x (0.25, 0.75).
    manager.m_shakeDamping = 0;
    manager.Update(0.0f);
    // -4.637940 x 0.25 = -1.159485 at parallax 1. The other layer has the same shake factors and
    // gets half of it.
    EXPECT_NEAR(manager.GetLayerOffset(0).x, -1.159485f, 1e-5f);
    EXPECT_NEAR(manager.GetLayerOffset(0).y, -3.869921f, 1e-5f);
    EXPECT_NEAR(manager.GetLayerOffset(1).x, -0.579742f, 1e-5f);
    EXPECT_NEAR(manager.GetLayerOffset(1).y, -1.934960f, 1e-5f);
    g_random = generatorBefore;
}

TEST_F(qzLayerManagerTest, TilesAreReadAndSetByWorldPoint) {
    Load(OneRoom());
    camera.LookAt(0.0f, 0.0f);
    manager.Update(0.0f);
    uint16_t code = 0;
    const qzTexture* texture = nullptr;
    // Tiles are centred on multiples of 1.6, so the second column runs from 0.8 to 2.4 and holds x
    // = 1.7.
    const qzLayerUV* uv = manager.GetTile(0, 1.7f, 0.1f, &code, &texture);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(code, TileCode(2, 0, true));
    EXPECT_EQ(texture, manager.GetTexture(0));
    // SetTile returns the code that was there before, which lets a caller put it back. Writing 0
    // empties the cell.
    EXPECT_EQ(manager.SetTile(0, 0.0f, 0.0f, TileCode(3)), TileCode(1));
    EXPECT_EQ(manager.SetTile(0, 0.0f, 0.0f, 0), TileCode(3));
    EXPECT_EQ(manager.GetTile(0, 0.0f, 0.0f, &code, nullptr), nullptr) << "an empty tile has no UV entry";
    EXPECT_EQ(code, 0);
    manager.Update(0.0f);
    EXPECT_EQ(manager.GetLayerBatch(0)->m_vertexCount, 4u) << "the change is rebuilt";

    // Outside every room: nothing read, nothing written, but the next update still rebuilds.
    for (float x : {-50.0f, 100.0f, 1e30f, -INFINITY}) {
        // The marker shows that a point outside the rooms leaves the output alone, whereas an
        // empty cell inside a room writes 0.
        code = 77;
        EXPECT_EQ(manager.GetTile(0, x, 0.0f, &code, nullptr), nullptr) << x;
        EXPECT_EQ(code, 77);
        EXPECT_EQ(manager.SetTile(0, x, 0.0f, TileCode(1)), 0) << x;
        EXPECT_EQ(manager.SetTile(0, 0.0f, x, TileCode(1)), 0) << x;
    }
    EXPECT_EQ(manager.m_rebuildRequested, 1);
    manager.Update(0.0f);
    EXPECT_EQ(manager.m_rebuildRequested, 0);
}

TEST_F(qzLayerManagerTest, PartialRebuildKeepsTheEarlierLayers) {
    LayerFileDesc file = OneRoom();
    // Both layers use room 0, so each starts with the same two tiles, eight vertices.
    file.layers.push_back(TileLayer("water", 1, 1, 0));
    Load(file);
    camera.LookAt(0.0f, 0.0f);
    manager.Update(0.0f);
    EXPECT_EQ(manager.MoveLayerOrder(1, 1), 1) << "already there: nothing changes";
    // MoveLayerOrder returns the place the layer had before. This call moves layer 0 behind layer
    // 1, the repeat finds it already at 1, and the last move puts layer 1 back.
    EXPECT_EQ(manager.MoveLayerOrder(0, 1), 0);
    EXPECT_EQ(manager.MoveLayerOrder(0, 1), 1);
    manager.MoveLayerOrder(1, 1);
    manager.SetTile(1, 0.0f, 0.0f, 0);
    // The emptied cell belongs to both layers, but only the vertices from layer 1 on are written
    // again. Layer 0 therefore keeps its old eight, and layer 1 follows at 8 with the one tile
    // left.
    manager.RebuildDynamicVerticesFrom(1);
    EXPECT_EQ(manager.GetLayerBatch(0)->m_firstVertex, 0u);
    EXPECT_EQ(manager.GetLayerBatch(0)->m_vertexCount, 8u);
    EXPECT_EQ(manager.GetLayerBatch(1)->m_firstVertex, 8u);
    EXPECT_EQ(manager.GetLayerBatch(1)->m_vertexCount, 4u);
}

TEST_F(qzLayerManagerTest, LookupsAndBatchOwnership) {
    LayerFileDesc file = OneRoom();
    LayerDesc bare = TileLayer("bare", 0, 0, 0);
    bare.hasTiles = 0;
    bare.batches.clear();
    // The layer in the middle has no batch, so batch numbers fall behind layer numbers from there
    // on. Layer 2 must still find its own batch, and its setters must not reach that of layer 0.
    file.layers = {TileLayer("twin", 0, 0, 0), bare, TileLayer("twin", 0, 0, 0)};
    file.rooms.clear();
    file.tiles.clear();
    Load(file);
    EXPECT_EQ(manager.GetLayerCount(), 3);
    EXPECT_EQ(manager.FindLayer("twin"), 0) << "the lower index of a shared name";
    EXPECT_EQ(manager.FindLayer("nothing"), -1);
    EXPECT_EQ(manager.GetRoomCount(), 1u) << "no rooms in the file: one empty room";
    EXPECT_TRUE(manager.HasBatches(0));
    EXPECT_FALSE(manager.HasBatches(1)) << "a layer without batches reports none, not the next layer's";
    EXPECT_TRUE(manager.HasBatches(2));
    manager.SetLayerTint(2, 0x80ffffffu);
    EXPECT_EQ(manager.GetLayerBatch(2)->m_tint, 0x80ffffffu);
    EXPECT_EQ(manager.GetLayerBatch(0)->m_tint, 0xffffffffu) << "setters touch only the layer's own batches";
    manager.SetLayerScrollY(2, 0.25f);
    EXPECT_EQ(manager.GetLayerScroll(2), qzVec3(0.0f, 0.25f, 0.0f));
    EXPECT_EQ(manager.GetLayerTexture(2), manager.GetTexture(0));
}

TEST_F(qzLayerManagerTest, AnimatedTilesPickTheirFrameFromThePaletteCycle) {
    qzTexture palette, frames[8];
    std::vector<uint8_t> pixels(16 * 4, 0xff);
    palette.Create(qzTexture::kFormat_RGBA, pixels.data(), 16, 1);
    palette.m_paletteEntryCount = 16.0f;
    qzRenderObjectTiles object;
    qzTexture own;
    object.m_texture = &own;
    EXPECT_EQ(object.GetAnimFrame(), &own) << "without frame textures: the texture";
    object.m_frameTextures = frames;
    object.m_paletteTexture = &palette;
    object.m_paletteStart = 8.0f;
    struct Case {
        float cycle;
        int32_t frameIndex;
        int expected;
    };
    // The cycle wraps at 0.5, here 8 / 16, and the eight frames share that span. 0.3 / 0.5 x 8 =
    // 4.8 gives frame 4; -0.3 wraps to 0.2 and gives 3.2, frame 3; 0.55 wraps to 0.05 and gives
    // 0.8, frame 0. In the last case the set frame index 6 wins over the cycle.
    const Case cases[] = {{0.3f, -1, 4}, {-0.3f, -1, 3}, {0.0f, -1, 0}, {0.55f, -1, 0}, {0.3f, 6, 6}};
    for (const Case& c : cases) {
        object.m_paletteCyclePosition = c.cycle;
        object.m_frameIndex = c.frameIndex;
        EXPECT_EQ(object.GetAnimFrame(), &frames[c.expected]) << c.cycle << " frame " << c.frameIndex;
    }
    // Unlike std::fmod, which would return -0.25, the result is not negative, as a cycle running
    // backwards needs for its frame index.
    EXPECT_FLOAT_EQ(qzFmod(-0.25f, 0.5f), 0.25f);
}

TEST_F(qzLayerManagerTest, UpdateAdvancesThePaletteCycle) {
    LayerFileDesc file = OneRoom();
    file.layers[0].paletteCycleSpeed = 2.0f;
    file.layers[0].paletteStart = 3.0f;
    file.layers[0].drawScale = 0.5f;
    Load(file);
    camera.LookAt(0.0f, 0.0f);
    manager.Update(0.25f);
    manager.Update(0.25f);
    const qzRenderObjectTiles* batch = manager.GetLayerBatch(0);
    // Two updates of 0.25 at speed 2 add up to 1.0. The stored position is not wrapped; that
    // happens when a frame is picked from it.
    EXPECT_FLOAT_EQ(batch->m_paletteCyclePosition, 1.0f);
    EXPECT_FLOAT_EQ(batch->m_paletteStart, 3.0f);
    EXPECT_FLOAT_EQ(batch->m_scale, 0.5f);

    // The animation rate set later drives the cycle from the next update on; 0 holds the tiles still.
    EXPECT_FLOAT_EQ(manager.GetLayerAnimRate(0), 2.0f);
    manager.SetLayerAnimRate(0, -1.0f);
    // The cycle goes on from where it stood: 1.0 - 1 x 0.25 = 0.75.
    manager.Update(0.25f);
    EXPECT_FLOAT_EQ(batch->m_paletteCyclePosition, 0.75f);
    manager.SetLayerAnimRate(0, 0.0f);
    manager.Update(0.25f);
    EXPECT_FLOAT_EQ(batch->m_paletteCyclePosition, 0.75f);
}

TEST_F(qzLayerManagerTest, DamagedFilesAreRefusedWithTheirReason) {
    using namespace fixture::layer;
    // A damage function may change the description, the written bytes or both. It is called twice,
    // before and after writing: changes to the description count in the first call and changes to
    // the bytes in the second.
    struct Case {
        const char* what;
        void (*damage)(LayerFileDesc& file, fixture::Bytes& bytes);
        const char* reason;
    };
    // The expected reason also fixes the order of the checks. Setting the second byte of the layer
    // count to 2 turns 1 layer into 513, which is refused for the manager's limit and not for
    // headers outside the file.
    const Case cases[] = {
        {"truncated", [](LayerFileDesc&, fixture::Bytes& b) { b.resize(100); }, "shorter than its header"},
        {"layer count", [](LayerFileDesc&, fixture::Bytes& b) { b[kLayerCount] = 200; }, "layer headers outside the file"},
        {"too many layers", [](LayerFileDesc&, fixture::Bytes& b) { b[kLayerCount + 1] = 2; },
         "more layers than the manager holds"},
        {"UV pair's second entry",
         [](LayerFileDesc& f, fixture::Bytes&) {
             // Four tiles have eight UV entries of two floats each. Without the last one, entries
             // 0 to 6 remain, while tile 3 needs 6 and 7.
             f.uvs.resize(f.uvs.size() - 2);  // the last tile's first entry is the table's last
             f.tiles[2] = TileCode(3);
         },
         "tile past the UV entries"},
        {"second batch", [](LayerFileDesc& f, fixture::Bytes&) { f.tiles[1] = TileCode(0, 1); },
         "tile of a batch the layer does not have"},
        {"rooms", [](LayerFileDesc& f, fixture::Bytes&) { f.layers[0].roomsAcross = 2; },
         "layer rooms past the room table"},
        {"room start", [](LayerFileDesc& f, fixture::Bytes&) { f.rooms[0] = 10; }, "room tiles past the tile array"},
        {"three batches", [](LayerFileDesc& f, fixture::Bytes&) { f.layers[0].batches.resize(3); },
         "layer with more than two batches"},
        {"palette", [](LayerFileDesc& f, fixture::Bytes&) { f.images[0].paletteImage = 4; },
         "palette image index past the images"},
        {"image data", [](LayerFileDesc& f, fixture::Bytes&) { f.images[0].pixels.resize(8); },
         "image data outside the file"},
        {"compressed image claiming 4 GiB",
         [](LayerFileDesc& f, fixture::Bytes& b) {
             f.images[0].compressed = true;
             // The four bytes at offset 8 are the unpacked size the block claims. The claim must
             // be held against the image's own size before memory is set aside for it. In the
             // first call there is no block yet, hence the test for null.
             if (uint8_t* block = CompressedBlock(b)) memset(block + 8, 0xff, 4);
         },
         "compressed image not of its size"},
        {"compressed image claiming less",
         [](LayerFileDesc& f, fixture::Bytes& b) {
             f.images[0].compressed = true;
             if (uint8_t* block = CompressedBlock(b)) block[8] = 4;
         },
         "compressed image not of its size"},
    };
    for (const Case& c : cases) {
        LayerFileDesc file = OneRoom();
        // As long as a header, so that the cases which write to the layer count stay within it.
        fixture::Bytes unused(kHeaderSize);  // the first call changes the description only
        c.damage(file, unused);
        fixture::Bytes bytes = fixture::WriteLayerFile(file);
        c.damage(file, bytes);
        // The index of the case, taken from its address, gives each damaged file its own name.
        const std::string name = std::string("damaged_") + std::to_string(&c - cases) + ".ltb";
        m_folder->Write(name, bytes);
        const char* reason = nullptr;
        // The check is called directly first and then through Setup, which must refuse the file
        // for the same reason and write that reason to the log.
        EXPECT_FALSE(qzLayerDataCheck(bytes.data(), uint32_t(bytes.size()), &reason)) << c.what;
        EXPECT_STREQ(reason, c.reason) << c.what;
        qzLayerManager layers;
        StartLogCapture();
        EXPECT_FALSE(layers.Setup(name.c_str())) << c.what;
        EXPECT_NE(StopLogCapture().find(c.reason), std::string::npos) << c.what;
        EXPECT_EQ(layers.GetLayerCount(), 0) << c.what;
        // After a refused file the manager has no layers, and an update with a camera must still
        // get through.
        layers.SetCamera(&camera);
        layers.Update(0.0f);
    }
}

TEST_F(qzLayerManagerTest, AnImageThatDoesNotDecompressRefusesTheFile) {
    LayerFileDesc file = OneRoom();
    file.images[0].compressed = true;
    fixture::Bytes bytes = fixture::WriteLayerFile(file);
    uint8_t* block = CompressedBlock(bytes);
    ASSERT_NE(block, nullptr);
    block[15] = 0xff;  // the first literal run, longer than the image
    // Passing here proves that the refusal below comes from unpacking during Setup. The reason
    // argument may be null.
    ASSERT_TRUE(qzLayerDataCheck(bytes.data(), uint32_t(bytes.size()), nullptr)) << "the check reads only the header";
    m_folder->Write("undecompressable.ltb", bytes);
    qzLayerManager layers;
    StartLogCapture();
    EXPECT_FALSE(layers.Setup("undecompressable.ltb"));
    EXPECT_NE(StopLogCapture().find("image 0 does not decompress"), std::string::npos);
    EXPECT_EQ(layers.GetLayerCount(), 0);
    layers.SetCamera(&camera);
    layers.Update(0.0f);
}

TEST(qzLayerDataCheck, FuzzSeedsAreAcceptedFiles) {
    const std::vector<fixture::Bytes> seeds = fixture::FuzzSeeds("LayerFile");
    // Without this an empty seed list would pass, as the loop would check nothing.
    ASSERT_FALSE(seeds.empty());
    for (const fixture::Bytes& seed : seeds) {
        const char* reason = nullptr;
        EXPECT_TRUE(qzLayerDataCheck(seed.data(), uint32_t(seed.size()), &reason)) << (reason ? reason : "");
    }
}

TEST_F(qzLayerManagerTest, TilesAreDrawnOnlyWhileVisibleAndInMode) {
    // One room of 16-unit tiles, all green, centred on the origin where the default game camera looks.
    LayerFileDesc file = AtlasFile();
    file.tileSizePixels = 160;
    LayerDesc layer = TileLayer("ground", 1, 1, 0);
    // The origin is the centre of the first tile. Tiles of 16 units then have their centres at
    // -24, -8, 8 and 24, and the room covers -32 to 32 in both directions.
    layer.originX = -24.0f;
    layer.originY = 24.0f;
    file.layers = {layer};
    fixture::AddRoom(file, std::vector<uint16_t>(16, TileCode(1)));
    Load(file);
    camera.LookAt(0.0f, 0.0f);
    manager.Update(0.0f);
    ASSERT_EQ(manager.GetLayerBatch(0)->m_vertexCount, 16u) << "a quad for each row of one solid tile";
    // Draws a whole frame on each call, so a change made just before it shows in the pixel read
    // from the middle of the view.
    auto centre = [this]() {
        const Viewport view = DrawFrame();
        return ReadPixels(view.width / 2, view.height / 2, 1, 1);
    };
    std::vector<uint8_t> pixel = centre();
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255) << "the green tile";
    EXPECT_EQ(pixel[2], 0);
    manager.SetLayerVisible(0, false);
    EXPECT_NE(centre()[1], 255) << "a hidden layer draws nothing";
    manager.SetLayerVisible(0, true);
    // The flag comes first and the layer second, the other way round than in SetLayerVisible.
    manager.SetLayerMode(0, 0);
    EXPECT_NE(centre()[1], 255) << "a layer out of its mode draws nothing";
    manager.SetLayerMode(1, 0);
    EXPECT_EQ(centre()[1], 255) << "back in its mode";
}

TEST_F(qzLayerManagerTest, ARowOfOneSolidTileDrawsAsOneQuadOverTheSamePixels) {
    const float half = kTile * 0.5f * 1.001f;
    struct Case {
        const char* what;
        std::vector<uint16_t> row;  // the room's top row
        bool dotted;              // one texel of each tile another colour
        // The edges are the x of a quad's first and second vertex. For a mirrored tile the first
        // is therefore the larger one.
        std::vector<std::pair<float, float>> quads;  // each quad's left and right edge
    };
    const uint16_t mirrored = TileCode(1, 0, true);
    const Case cases[] = {
        {"a run, then another tile", {TileCode(1), TileCode(1), TileCode(1), TileCode(2)}, false,
         {{-half, 2 * kTile + half}, {3 * kTile - half, 3 * kTile + half}}},
        {"a mirrored tile breaks the run", {TileCode(1), mirrored, TileCode(1), TileCode(1)}, false,
         {{-half, half}, {kTile + half, kTile - half}, {2 * kTile - half, 3 * kTile + half}}},
        {"a gap breaks the run", {TileCode(1), 0, TileCode(1), TileCode(1)}, false,
         {{-half, half}, {2 * kTile - half, 3 * kTile + half}}},
        {"tiles of more than one texel value", {TileCode(1), TileCode(1), TileCode(1), TileCode(1)}, true,
         {{-half, half}, {kTile - half, kTile + half}, {2 * kTile - half, 2 * kTile + half}, {3 * kTile - half, 3 * kTile + half}}},
    };
    for (const Case& c : cases) {
        LayerFileDesc file = AtlasFile();
        if (c.dotted) {
            fixture::LayerImageDesc& image = file.images[0];
            // Flips the red byte of one texel in each 16-texel column of the atlas, so no tile is
            // of a single colour. Stretching one such tile over a run would change the picture, so
            // each keeps its own quad.
            for (uint32_t x = 5; x < image.width; x += 16) image.pixels[(size_t(7) * image.width + x) * 4] ^= 0xff;
        }
        file.layers = {TileLayer("ground", 1, 1, 0)};
        fixture::AddRoom(file, c.row);
        Load(file);
        camera.LookAt(0.0f, 0.0f);
        manager.Update(0.0f);
        const qzRenderObjectTiles* batch = manager.GetLayerBatch(0);
        ASSERT_EQ(batch->m_vertexCount, 4 * c.quads.size()) << c.what;
        const float* v = Vertices(0);
        for (size_t q = 0; q < c.quads.size(); ++q) {
            EXPECT_NEAR(v[q * 20 + 0], c.quads[q].first, 1e-5f) << c.what << ", quad " << q;
            EXPECT_NEAR(v[q * 20 + 5], c.quads[q].second, 1e-5f) << c.what << ", quad " << q;
            // A joined quad grows only in x. Three tiles in a run reach from -0.8008 to 3.2 +
            // 0.8008 = 4.0008 and stay one row high.
            EXPECT_NEAR(v[q * 20 + 1] - v[q * 20 + 11], 2 * half, 1e-5f) << c.what << ", quad " << q << ": one row high";
        }
        // The same manager loads the next case, so it is emptied first.
        manager.Release();
    }
}

TEST_F(qzLayerManagerTest, OpaqueTilesDrawFirstWithDepthAndHideTheTilesBehindThemOverTheSamePixels) {
    // Two layers over the view's centre, columns of 16-unit tiles: at the left a see-through blue tile behind an
    // opaque red one, at the right a see-through blue tile in front of an opaque green one.
    constexpr uint16_t kRed = 1, kGreen = 2, kBlue = 3;
    LayerFileDesc file;
    // Tile 0 is only a filler, so that the tiles in use start at 1. Blue has an alpha of 0x80,
    // which makes it the see-through one.
    file.images.push_back(fixture::TileAtlas({0xffffffffu, 0xff0000ffu, 0xff00ff00u, 0x80ff0000u}, 16, &file.uvs));
    file.tileSizePixels = 160;
    LayerDesc back = TileLayer("hills", 1, 1, 0), front = TileLayer("ground", 1, 1, 1);
    // A larger z lies farther from the camera, so "hills" is behind "ground".
    back.z = 5.0f;
    front.z = 1.0f;
    for (LayerDesc* layer : {&back, &front}) {
        layer->originX = -24.0f;
        layer->originY = 24.0f;
    }
    file.layers = {back, front};
    // Fills the two left columns of all four rows with one tile and the two right columns with the
    // other, so each half of the view shows one pairing.
    auto room = [](uint16_t left, uint16_t right) {
        std::vector<uint16_t> tiles;
        for (int row = 0; row < 4; ++row) tiles.insert(tiles.end(), {TileCode(left), TileCode(left), TileCode(right), TileCode(right)});
        return tiles;
    };
    fixture::AddRoom(file, room(kBlue, kGreen));
    fixture::AddRoom(file, room(kRed, kBlue));
    Load(file);
    camera.LookAt(0.0f, 0.0f);
    manager.Update(0.0f);
    struct Frame {
        std::vector<uint8_t> left, right;
        uint32_t worldVerts, seeThroughVerts;
    };
    auto draw = [this]() {
        const Viewport view = DrawFrame();
        // The pixels lie in the middle of the left and right halves. The counters are read after
        // the frame and tell how many vertices each of the two passes drew.
        Frame frame{ReadPixels(view.width / 4, view.height / 2, 1, 1), ReadPixels(view.width * 3 / 4, view.height / 2, 1, 1),
                    m_device->GetPassCounters(qzRenderPass::kPass_World).vertices,
                    m_device->GetPassCounters(qzRenderPass::kPass_WorldSeeThrough).vertices};
        return frame;
    };
    const Frame ahead = draw();
    EXPECT_EQ(ahead.left, (std::vector<uint8_t>{255, 0, 0, 255})) << "the blue tile behind the red one is hidden";
    EXPECT_GT(ahead.right[1], 0) << "blue over green, green showing through";
    EXPECT_GT(ahead.right[2], 0);
    EXPECT_GT(ahead.worldVerts, 0u) << "the opaque tiles go to the depth-writing pass";

    // With the depth-writing pass off, nothing draws the opaque tiles ahead: the batch draws them itself.
    qzRenderPass* world = qzRenderPass::Get(qzRenderPass::kPass_World);
    world->m_enabled = 0;
    const Frame alone = draw();
    // Passes are shared by everything that draws, so the pass is switched on again before the next
    // frame.
    world->m_enabled = 1;
    // An equal sum shows that the opaque tiles moved to the other pass as a whole: fewer vertices
    // would mean lost tiles, more would mean tiles drawn twice.
    EXPECT_EQ(alone.seeThroughVerts, ahead.seeThroughVerts + ahead.worldVerts) << "each tile drawn once";
    EXPECT_EQ(alone.left, ahead.left);

    // An object of the later pass behind the layers is drawn over them: their tiles keep the old order.
    qzRenderObjectTiles behind;
    behind.SetTranslation(0.0f, 0.0f, 100.0f);
    // The object is drawn later but lies farther away, at z = 100. Had the tiles written their
    // depth, it would fail the depth test where it should cover them.
    qzRenderPass::AddRenderObject(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2), &behind);
    const Frame inOrder = draw();
    EXPECT_EQ(inOrder.worldVerts, 0u);
    EXPECT_EQ(inOrder.seeThroughVerts, ahead.seeThroughVerts + ahead.worldVerts) << "each tile drawn once";
    EXPECT_EQ(inOrder.left, ahead.left);
    EXPECT_EQ(inOrder.right, ahead.right);
}

TEST_F(qzLayerManagerTest, ABlendedBatchsOpaquePartLeavesTheLaterObjectsDepthBiases) {
    // Every object made steps the depth-bias cycle; the opaque part of a batch must not, or each sprite made after
    // a stage's layers would sort differently against its neighbours.
    auto step = [](const qzRenderObject& object) {
        // The bias range is divided evenly among the steps of the cycle, so dividing by one step
        // and rounding gives back an object's step number.
        constexpr float kStep = qzRenderObject::kDepthBiasRange / float(qzRenderObject::kDepthBiasCycle);
        return int(std::lround(object.m_depthBias / kStep));
    };
    const qzRenderObjectTiles before;
    Load(OneRoom());  // one blended batch
    // Without an opaque part the count below would prove nothing about it.
    ASSERT_NE(manager.GetLayerBatch(0)->m_opaquePart, nullptr);
    const qzRenderObjectTiles after;
    // The cycle length is added before the remainder in case the steps wrap between the two
    // objects. In a cycle of n, going from step n - 1 to step 1 gives 1 - (n - 1) + n = 2.
    EXPECT_EQ((step(after) - step(before) + int(qzRenderObject::kDepthBiasCycle)) % int(qzRenderObject::kDepthBiasCycle), 2)
        << "the batch and the object after it";
}
