// The card cursor: where its corners sit and breathe, how it glides, parks and follows a scrolling list, and its
// menu corner style.
#include <gtest/gtest.h>

#include <memory>

#include "cards/CardCursor.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzCardDataWriter.h"
#include "hud/InterfaceRig.h"
#include "qzAnimComponent.h"

namespace card_cursor_test {

class CardCursorTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        m_folder->Write(CardCursor::kBank, fixture::WriteAnb(fixture::CardBankRecipe()));
        m_cursor = std::make_unique<CardCursor>();
    }
    void TearDown() override {
        m_cursor.reset();
        PaletteInterfaceRig::TearDown();
    }
    qzVec3 Corner(int32_t k) const { return m_cursor->GetCorner(k)->m_position; }

    std::unique_ptr<CardCursor> m_cursor;
};

void ExpectNear(const qzVec3& got, const qzVec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(CardCursorTest, CornersFrameTheBoxAndBreatheOutInTheLastFortyNineFramesOfEveryHundred) {
    m_cursor->m_scale = 2.0f;
    m_cursor->SetPosition(qzVec3(3.0f, 4.0f, 1.0f));
    // The frame number of an update is taken before its step: step to the frame, then look with a step of 0.
    struct Case { int32_t frame; float inset; };
    const Case cases[] = {{0, 0.5f}, {50, 0.5f}, {51, 0.7f}, {99, 0.7f}, {100, 0.5f}, {151, 0.7f}};
    int32_t at = 0;
    for (const Case& c : cases) {
        m_cursor->Update(float(c.frame - at) / 60.0f + 1e-5f);
        at = c.frame;
        m_cursor->Update(0.0f);
        // Lower left pushes towards +x +y from its box corner; the centre sits 0.1 below the shown position.
        ExpectNear(Corner(0), qzVec3(3.0f + c.inset, 3.9f + c.inset, 1.0f), "lower left");
        ExpectNear(Corner(3), qzVec3(3.0f - c.inset, 3.9f - c.inset, 1.0f), "upper right");
        EXPECT_NEAR(Corner(1).x, 3.0f - c.inset, 1e-4f) << c.frame;
        EXPECT_NEAR(Corner(2).y, 3.9f - c.inset, 1e-4f) << c.frame;
    }
    // A box puts each corner on its side of it (a fresh cursor, at rest).
    m_cursor = std::make_unique<CardCursor>();
    m_cursor->m_width = 2.0f;
    m_cursor->m_height = 1.5f;
    m_cursor->SetPosition(qzVec3(0.0f, 0.0f, 0.0f));
    ExpectNear(Corner(0), qzVec3(-1.0f + 0.25f, -0.1f - 0.75f + 0.25f, 0.0f), "lower left of a box");
    ExpectNear(Corner(3), qzVec3(1.0f - 0.25f, -0.1f + 0.75f - 0.25f, 0.0f), "upper right of a box");
}

TEST_F(CardCursorTest, AGlideTakesATenthOfASecondAndARetargetKeepsItsDirection) {
    const qzVec3 target(10.0f, 0.0f, 0.0f);
    m_cursor->MoveTo(target, false);
    EXPECT_TRUE(m_cursor->IsGliding());
    ExpectNear(m_cursor->GetShownPosition(), qzVec3(0.0f, 0.0f, 0.0f), "not moved before the first step");
    const qzVec3 half = m_cursor->Advance(0.05f);
    EXPECT_GT(half.x, 0.0f);
    EXPECT_LT(half.x, 10.0f);
    ExpectNear(m_cursor->Advance(0.05f), target, "arrived");
    EXPECT_FALSE(m_cursor->IsGliding());
    ExpectNear(m_cursor->Advance(0.05f), target, "a still cursor answers its end point");

    // Retarget halfway through a glide up: the new curve leaves the old end point along the running tangent.
    m_cursor->MoveTo(qzVec3(10.0f, 20.0f, 0.0f), false);
    m_cursor->Advance(0.05f);
    const qzVec3 running = m_cursor->GetCurve().Tangent(0.5f);
    m_cursor->MoveTo(qzVec3(-5.0f, 20.0f, 0.0f), false);
    const qzBezier& curve = m_cursor->GetCurve();
    ExpectNear(curve.m_p0, qzVec3(10.0f, 20.0f, 0.0f), "starts at the previous end point");
    ExpectNear(curve.m_p1 - curve.m_p0, running, "no kink");
    EXPECT_GT(running.y, 0.9f);
    ExpectNear(curve.m_p2, qzVec3(-5.0f, 20.0f, 0.0f), "ends at the target");
    // An instant move snaps and stops the glide.
    m_cursor->MoveTo(qzVec3(1.0f, 2.0f, 3.0f), true);
    EXPECT_FALSE(m_cursor->IsGliding());
    ExpectNear(m_cursor->GetShownPosition(), qzVec3(1.0f, 2.0f, 3.0f), "snapped");
    ExpectNear(m_cursor->GetEndPoint(), qzVec3(1.0f, 2.0f, 3.0f), "snapped end point");
}

TEST_F(CardCursorTest, AParkedCursorGlidesBackFromItsOldEndPoint) {
    m_cursor->MoveTo(qzVec3(4.0f, 5.0f, 0.0f), true);
    m_cursor->SetPosition(qzVec3(0.0f, -50.0f, 0.0f));
    ExpectNear(m_cursor->GetEndPoint(), qzVec3(4.0f, 5.0f, 0.0f), "parking keeps the end point");
    // A list scrolling under a parked cursor moves the end point but leaves the cursor parked.
    m_cursor->Shift(qzVec3(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_cursor->GetShownPosition().y, -50.0f);
    ExpectNear(m_cursor->GetEndPoint(), qzVec3(4.0f, 6.0f, 0.0f), "shifted end point");

    m_cursor->MoveTo(qzVec3(8.0f, 6.0f, 0.0f), false);
    ExpectNear(m_cursor->Advance(0.0f), qzVec3(4.0f, 6.0f, 0.0f), "shows up at the old end point");
    ExpectNear(m_cursor->Advance(0.1f), qzVec3(8.0f, 6.0f, 0.0f), "glides to the target");
    // A still cursor in view follows a shift at once.
    m_cursor->Shift(qzVec3(0.0f, -2.0f, 0.0f));
    ExpectNear(m_cursor->GetShownPosition(), qzVec3(8.0f, 4.0f, 0.0f), "followed the list");

    // From an end point out of reach the next move snaps.
    m_cursor->MoveTo(qzVec3(0.0f, -45.0f, 0.0f), false);
    m_cursor->Advance(0.2f);
    m_cursor->MoveTo(qzVec3(1.0f, 1.0f, 0.0f), false);
    EXPECT_FALSE(m_cursor->IsGliding());
    ExpectNear(m_cursor->GetShownPosition(), qzVec3(1.0f, 1.0f, 0.0f), "snapped from far away");
}

TEST_F(CardCursorTest, TheCornerStyleUsesTheMenuCornerInTheCursorPaletteMirroredPerCorner) {
    const qzVec3 mirror[4] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(m_cursor->GetCorner(k)->IsAnb(CardCursor::kBank));
        EXPECT_TRUE(m_cursor->GetCorner(k)->IsSequence("cursor"));
    }
    m_cursor->SetCornerStyle(true);
    qzTexture* palette = m_palettes->GetPalette(158, true);
    ASSERT_NE(palette, nullptr);
    for (int32_t k = 0; k < 4; ++k) {
        qzAnimComponent* corner = m_cursor->GetCorner(k);
        EXPECT_TRUE(corner->IsAnb("menus/cornerCursor.anb")) << k;
        EXPECT_TRUE(corner->IsSequence("cursor_LL")) << k;
        EXPECT_EQ(corner->m_basePalette, palette) << k;
        ExpectNear(corner->m_scale, mirror[k], "mirrored");
    }
    m_cursor->SetCornerStyle(false);
    EXPECT_TRUE(m_cursor->GetCorner(2)->IsAnb(CardCursor::kBank));
    EXPECT_TRUE(m_cursor->GetCorner(2)->IsSequence("cursor"));
}

}  // namespace card_cursor_test
