/*
 * Tests a batch that keeps many copies of sprite images in one vertex buffer, a slot each, and
 * draws them through one render object. A test takes a slot, DrawInstance writes its quad into the
 * buffer's memory, Update uploads the buffer, and RenderFrame followed by RedAt checks the screen.
 * The order matters: a change that has not been through Update shows in SlotVertices but not in
 * the pixels.
 */
#include "qzAnimInstanced.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "qzCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"
#include "support/qzClipSpace.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Floats per vertex: x, y and z, then two values that DrawInstance copies unchanged from the
// bank's own quad.
constexpr uint32_t kFloats = 5;

// A single-texture bank of pips: an 8 x 8 red texture, image 0 the whole of it, image 1 its left half.
// Sequence "pip" shows image 0 then image 1.
class qzAnimInstancedTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        fixture::AnbRecipe recipe;
        recipe.singleTexture = true;
        recipe.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff), fixture::SolidAnbImage(8, 8, 0xff0000ff)};
        // Image 1 gets no pixels of its own; its piece names a region 4 wide and 8 high in the
        // shared texture.
        recipe.images[1].pixels.clear();
        recipe.images[1].pieces = {{0.0f, 0.0f, 0, 0, 4, 8}};
        recipe.sequences = {{"pip", {{0, 0.1f, {}}, {1, 0.1f, {}}}, {}}};
        m_folder->Write("pips.anb", fixture::WriteAnb(recipe));
        fixture::AnbRecipe multi;
        multi.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff), fixture::SolidAnbImage(8, 8, 0xff00ff00)};
        multi.sequences = recipe.sequences;
        m_folder->Write("multi.anb", fixture::WriteAnb(multi));
        // With the first three clear bytes at 0, a red value of 0 means that no pip covers the
        // pixel.
        memset(qzRenderPass::Get(qzRenderPass::kPass_Clear)->m_clearColour, 0, 3);
    }

    // Red value of the pixel under a world point after rendering a frame.
    uint8_t RedAt(float x, float y) {
        int width = 0, height = 0;
        qzRenderTarget::GetSize(0, &width, &height);
        const qzPixel p = qzToPixel(qzToClip(qzCamera::GetScreen().GetViewProjection(), qzVec3(x, y, 0.0f)), width, height);
        // The read counts rows from the opposite edge, so the row is flipped: with a height of
        // 100, row 10 is read as 89. Element 0 is the red byte.
        return ReadPixels(int(p.column), height - 1 - int(p.row), 1, 1)[0];
    }

    void RenderFrame() {
        m_device->Render(0.0f);
        m_device->BindRenderTarget(0);
    }

    // Points into the batch's own buffer, not at a copy, so a pointer taken once shows later
    // changes. A slot is 4 vertices of 5 floats, so slot 3 starts at float 60.
    static const float* SlotVertices(const qzAnimInstanced& batch, uint32_t slot) {
        return static_cast<const float*>(batch.GetVertexBuffer()->GetBuffer()) + slot * 4 * kFloats;
    }
};
}  // namespace

TEST_F(qzAnimInstancedTest, SlotsTakenInTurnDrawInOneBatch) {
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    qzAnimInstanced batch("pips.anb", 10, pass);
    ASSERT_TRUE(batch.m_renderer.IsInPass());
    EXPECT_EQ(pass->m_objects.GetSize(), 1u) << "one render object for every slot";

    const float xs[] = {-6.0f, -3.0f, 0.0f, 3.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(batch.TakeInstance(), i);
        batch.DrawInstance(0, i, 0, xs[i], 2.0f, 0.0f);
    }
    // Drawn into a slot that is not in use: uploaded, never drawn.
    batch.DrawInstance(0, 5, 0, 6.0f, 2.0f, 0.0f);
    batch.Update(0.0f);
    // 4 slots taken x 4 vertices = 16; writing to slot 5 does not raise the count.
    EXPECT_EQ(batch.GetVertexBuffer()->m_vertexCount, 16u);
    EXPECT_EQ(batch.m_renderer.m_vertexCount, 16u);

    // Each slot holds the set's quad of the image, moved to its position, at its depth.
    const float* source = static_cast<const float*>(batch.GetSpriteSet()->GetVertexBuffer()->GetBuffer()) +
                          batch.GetSpriteSet()->GetImage(0)->m_firstVertex * kFloats;
    const float* slot3 = SlotVertices(batch, 3);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(slot3[v * kFloats + 0], source[v * kFloats + 0] + 3.0f) << "vertex " << v;
        EXPECT_FLOAT_EQ(slot3[v * kFloats + 1], source[v * kFloats + 1] + 2.0f) << "vertex " << v;
        EXPECT_EQ(slot3[v * kFloats + 2], 0.0f);
        EXPECT_EQ(slot3[v * kFloats + 3], source[v * kFloats + 3]);
        EXPECT_EQ(slot3[v * kFloats + 4], source[v * kFloats + 4]);
    }

    RenderFrame();
    // A pip extends right and down from its position, so the sample point is moved 0.4 inwards on
    // both axes.
    for (float x : xs) EXPECT_EQ(RedAt(x + 0.4f, 2.0f - 0.4f), 255) << "slot at x " << x;
    EXPECT_EQ(RedAt(6.4f, 1.6f), 0) << "a slot beyond the count in use was drawn";
    EXPECT_EQ(RedAt(-1.5f, 1.6f), 0) << "drawn between the slots";

    // Uses up the six remaining slots, so that the next take goes past the limit of 10. Death
    // tests run their statement in a child process, so the batch here is unchanged by them.
    for (uint32_t i = 4; i < 10; ++i) batch.TakeInstance();
    EXPECT_DEATH(batch.TakeInstance(), "m_count < m_maxCount");
    EXPECT_DEATH(batch.DrawInstance(0, 10, 0, 0.0f, 0.0f, 0.0f), "drawIdx < m_maxCount");
}

