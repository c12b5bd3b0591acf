/*
 * Checks textures, vertex buffers and index buffers on a live GL context, through their CPU copies
 * and by reading pixels back. The drawing tests create a device, make a texture, set up a
 * QuadDrawer, select a shader, bind the texture with its filter, then draw and compare single
 * pixels. The palette tests check how creating a texture with a palette turns colours into
 * one-byte indices. Tests of fatal checks create their device inside the death statement, so it
 * lives in the child process alone.
 */
#include "qzTexture.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <fstream>
#include <lodepng.h>
#include <vector>

#include "qzIndexBuffer.h"
#include "qzMatrix4.h"
#include "qzRenderDevice.h"
#include "qzRenderTarget.h"
#include "qzShader.h"
#include "qzVertexBuffer.h"
#include "support/qzRenderTestEnv.h"

namespace qz_texture_test {

namespace {
using qzTextureTest = qzRenderTestEnv;

// 0xAABBGGRR
constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kGreen = 0xff00ff00;
constexpr uint32_t kBlue = 0xffff0000;
constexpr uint32_t kWhite = 0xffffffff;

// Red is 3i, green 2i and blue i, so entry 77 is (231, 154, 77). Past 85 red carries into green,
// yet the 256 values stay distinct, and alpha stays 255 even for entry 255, whose product runs
// into the alpha byte.
uint32_t Opaque(uint32_t i) { return 0xff000000u | (i * 0x010203u); }

// A palette texture of width entries, entry i = Opaque(i).
void MakePalette(qzTexture& palette, uint32_t width) {
    std::vector<uint32_t> entries(width);
    for (uint32_t i = 0; i < width; ++i) entries[i] = Opaque(i);
    palette.Create(qzTexture::kFormat_RGBA, entries.data(), width, 1);
}

// Five floats in the order of kVertexLayout_PosTex. The array is copied byte for byte into the
// vertex buffer, so a field added or moved here breaks the draw.
struct QuadVertex {
    float x, y, z, u, v;
};

// Draws the texture over the whole of render target 0 through a program and reads the target back.
class QuadDrawer {
public:
    explicit QuadDrawer(qzRenderDevice* device, int size) : m_device(device) {
        qzRenderTarget::Release(0);  // the device's low-resolution target gives way
        qzRenderTarget::Setup(0, size, size);
        device->SetCurrentTarget(0);
        device->BindRenderTarget(0);
        device->SetViewport(0, 0, 1, 1);
        device->Clear(0, true, true, 1.0f);
        // Top-left, top-right, bottom-left, bottom-right; v = 1 at the top.
        const QuadVertex quad[4] = {{-1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}};
        m_vertices.Create(GL_STATIC_DRAW, 4, kVertexLayout_PosTex);
        memcpy(m_vertices.GetBuffer(), quad, sizeof(quad));
        m_vertices.Upload();
    }
    ~QuadDrawer() { qzRenderTarget::Release(0); }

    void Draw(qzShader* shader) {
        // The program must be current before the matrix is set, since GL writes uniforms to the
        // program in use. Under the identity matrix the corners at -1 and 1 are already the
        // target's corners.
        shader->Use();
        qzMatrix4 identity;
        identity.SetIdentity();
        m_device->SetMatrixWVP(identity);
        m_device->BindVertexBuffer(&m_vertices);
        m_device->BindIndexBuffer(m_device->GetQuadIndexBuffer());
        m_device->DrawIndexed(0, 6);
    }

