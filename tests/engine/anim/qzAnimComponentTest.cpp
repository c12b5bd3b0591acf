/*
 * Checks the component that plays a bank's sequences: stepping and looping in both directions,
 * predicting frames, looking up properties, and passing scale, yaw, alpha and texture on to its
 * sprite. Tests set a bank, play a sequence by name and call Update with chosen times. Update sets
 * up the image of the current frame before it steps, so the shown image trails the frame index by
 * one call. Components made without a render pass are inspected through their sprite; one test
 * draws into a pass and reads pixels back.
 */
#include "qzAnimComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "qzCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzTexture.h"
#include "support/qzClipSpace.h"
#include "support/qzRenderTestEnv.h"

namespace {
using fixture::AnbProperty;
using fixture::AnbRecipe;
using fixture::kAnbProperty_Bool;
using fixture::kAnbProperty_Point;

class qzAnimComponentTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        m_folder->Write("hero.anb", fixture::WriteAnb(Hero()));
    }

    // The images are red, green and blue, in that order. The name "where" sits on image 1 as a
    // bool, on "hit" as point (1, 1) and on the bank as point (5, 5), so the answer to a lookup
    // tells which level gave it.
    static AnbRecipe Hero() {
        AnbRecipe recipe;
        recipe.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff), fixture::SolidAnbImage(8, 8, 0xff00ff00),
                         fixture::SolidAnbImage(8, 8, 0xffff0000)};
        recipe.images[1].properties = {{"where", kAnbProperty_Bool, {1}}};
        recipe.sequences = {{"run", {{0, 0.1f, {}}, {1, 0.1f, {}}, {2, 0.1f, {}}}, {}},
                            {"hit",
                             {{0, 0.1f, {{"hand", kAnbProperty_Point, {30, -20}}}}, {1, 0.1f, {}}},
                             {{"where", kAnbProperty_Point, {1, 1}}}},
                            {"slow", {{0, 0.1f, {}}, {1, 0.1f, {}}, {2, 0.5f, {}}}, {}}};
        recipe.properties = {{"where", kAnbProperty_Point, {5, 5}}, {"shared", kAnbProperty_Bool, {1}}};
        return recipe;
    }
};
}  // namespace

TEST_F(qzAnimComponentTest, StepsThroughFramesAndLoops) {
    qzAnimComponent anim(nullptr);
    anim.SetAnb("hero.anb");
    anim.Play("run", 1, 1.0f);
    // 0.35 s runs past the three frames of 0.1 s. With a single loop there is no wrap: the count
    // drops to 0 and frame 2 is held.
    anim.Update(0.35f);
    EXPECT_EQ(anim.GetFrameIndex(), 2u) << "one loop past the end holds the last frame";
    EXPECT_TRUE(anim.IsNewFrame());
    EXPECT_EQ(anim.GetLoopsLeft(), 0);
    EXPECT_FALSE(anim.IsPlaying());
    EXPECT_EQ(anim.GetShownImage(), anim.GetSpriteSet()->GetImage(0)) << "the image is set up before the step";
    anim.Update(0.1f);
    EXPECT_FALSE(anim.IsNewFrame());
    EXPECT_EQ(anim.GetShownImage(), anim.GetSpriteSet()->GetImage(2));

    // The last argument restarts the sequence even though it is already the current one.
    anim.Play("run", 2, 1.0f, true);
    anim.Update(0.3f);
    EXPECT_EQ(anim.GetFrameIndex(), 0u) << "the first end wraps";
    EXPECT_EQ(anim.GetLoopsLeft(), 1);
    EXPECT_EQ(anim.GetLoopsPlayed(), 1u);
    anim.Update(0.3f);
    EXPECT_EQ(anim.GetFrameIndex(), 2u) << "the second end stops";
    EXPECT_EQ(anim.GetLoopsLeft(), 0);

    anim.Play("run", -1, 1.0f, true);
    anim.Update(0.15f);
    EXPECT_EQ(anim.GetFrameIndex(), 1u);
    // Without the restart flag, playing the current sequence keeps frame 1 and the 0.05 s already
    // spent in it.
    anim.Play("run", -1, 1.0f, false);
    EXPECT_EQ(anim.GetFrameIndex(), 1u) << "playing the current sequence again restarted it";
    EXPECT_FLOAT_EQ(anim.GetFrameTime(), 0.05f);
    // 0.05 s of frame 1 is left. 0.1 s ahead lands 0.05 s into frame 2; 0.2 s ahead also uses up
    // frame 2 and wraps to frame 0.
    EXPECT_EQ(anim.PredictFrame(0.1f), 2u);
    EXPECT_EQ(anim.PredictFrame(0.2f), 0u);
    anim.Play("run", -1, 1.0f, true);
    EXPECT_EQ(anim.GetFrameIndex(), 0u);

    // An unknown name leaves no sequence at all instead of keeping the old one, and Update must
    // cope with that.
    anim.Play("nothing");
    EXPECT_EQ(anim.GetSequence(), nullptr);
    anim.Update(1.0f);
    EXPECT_FALSE(anim.IsNewFrame());
}