TEST_F(qzAnimInstancedTest, OnlyAChangedBatchIsUploaded) {
    qzAnimInstanced batch("pips.anb", 4, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    const uint32_t slot = batch.TakeInstance();
    batch.DrawInstance(0, slot, 0, -3.0f, 2.0f, 0.0f);
    EXPECT_TRUE(batch.IsDirty());
    batch.Update(0.0f);
    EXPECT_FALSE(batch.IsDirty());
    RenderFrame();
    EXPECT_EQ(RedAt(-2.6f, 1.6f), 255);

    // Frame 1 of "pip" shows image 1, four pixels wide: the moved quad reaches the GPU only through Update.
    batch.DrawInstance(0, slot, 1, 3.0f, 2.0f, 0.0f);
    EXPECT_TRUE(batch.IsDirty()) << "DrawInstance left the batch clean";
    // Rendered without an Update, so the GPU still holds the quad of the first upload.
    RenderFrame();
    EXPECT_EQ(RedAt(-2.6f, 1.6f), 255) << "uploaded before the update";
    batch.Update(0.0f);
    RenderFrame();
    EXPECT_EQ(RedAt(-2.6f, 1.6f), 0);
    EXPECT_EQ(RedAt(3.2f, 1.6f), 255);
    EXPECT_EQ(RedAt(3.6f, 1.6f), 0) << "image 1 is half as wide";

    // The batch follows a transform, plus its offset, only with the follow flag.
    qzTransformComponent target;
    target.m_position = qzVec3(1.0f, 2.0f, 0.0f);
    batch.m_follow = &target;
    batch.m_offset = qzVec3(0.5f, 0.0f, 0.0f);
    batch.Update(0.0f);
    // Without the flag the target's x of 1 is ignored and only the offset counts; with it the sum
    // is 1 + 0.5 = 1.5.
    EXPECT_EQ(batch.m_renderer.GetX(), 0.5f);
    batch.m_followFlags = qzAnimInstanced::kFollow_Position;
    batch.Update(0.0f);
    EXPECT_EQ(batch.m_renderer.GetX(), 1.5f);
    EXPECT_EQ(batch.m_renderer.GetY(), 2.0f);
}

TEST_F(qzAnimInstancedTest, HiddenSlotKeepsItsQuadAndShowsAgain) {
    qzAnimInstanced batch("pips.anb", 2, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    const uint32_t slot = batch.TakeInstance();
    batch.DrawInstance(0, slot, 0, -3.0f, 2.0f, 0.0f);
    batch.Update(0.0f);
    // This has to be a copy, because the quad pointer below reads the live buffer, which hiding
    // changes.
    const std::vector<float> shown(SlotVertices(batch, slot), SlotVertices(batch, slot) + 4 * kFloats);

    batch.SetInstanceVisible(slot, false);
    EXPECT_TRUE(batch.IsDirty());
    const float* quad = SlotVertices(batch, slot);
    for (uint32_t i = 0; i < 4 * kFloats; ++i) {
        // Hiding touches only the z of each vertex, floats 2, 7, 12 and 17. The rest stays, so the
        // slot can be shown again without another DrawInstance.
        EXPECT_EQ(quad[i], i % kFloats == 2 ? qzAnimInstanced::kHiddenZ : shown[i]) << "float " << i;
    }
    batch.Update(0.0f);
    RenderFrame();
    EXPECT_EQ(RedAt(-2.6f, 1.6f), 0) << "a hidden slot was drawn";

    batch.SetInstanceVisible(slot, true);
    EXPECT_EQ(std::vector<float>(quad, quad + 4 * kFloats), shown);
    batch.Update(0.0f);
    RenderFrame();
    EXPECT_EQ(RedAt(-2.6f, 1.6f), 255);

    // Slots never drawn start hidden.
    EXPECT_EQ(SlotVertices(batch, 1)[2], qzAnimInstanced::kHiddenZ);
}

// The batch has one render object with one texture, so a bank whose images each bring their own
// stops the constructor.
TEST_F(qzAnimInstancedTest, BankWithATexturePerImageIsRefused) {
    EXPECT_DEATH(qzAnimInstanced("multi.anb", 4), "m_AnbFormatRef->m_header->m_singleTexture");
}

// A palette recolours every slot of a batch of plain images through its own indexed copy of the texture; the copy
// a second palette replaces lives on until the device's deferred deletes, and no palette brings the own colours
// back. Without a base to look its colours up in, a plain batch keeps them.
TEST_F(qzAnimInstancedTest, APaletteRecoloursEverySlotAndAReplacedCopyWaitsForTheDeferredDeletes) {
    // Builds a 4 x 1 palette in which only entry 1 differs between the three textures. Red is the
    // low byte, so 0xff0000ff is red and equals the bank's colour: the base finds the pips at
    // entry 1, and the other palettes put their own entry 1 in its place.
    auto palette = [](qzTexture& texture, uint32_t colour) {
        const uint32_t entries[4] = {0, colour, 0xff808080u, 0xff404040u};
        texture.Create(qzTexture::kFormat_RGBA, entries, 4, 1);
    };
    qzTexture base, green, blue;
    palette(base, 0xff0000ffu);
    palette(green, 0xff00ff00u);
    palette(blue, 0xffff0000u);
    auto pixel = [] {
        int width = 0, height = 0;
        qzRenderTarget::GetSize(0, &width, &height);
        const qzPixel p =
            qzToPixel(qzToClip(qzCamera::GetScreen().GetViewProjection(), qzVec3(-2.6f, 1.6f, 0.0f)), width, height);
        const std::vector<uint8_t> rgba = ReadPixels(int(p.column), height - 1 - int(p.row), 1, 1);
        return std::vector<int>(rgba.begin(), rgba.begin() + 3);
    };
    qzAnimInstanced batch("pips.anb", 2, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    batch.DrawInstance(0, batch.TakeInstance(), 0, -3.0f, 2.0f, 0.0f);
    batch.Update(0.0f);
    RenderFrame();
    ASSERT_EQ(pixel(), (std::vector<int>{255, 0, 0}));

    batch.SetPalette(&green, &base);
    EXPECT_EQ(batch.GetPalette(), &green);
    batch.Update(0.0f);
    RenderFrame();
    EXPECT_EQ(pixel(), (std::vector<int>{0, 255, 0}));

    const qzTexture* greenCopy = batch.m_renderer.m_texture;
    // Counted while the green copy is alive: the blue copy adds one object, and the count falls
    // back only when the flush frees the green one.
    const uint32_t objects = m_device->GetGpuObjectCount();
    batch.SetPalette(&blue, &base);
    EXPECT_NE(batch.m_renderer.m_texture, greenCopy);
    EXPECT_EQ(m_device->GetGpuObjectCount(), objects + 1) << "the replaced copy went before the deferred deletes";
    m_device->FlushDeferredDeletes();
    EXPECT_EQ(m_device->GetGpuObjectCount(), objects);
    batch.Update(0.0f);
    RenderFrame();
    EXPECT_EQ(pixel(), (std::vector<int>{0, 0, 255}));

    batch.SetPalette(nullptr, nullptr);
    EXPECT_EQ(batch.GetPalette(), nullptr);
    batch.Update(0.0f);
    RenderFrame();
    EXPECT_EQ(pixel(), (std::vector<int>{255, 0, 0}));

    batch.SetPalette(&green, nullptr);
    EXPECT_EQ(batch.GetPalette(), nullptr) << "no base: the own colours stay";
    m_device->FlushDeferredDeletes();
}