    // Colour word (0xAABBGGRR) at a pixel, y counted from the bottom.
    uint32_t At(int x, int y) const {
        std::vector<uint8_t> pixel = qzRenderTestEnv::ReadPixels(x, y, 1, 1);
        // The bytes arrive as R, G, B, A; red goes into the low byte to match the colour
        // constants.
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
    }

private:
    qzRenderDevice* m_device;
    qzVertexBuffer m_vertices;
};
}  // namespace

TEST_F(qzTextureTest, TexturedQuadReadsBackTexelsInTheirCorners) {
    qzRenderDevice* device = CreateDevice();
    device->Render(0.0f);
    const uint32_t pixels[4] = {kRed, kGreen, kBlue, kWhite};  // row 0 first: v = 0, the bottom
    qzTexture texture;
    texture.Create(qzTexture::kFormat_RGBA, pixels, 2, 2);

    QuadDrawer drawer(device, 16);
    // The filter is a property of the bound texture, so binding comes first. With nearest
    // filtering each texel covers 8 by 8 of the 16 by 16 pixels, and the positions read, 3 and 12,
    // lie well inside those blocks.
    device->BindTexture(0, &texture);
    device->SetTextureFilter(0, GL_NEAREST);
    drawer.Draw(qzShader::SelectAnim2d(false, false, false, true, false));
    EXPECT_EQ(drawer.At(3, 3), kRed) << "bottom left";
    EXPECT_EQ(drawer.At(12, 3), kGreen) << "bottom right";
    EXPECT_EQ(drawer.At(3, 12), kBlue) << "top left";
    EXPECT_EQ(drawer.At(12, 12), kWhite) << "top right";
}

TEST_F(qzTextureTest, TintAndAddColourApplyInOrder) {
    qzRenderDevice* device = CreateDevice();
    device->Render(0.0f);
    const uint32_t grey = 0xff808080;
    qzTexture texture;
    texture.Create(qzTexture::kFormat_RGBA, &grey, 1, 1);

    QuadDrawer drawer(device, 4);
    qzShader* shader = qzShader::SelectAnim2d(true, false, false, true, true);
    shader->Use();
    device->BindTexture(0, &texture);
    device->SetTextureFilter(0, GL_NEAREST);
    // Grey 0x80 times the tint leaves red 0x80 and blue 0, and the addition then brings blue to
    // 0x20. In the other order blue would be (0x80 + 0x20) * 0 = 0.
    device->SetUniformColour(0xff0000ff, "g_tint");      // keeps red only
    device->SetUniformColour(0x00200000, "g_addColor");  // then adds some blue
    drawer.Draw(shader);
    uint32_t colour = drawer.At(1, 1);
    EXPECT_NEAR(int(colour & 0xff), 0x80, 1);
    EXPECT_EQ((colour >> 8) & 0xff, 0u);
    EXPECT_NEAR(int((colour >> 16) & 0xff), 0x20, 1);
}

// One pixel to look up and the index byte it must become. With 16 entries, entry n gives n * 16 +
// 15, so 3 gives 63, and a missing colour falls to entry 0 and gives 15. With 256 entries the byte
// is the entry number itself.
struct PaletteCase {
    const char* name;
    uint32_t paletteWidth;
    float entryCount;
    uint32_t colour;
    uint8_t expected;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside PaletteCase;
// failures then show the name instead of raw bytes.
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class qzPaletteTest : public qzRenderTestEnv, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(qzPaletteTest, ExpansionGivesIndexBytes) {
    const PaletteCase& c = GetParam();
    CreateDevice(false);
    qzTexture palette;
    MakePalette(palette, c.paletteWidth);
    // A count of 0 leaves the whole width searchable, 4 hides entry 5, and with 64 on a palette 16
    // wide entry 15 is still found.
    palette.m_paletteEntryCount = c.entryCount;
    qzTexture indexed;
    indexed.Create(qzTexture::kFormat_RGBA, &c.colour, 1, 1, &palette);
    EXPECT_EQ(indexed.GetFormat(), uint32_t(qzTexture::kFormat_Luminance)) << c.name;
    EXPECT_EQ(indexed.GetPixels()[0], c.expected) << c.name;
}

// Test names may hold only letters, digits and underscores, so the cases are numbered and their
// readable names appear in the messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, qzPaletteTest,
    ::testing::Values(PaletteCase{"entry 3 of 16", 16, 0, Opaque(3), 63},
                      PaletteCase{"transparent pixel", 16, 0, Opaque(3) & 0x00ffffff, 0},
                      PaletteCase{"missing colour, 16 wide", 16, 0, 0xff123456, 15},
                      PaletteCase{"missing colour, 256 wide", 256, 0, 0xff123456, 0},
                      PaletteCase{"entry 200 of 256", 256, 0, Opaque(200), 200},
                      PaletteCase{"entry beyond the entry count", 16, 4, Opaque(5), 15},
                      PaletteCase{"entry count beyond the width", 16, 64, Opaque(15), 255}),
    [](const ::testing::TestParamInfo<PaletteCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(qzTextureTest, ExpansionHonoursSourceStride) {
    CreateDevice(false);
    qzTexture palette;
    MakePalette(palette, 16);
    // Two rows of two pixels, each row padded to three pixels.
    const uint32_t source[6] = {Opaque(1), Opaque(2), kRed, Opaque(3), Opaque(4), kRed};
    qzTexture indexed;
    // The stride is in bytes, three pixels of 4. Read as packed rows, the third pixel would be the
    // red padding, which the palette lacks, and the result would be 31, 47, 15, 63.
    indexed.Create(qzTexture::kFormat_RGBA, source, 2, 2, &palette, 12);
    const uint8_t expected[4] = {31, 47, 63, 79};
    EXPECT_EQ(memcmp(indexed.GetPixels(), expected, 4), 0);
    EXPECT_TRUE(indexed.GetStoreTexture());
}

TEST_F(qzTextureTest, PaletteWithoutStoredPixelsIsFatal) {
    EXPECT_DEATH(
        {
            CreateDevice(false);
            qzTexture palette(16, 1);
            qzTexture indexed;
            const uint32_t pixel = kRed;
            indexed.Create(qzTexture::kFormat_RGBA, &pixel, 1, 1, &palette);
        },
        "GetStoreTexture");
}

TEST_F(qzTextureTest, PaletteDrawLooksUpTheEntryColour) {
    qzRenderDevice* device = CreateDevice();
    device->Render(0.0f);
    qzTexture palette;
    MakePalette(palette, 256);
    // In a palette of 256 entries the stored index is 77 itself. Nearest filtering on the palette
    // keeps neighbouring entries out of the colour.
    const uint32_t source = Opaque(77);
    qzTexture indexed;
    indexed.Create(qzTexture::kFormat_RGBA, &source, 1, 1, &palette);

    QuadDrawer drawer(device, 4);
    qzShader* shader = qzShader::SelectAnim2d(false, true, true, false, false);
    shader->Use();
    device->BindTexture(0, &indexed);
    device->SetTextureFilter(0, GL_NEAREST);
    device->BindTexture(1, &palette);
    device->SetTextureFilter(1, GL_NEAREST);
    // No cycling band: every index is below the band start and reads its entry directly.
    glUniform4f(qzShader::GetUniformLocation("g_paletteData"), 0.0f, 0.0f, 1.0f, 0.0f);
    drawer.Draw(shader);
    device->ClearPaletteTexture();
    EXPECT_EQ(drawer.At(1, 1), Opaque(77));
}

TEST_F(qzTextureTest, FindPaletteEntryAnswersFirstMatchOrZero) {
    CreateDevice(false);
    qzTexture palette;
    const uint32_t entries[4] = {kRed, kGreen, kGreen, kBlue};
    palette.Create(qzTexture::kFormat_RGBA, entries, 4, 1);
    EXPECT_EQ(palette.FindPaletteEntry(kGreen), 1u);
    EXPECT_EQ(palette.FindPaletteEntry(kBlue), 3u);
    // A match at entry 0 gives the same answer, so the result alone cannot tell red from a missing
    // colour.
    EXPECT_EQ(palette.FindPaletteEntry(kWhite), 0u);
}

TEST_F(qzTextureTest, TexturesNeverShareAnId) {
    CreateDevice(false);
    qzTexture a;
    qzTexture b(4, 4);
    EXPECT_NE(a.GetId(), 0u);
    EXPECT_NE(b.GetId(), 0u);
    EXPECT_NE(a.GetId(), b.GetId());
    EXPECT_FALSE(b.GetStoreTexture()) << "a texture made without pixels keeps no copy";
    EXPECT_EQ(b.GetPixels(), nullptr);
}

TEST_F(qzTextureTest, LoadPngDecodesRgbaPixels) {
    CreateDevice(false);
    // The second pixel is half transparent with three different colour channels, so swapped
    // channels or colour multiplied by alpha would show.
    const uint32_t pixels[2] = {kRed, 0x80ff8040};
    unsigned char* png = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode32(&png, &size, reinterpret_cast<const unsigned char*>(pixels), 2, 1), 0u);
    std::string path = m_root + "/two.png";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), std::streamsize(size));
    // lodepng allocates the encoded data with malloc and leaves freeing it to the caller.
    free(png);