TEST_F(qzAnimComponentTest, NegativeSpeedWalksBackwardsAndWraps) {
    qzAnimComponent anim(nullptr);
    anim.SetAnb("hero.anb");
    // Playing backwards still starts on frame 0, so the first step already wraps to the last
    // frame.
    anim.Play("run", -1, -1.0f);
    // The starting frame is recorded before any update, which makes five entries from four steps.
    std::vector<uint32_t> frames = {anim.GetFrameIndex()};
    for (int i = 0; i < 4; ++i) {
        anim.Update(0.1f);
        frames.push_back(anim.GetFrameIndex());
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{0, 2, 1, 0, 2}));

    // With one loop, stepping back from frame 0 uses it up at once, so the frame stays at 0 and
    // does not wrap to 2.
    anim.Play("run", 1, -1.0f, true);
    anim.Update(0.1f);
    EXPECT_EQ(anim.GetFrameIndex(), 0u) << "the last loop backwards holds frame 0";
    EXPECT_EQ(anim.GetLoopsLeft(), 0);
}

TEST_F(qzAnimComponentTest, PredictingBackwardPaysEachFrameItLeaves) {
    qzAnimComponent anim(nullptr);
    anim.SetAnb("hero.anb");
    anim.Play("slow", -1, -1.0f);
    anim.SetFrame(2);
    // Frame time 0 on frame 2 (0.5 s): 0.15 s back leaves frame 2, whose 0.5 s covers the rest.
    EXPECT_EQ(anim.PredictFrame(0.15f), 1u);
    // 0.65 s back leaves frames 2 (0.5) and 1 (0.1) and stops on 0.
    EXPECT_EQ(anim.PredictFrame(0.65f), 0u);
    // All three frames last 0.7 s together, so 5 s runs out of frames and stops at the first. The
    // forward prediction does wrap.
    EXPECT_EQ(anim.PredictFrame(5.0f), 0u) << "the backward walk does not wrap";
    EXPECT_EQ(anim.GetFrameIndex(), 2u) << "nothing is stored";

    // A frame past a shorter sequence's end (a bank with fewer frames than the code expects) shows its last.
    anim.Play("hit", -1, 1.0f);
    anim.SetFrame(7);
    EXPECT_EQ(anim.GetFrameIndex(), 1u);
    // 0.05 s is less than the frame's 0.1 s, so this call only sets up the image and does not
    // step.
    anim.Update(0.05f);
    EXPECT_EQ(anim.GetShownImage(), anim.GetSpriteSet()->GetImage(1));
}

