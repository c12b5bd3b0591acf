/*
 * Checks the sprite sets built from bank files: the vertices made for image pieces, the sharing of
 * cached sets, palettes, and above all when textures exist. A set acquired plainly builds its
 * textures at once; one acquired with a deferred request builds them when an image is shown or
 * when all are loaded, and drops them through Release or UnloadIdleTextures. Each test writes its
 * bank into the environment's folder, acquires a set by file name and follows textures and
 * reference counts step by step.
 */
#include "qzAnbSpriteSet.h"

#include <gtest/gtest.h>

#include "fixture/qzAnbWriter.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"
#include "support/qzRenderTestEnv.h"

namespace {
using fixture::AnbRecipe;

class qzAnbSpriteSetTest : public qzRenderTestEnv {
protected:
    // The device is created before each test body, since the sets make textures and vertex buffers
    // and Flush goes through m_device.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
    }
    void WriteBank(const char* name, const AnbRecipe& recipe) { m_folder->Write(name, fixture::WriteAnb(recipe)); }
    // Deferred deletes happen at the next present.
    void Flush() { m_device->FlushDeferredDeletes(); }
};

// Four equal red images, each shown by one frame. With singleTexture set, the images after the
// first draw from image 0's texture.
AnbRecipe FourImages(bool singleTexture) {
    AnbRecipe recipe;
    for (uint32_t i = 0; i < 4; ++i) recipe.images.push_back(fixture::SolidAnbImage(4, 4, 0xff0000ff));
    recipe.singleTexture = singleTexture;
    recipe.sequences = {{"all", {{0, 0.1f, {}}, {1, 0.1f, {}}, {2, 0.1f, {}}, {3, 0.1f, {}}}, {}}};
    return recipe;
}

// No palette, but textures put off until they are needed.
qzAnbSpriteSet::PaletteRequest Deferred() { return qzAnbSpriteSet::PaletteRequest{nullptr, true}; }
}  // namespace