    qzTexture texture;
    qzTexture::LoadPng(&texture, path.c_str());
    EXPECT_EQ(texture.GetWidth(), 2u);
    EXPECT_EQ(texture.GetHeight(), 1u);
    ASSERT_NE(texture.GetPixels(), nullptr);
    EXPECT_EQ(memcmp(texture.GetPixels(), pixels, sizeof(pixels)), 0);
    std::vector<uint8_t> read = ReadTexture(texture);
    ASSERT_EQ(read.size(), sizeof(pixels));
    EXPECT_EQ(memcmp(read.data(), pixels, sizeof(pixels)), 0);
}

TEST_F(qzTextureTest, LoadPngOfDamagedFileIsFatalNamingIt) {
    std::string path = m_root + "/broken.png";
    // A correct PNG signature followed by junk, so the failure comes from decoding what follows
    // it.
    std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n-not-really";
    EXPECT_DEATH(
        {
            CreateDevice(false);
            qzTexture texture;
            qzTexture::LoadPng(&texture, path.c_str());
        },
        "ret == 0.*broken");
}

TEST_F(qzTextureTest, DynamicVertexBufferReservesStorageAndStartsEmpty) {
    CreateDevice(false);
    qzVertexBuffer buffer(kVertexLayout_PosColour, 300, GL_DYNAMIC_DRAW);
    // Storage for 300 vertices of 16 bytes exists on both the CPU and the GL side, while the count
    // of vertices in use starts at 0.
    EXPECT_EQ(buffer.GetSize(), 4800u);
    EXPECT_EQ(buffer.m_vertexCount, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetBuffer()) % 16, 0u);
    GLint reserved = 0;
    glBindBuffer(GL_ARRAY_BUFFER, buffer.GetGLBuffer());
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &reserved);
    EXPECT_EQ(reserved, 4800);
}