TEST_F(qzAnimComponentTest, PropertiesAreSearchedFrameSequenceImageBank) {
    qzAnimComponent anim(nullptr);
    anim.SetAnb("hero.anb");
    // Points are stored in pixels and answered in world units of 0.1, so (5, 5) becomes (0.5,
    // 0.5).
    EXPECT_EQ(anim.GetPropertyPoint("where"), qzVec3(0.5f, 0.5f, 0.0f)) << "no sequence: the bank";
    anim.Play("run");
    EXPECT_EQ(anim.GetPropertyPoint("where"), qzVec3(0.5f, 0.5f, 0.0f)) << "nothing nearer: the bank";
    // The second argument picks the frame to search from. Frame 1 of "run" shows image 1, whose
    // bool is nearer than the bank's point.
    EXPECT_TRUE(anim.GetPropertyBool("where", 1)) << "frame 1's image before the bank";
    anim.Play("hit");
    EXPECT_EQ(anim.GetPropertyPoint("where"), qzVec3(0.1f, 0.1f, 0.0f)) << "the sequence before the bank";
    EXPECT_EQ(anim.GetPropertyPoint("where", 1), qzVec3(0.1f, 0.1f, 0.0f)) << "the sequence before the image";
    // The nearest "where" is the sequence's point. The search ends there and answers false,
    // although image 1 further on has a bool of that name.
    EXPECT_FALSE(anim.GetPropertyBool("where", 1));
    EXPECT_TRUE(anim.HasProperty("hand"));
    // The property exists, as the line above shows, but it is a point, so asking for a bool gives
    // false.
    EXPECT_FALSE(anim.GetPropertyBool("hand"));
    EXPECT_EQ(anim.GetPropertyRectSize("missing"), qzVec3(0.0f, 0.0f, 0.0f));
}

TEST_F(qzAnimComponentTest, NamedPointFollowsMirroringAndScale) {
    qzAnimComponent anim(nullptr);
    anim.SetAnb("hero.anb");
    anim.Play("hit");
    anim.m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
    // (30, -20) pixels are (3, -2) units, and x scaled by -1 gives -3. The lookup reads m_scale
    // directly, while the sprite sees the new scale only at the next Update.
    EXPECT_EQ(anim.GetPropertyPoint("hand"), qzVec3(-3.0f, -2.0f, 0.0f));
    anim.Update(0.0f);
    EXPECT_TRUE(anim.GetSprite().m_flags & qzRenderObjectSprite::kFlag_Mirrored);
    // Half of the 8 pixel width, with the sign of the scale dropped, so that a mirrored sprite
    // does not get a negative extent.
    EXPECT_FLOAT_EQ(anim.GetSprite().m_halfWidth, 4.0f) << "bounds use |scale|";
    anim.m_scale = qzVec3(2.0f, 0.5f, 1.0f);
    // 3 x 2 = 6 and -2 x 0.5 = -1.
    EXPECT_EQ(anim.GetPropertyPoint("hand"), qzVec3(6.0f, -1.0f, 0.0f));
    anim.Update(0.0f);
    EXPECT_FALSE(anim.GetSprite().m_flags & qzRenderObjectSprite::kFlag_Mirrored);
}

// A yaw turns the sprite's plane about the vertical: its face (+z) looks along the yaw, its width runs across it,
// and its height, flat rotation and place stay as they were.
TEST_F(qzAnimComponentTest, AYawTurnsTheSpritesPlaneAboutTheVertical) {
    qzAnimComponent anim(nullptr);
    anim.m_position = qzVec3(3.0f, 4.0f, 5.0f);
    anim.m_scale = qzVec3(2.0f, 1.0f, 1.0f);
    const float half = 1.5707963f;
    anim.m_yaw = half;
    anim.Update(0.0f);
    // A reference, not a copy: the checks after the second Update read the new matrix through it.
    const qzMatrix4& world = anim.GetSprite().m_world;
    // Columns 0 to 2 are the sprite's width, height and face axes with their scale; column 3 is
    // its place.
    auto column = [&](int c) { return qzVec3(world.m[0][c], world.m[1][c], world.m[2][c]); };
    // Sine and cosine of a float quarter turn are not exactly 1 and 0, so the columns are compared
    // by distance.
    const float eps = 1e-5f;
    EXPECT_NEAR(qzVec3Distance(column(0), qzVec3(0.0f, 0.0f, -2.0f)), 0.0f, eps) << "the width runs across the view";
    EXPECT_NEAR(qzVec3Distance(column(1), qzVec3(0.0f, 1.0f, 0.0f)), 0.0f, eps);
    EXPECT_NEAR(qzVec3Distance(column(2), qzVec3(1.0f, 0.0f, 0.0f)), 0.0f, eps) << "the face looks along the yaw";
    EXPECT_NEAR(qzVec3Distance(column(3), qzVec3(3.0f, 4.0f, 5.0f)), 0.0f, eps);
    anim.m_yaw = 0.0f;
    anim.Update(0.0f);
    EXPECT_NEAR(qzVec3Distance(column(0), qzVec3(2.0f, 0.0f, 0.0f)), 0.0f, eps) << "no yaw, the flat sprite";
}

