// The campaign meter: frame pieces and filled cells by kind and fill, the reaper's long frame held to its
// pieces, the pulse's tints.
#include <gtest/gtest.h>

#include <memory>

#include "hud/HudTables.h"
#include "hud/InterfaceRig.h"
#include "hud/MeterHUD.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace meter_hud_test {

// Campaign meters are built on the screen pass, given a fill, a look or a pulse, and read back
// through their sprites. SetFill turns the maximum into a number of shown frame pieces and the
// current value into filled cells, which are either one stretched sprite or separate ones. Update
// advances the pulse and its tint, while SetLook swaps the cell's sequence and the overheat icon.
// The meter builds its full set of pieces up front and hides those it does not need, so the tests
// count visible pieces.
class MeterHUDTest : public InterfaceRig {
protected:
    static int32_t ShownPieces(const MeterHUD& meter) {
        int32_t shown = 0;
        // Goes through the pieces that were built, not those in use, and turns the flag into 0 or
        // 1 so that the sum is a count.
        for (int32_t i = 0; i < meter.m_pieceCount; ++i) shown += meter.m_frame[i]->m_visible ? 1 : 0;
        return shown;
    }
    qzRenderPass* Pass() const { return qzRenderPass::Get(qzRenderPass::kPass_Screen); }
};

TEST_F(MeterHUDTest, FramePiecesAndFilledCellsFollowTheMaximumAndTheFill) {
    // Cells are cut down to whole numbers, never rounded: 64 * 0.41 = 26.24 gives 26, and 25.5
    // gives 25.
    const struct {
        int32_t kind;
        uint8_t maximum, current;
        int32_t pieces, cells;
    } cases[] = {
        {0, 100, 50, 4, 25},   // 51 cells x 1.0 x 0.5, truncated
        {0, 50, 50, 2, 25},    // 51 x 0.5
        {1, 41, 41, 3, 26},    // 0.41 > 0.4; 64 x 0.41
        {2, 20, 13, 1, 13},    // 20 / 13 pieces; the reaper's health fills a cell a point
        {2, 169, 169, 13, 169},
        {2, 221, 221, 13, 221},  // 221 / 13 = 17 pieces: held to the frame's 13
    };
    for (const auto& c : cases) {
        MeterHUD meter(c.kind, false, nullptr, Pass(), qzVec3(2.0f, 1.0f, 0.0f), qzVec3());
        meter.SetFill(c.maximum, c.current);
        // The cast makes the byte print as a number; a uint8_t would go to the stream as a
        // character.
        EXPECT_EQ(ShownPieces(meter), c.pieces) << "kind " << c.kind << " maximum " << int(c.maximum);
        EXPECT_EQ(meter.GetFilledCells(), c.cells) << "kind " << c.kind << " maximum " << int(c.maximum);
        // The filled count may go beyond the cells there are, as with 221, but the stretch of the
        // one drawn cell stops at the cell count.
        const float stretched = float(std::min(c.cells, meter.m_cellCount));
        EXPECT_EQ(meter.GetCell(0)->m_scale.x, stretched);
        const int32_t last = c.pieces - 1;
        // The last shown piece carries the closing end, frame 2. A piece that stands alone is the
        // first as well and keeps frame 0.
        EXPECT_EQ(meter.m_frame[last]->GetFrameIndex(), c.pieces == 1 ? 0u : 2u);
    }
}

TEST_F(MeterHUDTest, SeparateCellsShowOnlyTheFilledOnes) {
    MeterHUD meter(0, true, nullptr, Pass(), qzVec3(), qzVec3());
    meter.SetFill(100, 50);
    // The same 25 cells as in the joined meter, but as sprites of their own: cells 0 to 24 show
    // and the rest stay hidden.
    for (int32_t i = 0; i < meter.m_cellCount; ++i) EXPECT_EQ(meter.GetCell(i)->m_visible != 0, i < 25) << "cell " << i;
}

TEST_F(MeterHUDTest, APulseTintsTheFrameAndEndsWhite) {
    MeterHUD meter(0, false, nullptr, Pass(), qzVec3(), qzVec3());
    meter.SetFill(100, 100);
    meter.m_pulseTime = 1.0f;
    // The tint is taken from the time before this step is subtracted. At 59/60 the sine would
    // already be about 0.26, and the tint would no longer be 127.
    meter.Update(kStep);
    // sin(1.0 x 5 pi) = 0, so p = 0.5: red and blue 127, green 255.
    const uint8_t* tint = meter.m_frame[0]->m_sprite.m_colour;
    EXPECT_EQ(tint[0], 127);
    EXPECT_EQ(tint[1], 255);
    EXPECT_EQ(tint[2], 127);
    // With the first update this makes 61 steps for a pulse of one second, so the time would fall
    // below zero if it were not held at exactly 0.
    for (int frame = 0; frame < 60; ++frame) meter.Update(kStep);
    EXPECT_EQ(meter.m_pulseTime, 0.0f);
    for (int32_t i = 0; i < 4; ++i) {
        const uint8_t* colour = meter.m_frame[i]->m_sprite.m_colour;
        // The four bytes joined by AND give 255 only when each of them is 255, so one check covers
        // the white and the full alpha.
        EXPECT_EQ(colour[0] & colour[1] & colour[2] & colour[3], 255) << "piece " << i;
    }
}

TEST_F(MeterHUDTest, TheOverheatLookShowsTheIcon) {
    // The last vector is the icon's place, and the icon stands 0.8 to its right: 5.0 + 0.8 = 5.8.
    MeterHUD meter(1, false, nullptr, Pass(), qzVec3(), qzVec3(5.0f, 0.0f, 0.0f));
    ASSERT_NE(meter.GetOverheatIcon(), nullptr);
    EXPECT_FLOAT_EQ(meter.GetOverheatIcon()->m_position.x, 5.8f);
    meter.SetLook(2);
    EXPECT_TRUE(meter.GetOverheatIcon()->m_visible);
    EXPECT_TRUE(meter.GetCell(0)->IsSequence("plagueMeterOverheat"));
    // Going back must undo both changes, the icon and the cell's sequence.
    meter.SetLook(0);
    EXPECT_FALSE(meter.GetOverheatIcon()->m_visible);
    EXPECT_TRUE(meter.GetCell(0)->IsSequence("vorozerMeter"));
}

TEST_F(MeterHUDTest, TheSpriteHelpersReachEveryPieceOfTheMeter) {
    MeterHUD meter(1, false, nullptr, Pass(), qzVec3(), qzVec3());
    // The helpers get only the list of children, so this also shows that the pieces and the cell
    // hang there.
    SetAllSpritesVisible(&meter.m_children, false);
    for (int32_t i = 0; i < meter.m_pieceCount; ++i) EXPECT_FALSE(meter.m_frame[i]->m_visible) << "piece " << i;
    EXPECT_FALSE(meter.GetCell(0)->m_visible);
    qzTexture* palette = reinterpret_cast<qzTexture*>(&meter);  // only compared, never drawn
    SetAllSpritesPalette(&meter.m_children, palette);
    SetAllSpritesColor(&meter.m_children, palette);
    EXPECT_EQ(meter.GetOverheatIcon()->m_sprite.m_palette, palette);
    EXPECT_EQ(meter.m_frame[4]->m_basePalette, palette);
    // Takes the made-up pointer out again before the meter is destroyed, so that nothing can use
    // it as a texture.
    SetAllSpritesPalette(&meter.m_children, nullptr);
    SetAllSpritesColor(&meter.m_children, nullptr);
}

}  // namespace meter_hud_test