TEST_F(qzTextureTest, ReleasedVertexBufferGetsNoGLBufferAtContextRecreation) {
    qzRenderDevice* device = CreateDevice(false);
    qzVertexBuffer buffer(kVertexLayout_PosTex, 4, GL_STATIC_DRAW);
    buffer.ReleaseGL();
    device->ReleaseGLResources();
    device->RestoreGLResources();
    // Its destructor frees nothing of GL once the CPU copy is gone: a name made here would leak.
    EXPECT_EQ(buffer.GetGLBuffer(), 0u);
}

// The constructor with a size already creates the buffer, so the explicit Create is the second; a
// default-constructed buffer is the one to call it on.
TEST_F(qzTextureTest, VertexBufferCreatedTwiceIsFatal) {
    EXPECT_DEATH(
        {
            CreateDevice(false);
            qzVertexBuffer buffer(kVertexLayout_PosTex, 4, GL_STATIC_DRAW);
            buffer.Create(GL_STATIC_DRAW, 4, kVertexLayout_PosTex);
        },
        "m_buffer\\[0\\] == NULL");
}

TEST_F(qzTextureTest, QuadIndicesFollowTheQuadPattern) {
    qzRenderDevice* device = CreateDevice();
    const qzIndexBuffer* indices = device->GetQuadIndexBuffer();
    // These are 10922 quads of six indices, the largest multiple of six below 65536. The last quad
    // starts at vertex 10921 * 4 = 43684, so its indices fit 16 bits.
    ASSERT_EQ(indices->GetCount(), 65532u);
    const uint16_t firstTwo[12] = {0, 1, 2, 2, 3, 1, 4, 5, 6, 6, 7, 5};
    EXPECT_EQ(memcmp(indices->GetBuffer(), firstTwo, sizeof(firstTwo)), 0);
    const uint16_t* last = indices->GetBuffer() + 65532 - 6;
    EXPECT_EQ(last[0], 43684);
    EXPECT_EQ(last[5], 43685);
}

}  // namespace qz_texture_test