TEST_F(qzAnimComponentTest, AlphaBecomesAByte) {
    qzAnimComponent anim(nullptr);
    const struct {
        float alpha;
        // Alpha is held to 0..1, then scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so
        // 127.
        uint8_t byte;
    } cases[] = {{1.5f, 255}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-2.0f, 0}};
    for (const auto& c : cases) {
        anim.SetAlpha(c.alpha);
        EXPECT_EQ(anim.GetSprite().m_colour[3], c.byte) << "alpha " << c.alpha;
    }
}

TEST_F(qzAnimComponentTest, RedSpriteIsDrawnWhereItStands) {
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    // Cleared to black, so red above 0 at a pixel can come only from the sprite.
    memset(qzRenderPass::Get(qzRenderPass::kPass_Clear)->m_clearColour, 0, 3);
    qzAnimComponent anim(pass);
    anim.SetAnb("hero.anb", nullptr, true);
    anim.Play("run");
    anim.m_position = qzVec3(-3.0f, 2.0f, 0.0f);
    anim.Update(0.0f);
    ASSERT_TRUE(anim.GetSprite().IsInPass());

    int width = 0, height = 0;
    qzRenderTarget::GetSize(0, &width, &height);
    const qzMatrix4& viewProjection = qzCamera::GetScreen().GetViewProjection();
    auto pixel = [&](float x, float y) {
        const qzPixel p = qzToPixel(qzToClip(viewProjection, qzVec3(x, y, 0.0f)), width, height);
        // Rows are read from the bottom up while qzToPixel counts them from the top, hence the
        // flip.
        return ReadPixels(int(p.column), height - 1 - int(p.row), 1, 1);
    };
    m_device->Render(0.0f);
    // Target 0 is bound again after rendering so that the pixels are read from the target whose
    // size was asked for above.
    m_device->BindRenderTarget(0);
    // 8 pixels are 0.8 units, and the image extends right and down from its position, so 0.4 in
    // each direction is its middle. The point at 1.2 lies 0.4 past the right edge.
    const std::vector<uint8_t> inside = pixel(-3.0f + 0.4f, 2.0f - 0.4f);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 0);
    EXPECT_EQ(pixel(-3.0f + 1.2f, 2.0f - 0.4f)[0], 0) << "drawn right of its 8 pixels";
    EXPECT_EQ(pixel(-3.0f + 0.4f, 2.0f + 0.4f)[0], 0) << "drawn above its origin";

    // No Update follows, so the new alpha has to reach the sprite from SetAlpha itself.
    anim.SetAlpha(0.0f);
    m_device->Render(0.0f);
    m_device->BindRenderTarget(0);
    EXPECT_EQ(pixel(-3.0f + 0.4f, 2.0f - 0.4f)[0], 0) << "alpha 0 still drew";
}