TEST_F(qzAnbSpriteSetTest, PieceQuadCoversItsTexelsInWorldUnits) {
    AnbRecipe recipe;
    fixture::AnbImage image = fixture::SolidAnbImage(32, 16, 0xff0000ff);
    // The piece takes texels 8 to 16 across and 0 to 8 down of a 32 x 16 image.
    image.pieces = {{0.0f, 0.0f, 8, 0, 8, 8}};
    recipe.images = {fixture::SolidAnbImage(2, 2, 0xffffffff), image};
    recipe.images[0].pieces.push_back({1.0f, 1.0f, 0, 0, 1, 1});
    WriteBank("piece.anb", recipe);
    qzAnbSpriteSetRef set = qzAnbSpriteSet::Acquire("piece.anb");
    const qzAnbSprite* sprite = set->GetImage(1);
    EXPECT_EQ(sprite->m_firstVertex, 8u) << "after image 0's two pieces";
    EXPECT_EQ(sprite->m_vertexCount, 4u);
    // A vertex is five floats, x, y, z, u and v, so vertex 8 starts at float 40.
    const float* v = static_cast<const float*>(set->GetVertexBuffer()->GetBuffer()) + sprite->m_firstVertex * 5;
    // Worked through: 8 pixels at 0.1 unit each make 0.8, and every edge is pushed out by 0.0001.
    // u runs from 8/32 = 0.25 to 16/32 = 0.5, v from 0 to 8/16 = 0.5. y goes down from the origin,
    // and the corners come left to right, upper pair first.
    const float expected[4][5] = {{-0.0001f, 0.0001f, 0, 0.25f, 0.0f},
                                  {0.8001f, 0.0001f, 0, 0.5f, 0.0f},
                                  {-0.0001f, -0.8001f, 0, 0.25f, 0.5f},
                                  {0.8001f, -0.8001f, 0, 0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(v[i * 5 + k], expected[i][k], 1e-6f) << "vertex " << i << " value " << k;
    }
    // These stay in pixels, unlike the vertices: half of 32 across, and the full 16 in height.
    EXPECT_FLOAT_EQ(sprite->m_centreX, 16.0f);
    EXPECT_FLOAT_EQ(sprite->m_height, 16.0f);
    ASSERT_NE(sprite->GetTexture(), nullptr) << "a set that is not deferred builds its textures at once";
    EXPECT_EQ(sprite->GetTexture()->GetFormat(), qzTexture::kFormat_RGBA) << "no palette: plain RGBA";
}

TEST_F(qzAnbSpriteSetTest, CachedSetIgnoresALaterPaletteRequest) {
    WriteBank("four.anb", FourImages(false));
    qzAnbSpriteSetRef plain = qzAnbSpriteSet::Acquire("four.anb");
    qzTexture palette;
    const uint8_t colours[8] = {0, 0, 0, 0, 255, 0, 0, 255};
    palette.Create(qzTexture::kFormat_RGBA, colours, 2, 1);
    qzAnbSpriteSet::PaletteRequest request{&palette, true};
    qzAnbSpriteSetRef again = qzAnbSpriteSet::Acquire("four.anb", &request);
    EXPECT_EQ(plain.Get(), again.Get());
    EXPECT_EQ(again->GetRefCount(), 2);
    // The set was built by the first, plain request. While it is held, a later request gets the
    // same set with neither its palette nor its deferral applied.
    EXPECT_EQ(again->GetImage(0)->m_palette, nullptr);
    EXPECT_FALSE(again->IsDeferred());
    plain.Reset();
    again.Reset();
    // With both references gone the set is built anew, now from the request: it points at the
    // caller's palette and, being deferred, has no texture yet.
    qzAnbSpriteSetRef fresh = qzAnbSpriteSet::Acquire("four.anb", &request);
    EXPECT_EQ(fresh->GetImage(0)->m_palette, &palette) << "after the last release the request counts again";
    EXPECT_EQ(fresh->GetImage(0)->GetTexture(), nullptr);
    fresh.Reset();
    Flush();
}

TEST_F(qzAnbSpriteSetTest, DeferredTexturesLiveWhileShown) {
    WriteBank("four.anb", FourImages(false));
    const qzAnbSpriteSet::PaletteRequest request = Deferred();
    qzAnbSpriteSetRef set = qzAnbSpriteSet::Acquire("four.anb", &request);
    qzAnbSprite* image = set->GetImage(2);
    EXPECT_EQ(image->GetTexture(), nullptr) << "built before it was shown";
    // Shows are counted: two here need two releases before the texture goes.
    image->Show();
    image->Show();
    ASSERT_NE(image->GetTexture(), nullptr);
    EXPECT_EQ(set->GetImage(1)->GetTexture(), nullptr) << "showing one image built another";
    image->Release();
    EXPECT_NE(image->GetTexture(), nullptr) << "released while still shown";
    image->Release();
    EXPECT_EQ(image->GetTexture(), nullptr);

    // Loads every image's texture, shown or not. Such a texture outlives its image's last Release
    // and goes only at an unload that finds the image not shown.
    set->LoadDeferredTextures();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_NE(set->GetImage(i)->GetTexture(), nullptr) << "image " << i;
    set->GetImage(0)->Show();
    set->UnloadIdleTextures();
    EXPECT_NE(set->GetImage(0)->GetTexture(), nullptr);
    EXPECT_EQ(set->GetImage(3)->GetTexture(), nullptr);
    set->GetImage(0)->Release();
    EXPECT_NE(set->GetImage(0)->GetTexture(), nullptr) << "a loaded texture stays until the next unload";
    set->UnloadIdleTextures();
    EXPECT_EQ(set->GetImage(0)->GetTexture(), nullptr);
    Flush();
}

// Every image of a single-texture set draws with image 0's texture, and only image 0 ever releases it.
TEST_F(qzAnbSpriteSetTest, SingleTextureImagesShareTheFirstImagesTexture) {
    WriteBank("single.anb", FourImages(true));
    const qzAnbSpriteSet::PaletteRequest request = Deferred();
    qzAnbSpriteSetRef set = qzAnbSpriteSet::Acquire("single.anb", &request);
    EXPECT_TRUE(set->GetImage(0)->OwnsTexture());
    for (uint32_t i = 1; i < 4; ++i) EXPECT_FALSE(set->GetImage(i)->OwnsTexture()) << "image " << i;

    // Showing a sharing image builds the texture in image 0. Image 3's own m_texture stays null,
    // and GetTexture answers image 0's.
    qzAnbSprite* three = set->GetImage(3);
    three->Show();
    qzTexture* shared = set->GetImage(0)->m_texture;
    ASSERT_NE(shared, nullptr) << "showing image 3 did not build the shared texture";
    EXPECT_EQ(three->GetTexture(), shared);
    EXPECT_EQ(three->m_texture, nullptr) << "image 3 built a texture of its own";
    set->GetImage(0)->Show();
    three->Release();
    EXPECT_EQ(set->GetImage(0)->m_texture, shared);
    // Image 1 is shown before image 0 lets go, so the texture is never without a user here.
    set->GetImage(1)->Show();
    set->GetImage(0)->Release();
    EXPECT_EQ(set->GetImage(1)->GetTexture(), shared) << "released while image 1 shows it";
    // Nobody shows the texture now, yet it stays: image 1 does not own it. The unload below is
    // what frees it.
    set->GetImage(1)->Release();
    EXPECT_EQ(set->GetImage(0)->m_texture, shared) << "a sharing image released the texture";
    set->UnloadIdleTextures();
    EXPECT_EQ(set->GetImage(0)->m_texture, nullptr);

    // The alternative images share among themselves: their owner is alternative image 0, not image
    // 0 of the main list.
    set->CreateAltImages(nullptr);
    EXPECT_TRUE(set->GetAltImage(0)->OwnsTexture());
    EXPECT_EQ(set->GetAltImage(2)->m_textureOwner, set->GetAltImage(0));
    Flush();
}

TEST_F(qzAnbSpriteSetTest, DeferredSetBuildsAfterItsBankReferencesAreGone) {
    WriteBank("four.anb", FourImages(false));
    const qzAnbSpriteSet::PaletteRequest request = Deferred();
    qzAnbSpriteSetRef set = qzAnbSpriteSet::Acquire("four.anb", &request);
    // Takes one more bank reference and drops it. If the set held none of its own, this would be
    // the last release and free the bank whose pixels Show needs next.
    qzAnbBank::Acquire("four.anb").Reset();
    set->GetImage(1)->Show();
    ASSERT_NE(set->GetImage(1)->GetTexture(), nullptr);
    EXPECT_EQ(qzRenderTestEnv::ReadTexture(*set->GetImage(1)->GetTexture())[0], 255) << "red of the image";
    set->GetImage(1)->Release();
    // Counted while the set still holds its bank, so releasing the set must lower it by exactly
    // one.
    const uint32_t banks = qzAnbBank::GetCachedCount();
    set.Reset();
    EXPECT_EQ(qzAnbBank::GetCachedCount(), banks - 1) << "the set kept its bank after its last release";
    Flush();
}

namespace {
qzTexture* s_hookPalette = nullptr;
// Starts at a value that is neither the 3 of the paletted bank nor the -1 of the plain one, so a
// hook that was not called shows up.
int32_t s_askedIndex = -100;
qzTexture* PaletteForIndex(int32_t index) {
    s_askedIndex = index;
    return s_hookPalette;
}
}  // namespace

TEST_F(qzAnbSpriteSetTest, BankPaletteIndexGoesThroughTheHook) {
    AnbRecipe recipe = FourImages(false);
    recipe.paletteIndex = 3;
    WriteBank("paletted.anb", recipe);
    WriteBank("plain.anb", FourImages(false));
    qzTexture palette;
    const uint8_t colours[8] = {0, 0, 0, 0, 255, 0, 0, 255};
    palette.Create(qzTexture::kFormat_RGBA, colours, 2, 1);

    // Without the hook the bank's index is not looked at: plain RGBA.
    qzAnbSpriteSetRef unhooked = qzAnbSpriteSet::Acquire("paletted.anb");
    EXPECT_EQ(unhooked->GetImage(0)->m_palette, nullptr);
    EXPECT_EQ(unhooked->GetImage(0)->GetTexture()->GetFormat(), qzTexture::kFormat_RGBA);
    // The set has to go before the next Acquire, which would otherwise get this cached one, built
    // without a palette.
    unhooked.Reset();

    s_hookPalette = &palette;
    qzAnbSpriteSet::s_paletteHooks.m_paletteTexture = PaletteForIndex;
    qzAnbSpriteSetRef hooked = qzAnbSpriteSet::Acquire("paletted.anb");
    // Acquired after the paletted bank on purpose: were the hook asked about this one too,
    // s_askedIndex would end as -1 instead of 3.
    qzAnbSpriteSetRef plain = qzAnbSpriteSet::Acquire("plain.anb");
    // The hook is static and shared by all sets, so it is cleared before the checks and does not
    // reach later tests.
    qzAnbSpriteSet::s_paletteHooks.m_paletteTexture = nullptr;
    EXPECT_EQ(s_askedIndex, 3) << "a bank without a palette (-1) was asked for";
    EXPECT_EQ(hooked->GetImage(2)->m_palette, &palette);
    // With a palette the image's texture is built as luminance instead of RGBA.
    EXPECT_EQ(hooked->GetImage(2)->GetTexture()->GetFormat(), qzTexture::kFormat_Luminance);
    EXPECT_EQ(plain->GetImage(0)->m_palette, nullptr);
    hooked.Reset();
    plain.Reset();
    Flush();
}