TEST_F(qzAnimComponentTest, AnotherBankDropsTheSequenceOfTheBankItLeaves) {
    // The same content under another name: "run" exists in both banks, so a sequence kept from the
    // old one would look right by name.
    m_folder->Write("other.anb", fixture::WriteAnb(Hero()));
    qzAnimComponent anim(nullptr);
    anim.SetAnb("hero.anb");
    anim.Play("run", -1, 1.0f);
    anim.SetAnb("hero.anb");
    EXPECT_NE(anim.GetSequence(), nullptr) << "the same bank keeps its sequence";
    anim.SetAnb("other.anb");  // the last hold on hero.anb goes, and its memory with it
    EXPECT_EQ(anim.GetSequence(), nullptr);
    EXPECT_FALSE(anim.IsPlaying());
    anim.Update(0.1f);
    anim.Play("run", -1, 1.0f);
    // Compares addresses, since equal contents could not tell the two banks apart.
    EXPECT_EQ(anim.GetBank()->FindSequenceByName("run"), anim.GetSequence()) << "played from the new bank";
}

// An anim that eats into its image's pixels does so on a copy of its own: the bank's cached texture, drawn by
// every other user of the bank, keeps its pixels, and the copy lives only while its image is shown.
TEST_F(qzAnimComponentTest, APrivateTextureIsChangedAloneAndLastsWhileItsImageIsShown) {
    qzAnimComponent eaten(nullptr), other(nullptr);
    EXPECT_EQ(eaten.MakePrivateTexture(), nullptr) << "no image shown yet";
    for (qzAnimComponent* anim : {&eaten, &other}) {
        anim->SetAnb("hero.anb");
        // Speed 0 keeps both components on frame 0, so only the texture can make them differ.
        anim->Play("run", -1, 0.0f);
        anim->Update(0.0f);
    }
    qzTexture* shared = eaten.GetShownImage()->GetTexture();
    ASSERT_NE(shared, nullptr);
    qzTexture* copy = eaten.MakePrivateTexture();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, shared);
    EXPECT_EQ(eaten.MakePrivateTexture(), copy) << "the image's copy is made once";
    ASSERT_EQ(copy->GetWidth(), shared->GetWidth());
    ASSERT_EQ(copy->GetHeight(), shared->GetHeight());
    // The copy must start out equal to the cached texture, row size times height bytes of it.
    ASSERT_EQ(0, std::memcmp(copy->GetPixels(), shared->GetPixels(), size_t(shared->GetRowSize()) * shared->GetHeight()));
    std::memset(copy->GetPixels(), 0, size_t(copy->GetRowSize()) * copy->GetHeight());
    // The cleared pixels are handed on to the texture by this call; writing to GetPixels alone
    // changes only the memory.
    copy->UpdatePixels();
    eaten.Update(0.0f);
    other.Update(0.0f);
    EXPECT_EQ(eaten.GetSprite().m_texture, copy);
    EXPECT_EQ(other.GetSprite().m_texture, shared);
    // Byte 3 is the alpha of the first pixel, 0xff in the red image; the wipe of the copy would
    // have made it 0.
    EXPECT_EQ(shared->GetPixels()[3], 0xff) << "the cached texture was eaten too";

    eaten.SetFrame(1);
    eaten.Update(0.0f);
    EXPECT_EQ(eaten.GetSprite().m_texture, eaten.GetShownImage()->GetTexture()) << "another image draws its own";
    // Going back to frame 0 does not bring the eaten copy back: it was dropped when image 1 was
    // shown.
    eaten.SetFrame(0);
    eaten.Update(0.0f);
    EXPECT_EQ(eaten.GetSprite().m_texture, shared) << "the copy belongs to the image it was made from";
    // A fresh copy is made here so that setting the bank again has one to drop, even though the
    // bank is the same.
    EXPECT_NE(eaten.MakePrivateTexture(), nullptr);
    eaten.SetAnb("hero.anb");
    EXPECT_EQ(eaten.GetPrivateTexture(), nullptr) << "a bank set again starts from its cached textures";
    EXPECT_NE(eaten.GetSprite().m_texture, copy);
}
