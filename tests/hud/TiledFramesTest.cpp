// Tiled frames and the corner cursor, read from the CPU copies of their vertices and their corner sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "hud/InterfaceRig.h"
#include "qzAnimComponent.h"
#include "qzFont.h"
#include "qzMenuItem.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace tiled_frames_test {
// Small against the 1.6-unit tile, so a tile one cell off or turned the wrong way still fails.
constexpr float kNear = 0.01f;

// Where a tile's vertex 0 lies from its tile origin for each rotation of a 1.6-unit tile whose origin is its
// upper-left corner (the turn about that corner, then the shift back into the cell).
const float kVertexZero[4][2] = {{0.0f, 0.0f}, {0.0f, -1.6f}, {1.6f, 0.0f}, {1.6f, -1.6f}};

// What a tile must hold once every pass of Build has run. The rotation counts quarter turns and
// indexes kVertexZero, so it must stay within 0 to 3.
struct Written {
    const char* name;
    int rotation;
};

// Reads a frame's vertex array directly. A tile has four vertices of five floats each (x, y, z,
// then two texture coordinates), which makes 20 floats per tile, and tiles run row by row from the
// top left.
class TiledFramesTest : public InterfaceRig {
protected:
    // The tile shows the named tile turned by rotation: its texture coordinates and its vertex 0's place.
    static void ExpectTile(TiledRectAnim& frame, uint32_t tile, const Written& expected, const std::string& label) {
        // This stride comes from kVertexFloats, while the loop below and the other helpers write
        // it out as 5 and 20. They agree only as long as a vertex has five floats.
        const float* v = frame.GetVertices() + tile * 4 * TiledRectAnim::kVertexFloats;
        const float* t = frame.FindTileFrame(expected.name).quad;
        ASSERT_NE(t, nullptr) << label;
        // Tile origins step right by 1.6 per column and down by 1.6 per row. Tile 5 of a
        // three-column frame is column 2, row 1, so its origin is (3.2, -1.6).
        const float ox = float(tile % frame.GetColumns()) * 1.6f, oy = -float(tile / frame.GetColumns()) * 1.6f;
        // Vertex 0 is enough to tell the turn, because the four entries of kVertexZero differ from
        // each other by a whole tile on at least one axis.
        EXPECT_NEAR(v[0] - ox, kVertexZero[expected.rotation][0], kNear) << label << " tile " << tile;
        EXPECT_NEAR(v[1] - oy, kVertexZero[expected.rotation][1], kNear) << label << " tile " << tile;
        // A turn moves the vertex positions and leaves the texture coordinates with their
        // vertices, so these compare with the unturned quad whatever the expected rotation is.
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(v[k * 5 + 3], t[k * 5 + 3]) << label << " tile " << tile << " vertex " << k;
            EXPECT_FLOAT_EQ(v[k * 5 + 4], t[k * 5 + 4]) << label << " tile " << tile << " vertex " << k;
        }
    }
    // The top and the left edge of a tile, whatever its turn.
    static float VertexY(const TiledRectAnim& frame, uint32_t tile) {
        const float* v = frame.GetVertices() + tile * 20;
        return std::max(std::max(v[1], v[6]), std::max(v[11], v[16]));
    }
    // Which vertex is leftmost depends on the turn, so the smallest x of all four is taken.
    static float VertexX(const TiledRectAnim& frame, uint32_t tile) {
        const float* v = frame.GetVertices() + tile * 20;
        return std::min(std::min(v[0], v[5]), std::min(v[10], v[15]));
    }
    // Visibility is read from depth: a tile counts as shown only if all four z values are exactly
    // 0. A hidden tile keeps its place in the array, so the tile indices stay valid.
    static bool Shown(const TiledRectAnim& frame, uint32_t tile) {
        const float* v = frame.GetVertices() + tile * 20;
        return v[2] == 0.0f && v[7] == 0.0f && v[12] == 0.0f && v[17] == 0.0f;
    }
};

// Corners and edges share tiles when a frame is a single row or column, so the order of the writes
// decides what is left. Each case lists only the final content of every tile.
TEST_F(TiledFramesTest, PassesWriteCornersAndEdgesInOrderLaterOnesWinning) {
    struct Case {
        const char* label;
        int32_t style;
        uint32_t columns, rows;
        bool singleColumnTiles;
        std::vector<Written> tiles;  // by tile index
    };
    // In the 3x3 case the corners turn 0, 2, 1, 3 (upper left, upper right, lower left, lower
    // right) and the edges 0, 1, 2, 3 (top, left, right, bottom). In a 1x1 frame all four corners
    // land on tile 0, and the lower-left one with turn 1 remains. Style 3 has its own bars for top
    // and bottom, which stay at turn 0 while its corners still turn.
    const Case cases[] = {
        {"1x1: the lower-left corner writes last", 2, 1, 1, false, {{"cornerOut", 1}}},
        {"one row: lower corners and the bottom edge win", 2, 3, 1, false, {{"cornerOut", 1}, {"barThin", 3}, {"cornerOut", 3}}},
        {"3x3 nine-slice", 2, 3, 3, false,
         {{"cornerOut", 0}, {"barThin", 0}, {"cornerOut", 2}, {"barThin", 1}, {"black", 0}, {"barThin", 2}, {"cornerOut", 1},
          {"barThin", 3}, {"cornerOut", 3}}},
        {"overrides unrotated", 3, 3, 2, false,
         {{"cornerIn", 0}, {"barNorth", 0}, {"cornerIn", 2}, {"cornerIn", 1}, {"barSouth", 0}, {"cornerIn", 3}}},
        {"one column with single-column tiles", 2, 1, 3, true, {{"cornerIn", 0}, {"barWest", 0}, {"cornerOutL", 0}}},
    };
    for (const Case& c : cases) {
        TiledRectAnim frame(c.style, false);
        // The names must be in place before Build, which picks the tiles. The 1x1 case also has
        // one column but leaves them unset, so it covers the fallback to the ordinary corner
        // pieces.
        if (c.singleColumnTiles) {
            frame.m_singleTop = "cornerIn";
            frame.m_singleMiddle = "barWest";
            frame.m_singleBottom = "cornerOutL";
        }
        frame.Build(c.columns, c.rows);
        // ExpectTile reads straight through this pointer, so a frame without vertices has to stop
        // the test here.
        ASSERT_NE(frame.GetVertices(), nullptr) << c.label;
        for (uint32_t tile = 0; tile < c.tiles.size(); ++tile) ExpectTile(frame, tile, c.tiles[tile], c.label);
    }
}

// The base turn is added to each tile's own turn and taken modulo 4. The centre goes from 0 to 1,
// and the lower-right corner from 3 to 4, which is 0 again.
TEST_F(TiledFramesTest, ABaseRotationAddsToEveryTileAndWrapsPastThreeTurns) {
    TiledRectAnim frame(2, false);
    frame.m_baseRotation = 1;
    frame.Build(3, 3);
    ExpectTile(frame, 4, {"black", 1}, "centre turned once");
    ExpectTile(frame, 8, {"cornerOut", 0}, "lower-right: 3 + 1 wraps to 0");
}

// The x offset is -0.8 per column, and the y offset is 1.6 for each whole pair of rows. With 5
// columns and 4 rows that gives -4.0 and 3.2; 3 rows count as one pair and give 1.6, and a single
// row gives 0.
TEST_F(TiledFramesTest, CentreOffsetIsMinusColumnsTimesPointEightAndWholeRowHalves) {
    struct Case {
        uint32_t columns, rows;
        float x, y;
    };
    for (const Case& c : {Case{4, 3, -3.2f, 1.6f}, Case{5, 4, -4.0f, 3.2f}, Case{1, 1, -0.8f, 0.0f}}) {
        TiledRectAnim frame(4, true);
        frame.m_tileScale = 2.0f;  // neither the scale nor half rows count
        frame.Build(c.columns, c.rows);
        EXPECT_FLOAT_EQ(frame.GetCenterOffset().x, c.x) << c.columns;
        EXPECT_FLOAT_EQ(frame.GetCenterOffset().y, c.y) << c.rows;
        // The centre offset is added as the position is stored, so m_position differs from the
        // values passed in. The 4 by 3 frame put at (1, 2) ends up at (-2.2, 3.6).
        frame.SetPosition(1.0f, 2.0f, 3.0f);
        EXPECT_FLOAT_EQ(frame.m_position.x, 1.0f + c.x);
        EXPECT_FLOAT_EQ(frame.m_position.y, 2.0f + c.y);
    }
}

// With two columns, tiles 0, 2, 4 and 6 are the first tiles of rows 0 to 3. The caps start next to
// each other in the middle, and the middle row hidden at the start appears as they move apart.
TEST_F(TiledFramesTest, OpeningFourRowsSlidesTheCapsOutFromTheMiddle) {
    TiledRectAnim frame(2, false);
    frame.m_animatable = 1;
    frame.Build(2, 4);
    frame.Open();
    // Rows 0 and 3 start at rows 1 and 2; of the middle rows only row 2 shows.
    EXPECT_NEAR(VertexY(frame, 0), -1.6f, kNear);
    // Tile 6 begins row 3, whose resting top edge is -4.8; it starts one row higher, at -3.2.
    EXPECT_NEAR(VertexY(frame, 6), -3.2f, kNear);
    EXPECT_FALSE(Shown(frame, 2));
    EXPECT_TRUE(Shown(frame, 4));
    EXPECT_TRUE(frame.IsAnimating());
    // The tiles come to rest before the animation ends. After two updates of 1/30 s every row is
    // in place, yet IsAnimating turns false only after the fourth, so code waiting on it waits
    // longer than the movement lasts.
    frame.Update(1.0f / 30.0f);
    EXPECT_TRUE(frame.IsAnimating());
    frame.Update(1.0f / 30.0f);
    for (uint32_t tile = 0; tile < 8; ++tile) {
        EXPECT_NEAR(VertexY(frame, tile), -1.6f * float(tile / 2), kNear) << tile;
        EXPECT_TRUE(Shown(frame, tile)) << tile;
    }
    frame.Update(1.0f / 30.0f);
    EXPECT_TRUE(frame.IsAnimating()) << "three rows counted";
    frame.Update(1.0f / 30.0f);
    EXPECT_FALSE(frame.IsAnimating());

    // Closing takes the same four updates and leaves the caps where opening found them, one row in
    // from their resting places.
    frame.Close();
    for (int step = 0; step < 4; ++step) frame.Update(1.0f / 30.0f);
    EXPECT_FALSE(frame.IsAnimating());
    EXPECT_NEAR(VertexY(frame, 0), -1.6f, kNear) << "closed: the caps back in the middle";
    EXPECT_NEAR(VertexY(frame, 6), -3.2f, kNear);
}

// StepAnimation is called directly with the mode set by hand, so the result is the first step
// alone, independent of Open and of any elapsed time.
TEST_F(TiledFramesTest, WideningStartsTheSideColumnsTwelveTilesOut) {
    for (bool bothEnds : {false, true}) {
        TiledRectAnim frame(2, false);
        frame.m_animatable = 1;
        frame.Build(25, 2);
        frame.m_stepAmount = 2;
        frame.m_centreBothEnds = bothEnds ? 1 : 0;
        frame.m_mode = TiledRectAnim::kMode_Opening;
        frame.StepAnimation();
        // Column 0 starts at 12 * 1.6 = 19.2. Column 24 rests at 38.4: with both ends centred it
        // moves 12 tiles left and also starts at 19.2, otherwise it moves 12 tiles right to 57.6.
        EXPECT_NEAR(VertexX(frame, 0), 12 * 1.6f, kNear) << "column 0, 12 tiles right";
        EXPECT_NEAR(VertexX(frame, 24), 24 * 1.6f + (bothEnds ? -12 : 12) * 1.6f, kNear) << bothEnds;
        EXPECT_FALSE(Shown(frame, 1));
        EXPECT_TRUE(frame.IsAnimating());
    }
}

// The same frame is built twice with different widths, so the hiding has to be repeated for each
// Build and follow the new row length: tiles 4 to 7 with four columns, tiles 6 to 11 with six.
TEST_F(TiledFramesTest, StyleThirteenHidesItsSecondRowAfterEveryBuild) {
    TiledRectAnim frame(13, false);
    for (uint32_t columns : {4u, 6u}) {
        frame.Build(columns, 3);
        for (uint32_t tile = 0; tile < columns * 3; ++tile) {
            EXPECT_EQ(Shown(frame, tile), tile < columns || tile >= 2 * columns) << columns << " tile " << tile;
        }
    }
}

TEST_F(TiledFramesTest, DrawsOneBatchInItsPassAndLeavesItWhenHidden) {
    TiledRectAnim frame(2, false);
    frame.m_depth = -2.0f;
    frame.Build(4, 2);
    frame.m_position = qzVec3(1.0f, 2.0f, 0.5f);
    // The position was assigned directly, so a zero-length update passes it on to the render
    // object without advancing time.
    frame.Update(0.0f);
    EXPECT_TRUE(frame.GetRenderObject().IsInPass());
    // Eight tiles of four vertices each make the 32, all in one render object.
    EXPECT_EQ(frame.GetRenderObject().m_vertexCount, 32u);
    EXPECT_FLOAT_EQ(frame.GetRenderObject().GetZ(), -1.5f) << "the depth adds to z";
    frame.SetVisible(false);
    EXPECT_FALSE(frame.GetRenderObject().IsInPass());
}

// A frame is drawn as one batch, which leaves room for one texture only, so Build asserts on a
// bank with two images.
TEST_F(TiledFramesTest, ABankOfSeveralTexturesIsRefused) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(16, 16, 0xffffffffu), fixture::SolidAnbImage(16, 16, 0xff0000ffu)};
    recipe.sequences = {{"black", {{0, 0.1f, {}}}, {}}};
    m_folder->Write("HUD/twoTextures.anb", fixture::WriteAnb(recipe));
    TiledRectAnim frame(2, false);
    frame.m_bankPath = "HUD/twoTextures.anb";
    // EXPECT_DEATH matches the assertion text as well, so dying for another reason, such as a
    // sequence this small bank lacks, does not pass. The call runs in a child process, and the
    // frame here stays unbuilt.
    EXPECT_DEATH(frame.Build(2, 2), "m_singleTexture");
}

// The item has only a transform, with no text or anim to measure, so the cursor falls back to a
// fixed box around the transform's position.
TEST_F(TiledFramesTest, CursorFramesABareItemAndPulsesOnItsRhythm) {
    qzMenuItem item;
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = qzVec3(2.0f, 3.0f, 0.0f);
    item.AddComponent(transform, true);
    CornerCursor cursor;
    cursor.m_moveSound = CornerCursor::kMenuMoveSound;
    cursor.SetTarget(&item, true);
    // Corners in the order lower left, lower right, upper left, upper right, relative to the item.
    // The box is 2 units wide and 2 high, with its middle 0.2 below the item.
    const float at[4][2] = {{-1.0f, -1.2f}, {1.0f, -1.2f}, {-1.0f, 0.8f}, {1.0f, 0.8f}};
    // A pulse pushes every corner outwards by the same amount on both axes, so the sign of the
    // push follows the side the corner is on.
    auto expectCorners = [&](float push, const char* label) {
        for (int c = 0; c < 4; ++c) {
            const qzVec3& p = cursor.GetCorner(c)->m_position;
            EXPECT_NEAR(p.x, 2.0f + at[c][0] + (at[c][0] < 0 ? -push : push), 1e-4f) << label << " corner " << c;
            EXPECT_NEAR(p.y, 3.0f + at[c][1] + (at[c][1] < 0 ? -push : push), 1e-4f) << label << " corner " << c;
        }
    };
    expectCorners(0.0f, "fitted");
    // The pulse clock restarts here so that the steps below add up to the times in the labels:
    // 0.85, 1.0 and 1.7 seconds.
    cursor.m_pulseTime = 0.0f;
    cursor.Update(0.85f);
    expectCorners(0.1f, "0.85 s");
    cursor.Update(0.15f);
    expectCorners(0.1f, "1.0 s");
    cursor.Update(0.7f);
    expectCorners(0.0f, "1.7 s");
    EXPECT_TRUE(m_sounds->Plays().empty()) << "a silent move";
    // The target is the same item as before and the sound still plays, so the cursor does not
    // compare targets. The second argument set to true is what kept the first move silent.
    cursor.SetTarget(&item, false);
    EXPECT_EQ(m_sounds->Plays(), (std::vector<qzSoundRecorder::Play>{{CornerCursor::kSoundScene, 72}}));
    cursor.m_moveSound = -1;
    cursor.SetTarget(&item, false);
    EXPECT_EQ(m_sounds->Plays().size(), 1u) << "a move sound of -1 never plays";
}

// The item has both a transform and an anim with a collision box. The transform stands far off at
// (9, 9), so a cursor fitted to the wrong component fails clearly.
TEST_F(TiledFramesTest, CursorFitsAnAnimsCollisionBoxScaled) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(8, 8, 0xffffffffu)};
    recipe.sequences = {{"idle", {{0, 0.1f, {{"world_collision", fixture::kAnbProperty_Rect, {10, -20, 6, 8, 0}}}}}, {}}};
    m_folder->Write("objects/boxed.anb", fixture::WriteAnb(recipe));
    qzMenuItem item;
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = qzVec3(9.0f, 9.0f, 0.0f);
    item.AddComponent(transform, true);
    qzAnimComponent* anim = new qzAnimComponent(nullptr);
    anim->SetAnb("objects/boxed.anb");
    anim->Play("idle");
    anim->m_position = qzVec3(3.0f, 4.0f, 0.0f);
    anim->StoreOffset(qzVec3(0.5f, 0.25f, 0.0f));
    item.AddComponent(anim, true);
    // Size and place are asked of the anim itself, which keeps the expectations independent of how
    // the bank's rectangle is converted to world units.
    const qzVec3 size = anim->GetPropertyRectSize("world_collision");
    const qzVec3 place = anim->GetPropertyRectPosition("world_collision");
    // A missing property could give a zero box, and the checks on the half extents would then
    // prove nothing.
    ASSERT_NE(size.x, 0.0f);
    CornerCursor cursor;
    cursor.m_fitScale = 2.0f;
    cursor.StoreOffset(qzVec3(0.0f, 0.0f, -4.0f));  // an earlier target's depth
    cursor.SetTarget(&item, true);
    // The rectangle's size is used as the half extent directly, multiplied by the fit scale and
    // not divided by two.
    EXPECT_FLOAT_EQ(cursor.m_halfExtents.x, size.x * 2.0f);
    EXPECT_FLOAT_EQ(cursor.m_halfExtents.y, size.y * 2.0f);
    EXPECT_EQ(cursor.m_parent, anim) << "attached to the anim";
    // The cursor's place is the sum of the anim's position, the anim's stored offset and the box's
    // place within the anim.
    EXPECT_NEAR(cursor.m_position.x, 3.0f + 0.5f + place.x, 1e-5f);
    EXPECT_NEAR(cursor.m_position.y, 4.0f + 0.25f + place.y, 1e-5f);
    EXPECT_EQ(cursor.m_localOffset.z, 0.0f) << "the fit starts from no offset";
}

TEST_F(TiledFramesTest, CursorAroundAKanjiTextDropsTheNudgeAndShrinks) {
    WritePixelTestFont("fonts/kanji_test.fnt");
    float centreY[2] = {}, halfY[2] = {};
    const char* fonts[2] = {InterfaceTables::kMenuFont, "fonts/kanji_test.fnt"};
    for (int i = 0; i < 2; ++i) {
        qzTextComponent text;
        text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), fonts[i], "AB", 0xFFFFFFFFu, 0, qzVec3(1.0f, 1.0f, 1.0f), 0,
                   0, false, false, qzTextBox{});
        text.m_position = qzVec3(4.0f, 2.0f, 0.0f);
        text.Update(0.0f);
        CornerCursor cursor;
        // With no lower limit on the extents the short text shows its own size; a limit could hide
        // the 0.1 difference between the fonts.
        cursor.m_minHalfExtent = 0.0f;
        cursor.MeasureText(&text);
        centreY[i] = cursor.m_position.y;
        halfY[i] = cursor.m_halfExtents.y;
        EXPECT_NEAR(cursor.m_halfExtents.x, text.GetTextWidth() * 0.5f, 1e-5f);
    }
    EXPECT_NEAR(centreY[0], 2.1f, 1e-5f);
    EXPECT_NEAR(centreY[1], 2.0f, 1e-5f);
    EXPECT_NEAR(halfY[0] - halfY[1], 0.1f, 1e-5f);
}
// Alignment decides which part of the text lies at its position, and the cursor has to move from
// there to the text's middle. Left-aligned text has its middle half a width to the right,
// bottom-aligned text half a line up. When left and horizontal centring are both set, centring
// wins.
TEST_F(TiledFramesTest, CursorAroundATextFollowsItsAlignment) {
    using Font = qzRenderObjectFont;
    struct Case {
        uint32_t align;
        float widths, lines;  // half widths added to x, half line heights added to y
    };
    const Case cases[] = {{0, 0, 0},
                          {Font::kAlign_Left, 1, 0},
                          {Font::kAlign_Right, -1, 0},
                          {Font::kAlign_Left | Font::kAlign_CentreX, 0, 0},
                          {Font::kAlign_Bottom, 0, 1},
                          {Font::kAlign_Top, 0, -1}};
    for (const Case& c : cases) {
        qzTextComponent text;
        text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), InterfaceTables::kMenuFont, "ABCDEFGH", 0xFFFFFFFFu,
                   c.align, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
        text.m_position = qzVec3(4.0f, 2.0f, 0.0f);
        text.Update(0.0f);
        const float halfWidth = text.GetTextWidth() * 0.5f;
        const float line = text.m_renderObject.GetCurrentFont()->GetLineHeight();
        // Makes sure the text was really measured; with no width, only the margin would tell the
        // horizontal cases apart.
        ASSERT_GT(halfWidth, 0.5f);
        CornerCursor cursor;
        cursor.m_margin = qzVec3(0.25f, 0.0f, 0.0f);
        cursor.MeasureText(&text);
        EXPECT_NEAR(cursor.m_halfExtents.x, halfWidth + 0.25f, 1e-5f) << c.align;
        // The shift includes the margin, so the cursor's aligned edge stays on the text's
        // position: for left alignment the centre is at 4 + halfWidth + 0.25 and the left edge at
        // exactly 4.
        EXPECT_NEAR(cursor.m_position.x, 4.0f + c.widths * (halfWidth + 0.25f), 1e-5f) << c.align;
        // The 2.1 is the text's y of 2.0 plus the 0.1 nudge of the menu font.
        EXPECT_NEAR(cursor.m_position.y, 2.1f + c.lines * line * 0.5f, 1e-5f) << c.align;
        text.m_position = qzVec3(0.0f, 0.0f, 0.0f);
        // No second MeasureText is needed after the text moves, as the shift was kept relative to
        // it.
        cursor.Update(0.0f);
        EXPECT_NEAR(cursor.m_position.x, c.widths * (halfWidth + 0.25f), 1e-5f) << "it moves with the text";
    }
}

// The update runs while the text is still the one-line "AB", so a cursor relying on the line count
// of that update would come out one line high.
TEST_F(TiledFramesTest, AMultiLineCursorCountsTheLinesOfATextSetSinceItsLastUpdate) {
    qzTextComponent text;
    text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), InterfaceTables::kMenuFont, "AB", 0xFFFFFFFFu, 0,
               qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{1, 4.0f, 0.0f, 0.0f});
    text.Update(0.0f);
    text.SetText("ABCD EFGH IJKL MNOP");  // wraps in the box
    CornerCursor cursor;
    cursor.m_multiLine = true;
    cursor.m_minHalfExtent = 0.0f;
    cursor.MeasureText(&text);
    // Asked only after MeasureText, so the test does not bring the count up to date on the
    // cursor's behalf.
    const int32_t lines = text.GetLineCount();
    ASSERT_GT(lines, 1);
    const float line = text.m_renderObject.GetCurrentFont()->GetLineHeight();
    // Half a line for the first line and half a line more for each further one; three lines give
    // 1.5 line heights.
    EXPECT_NEAR(cursor.m_halfExtents.y, line * 0.5f + line * float(lines - 1) * 0.5f, 1e-5f);
}

// The corners animate with 0.5 s frames, so 0.6 s puts them in the second. A colour change that
// restarted them would fall back to frame 0 and make the cursor stutter.
TEST_F(TiledFramesTest, ACursorsColourChangeKeepsItsCornersFramesAndRunsOn) {
    CornerCursor cursor;
    cursor.Update(0.6f);  // the corners' second frame of 0.5 s
    ASSERT_EQ(cursor.GetCorner(0)->GetFrameIndex(), 1u);
    // The colours are applied one after another to the same cursor with no update between, so each
    // change has to carry on the time left by the previous one.
    for (void (CornerCursor::*colour)() : {&CornerCursor::SetColorRed, &CornerCursor::SetColorGreen, &CornerCursor::SetColorDefault}) {
        (cursor.*colour)();
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(cursor.GetCorner(c)->GetFrameIndex(), 1u) << c;
            EXPECT_NEAR(cursor.GetCorner(c)->GetSequenceTime(), 0.6f, 1e-5f) << c;
            EXPECT_NE(cursor.GetCorner(c)->GetShownImage(), nullptr) << "drawn until the next frame too";
        }
    }
}

// A menu item can be deleted while the cursor is attached to its transform. The cursor has to
// detach on OnRemove, or its next Update would read a freed parent.
TEST_F(TiledFramesTest, CursorLetsGoOfTheItemItsMenuDeletesAndStaysWhereItIs) {
    qzMenuItem item, other;
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = qzVec3(2.0f, 3.0f, 0.0f);
    item.AddComponent(transform, true);
    CornerCursor cursor;
    // Calls go through the listener interface, the way a menu reports its selections and removals.
    qzMenuListener& listener = cursor;
    listener.OnSelect(&item, true);
    ASSERT_EQ(cursor.m_parent, transform);
    listener.OnRemove(&other);
    EXPECT_EQ(cursor.m_parent, transform) << "another item went";
    listener.OnRemove(&item);
    EXPECT_EQ(cursor.m_parent, nullptr);
    // The transform still exists in this test, so moving it shows whether the cursor really let
    // go: it must stay at (2, 3).
    transform->m_position = qzVec3(7.0f, 7.0f, 0.0f);
    cursor.Update(0.0f);
    EXPECT_NEAR(cursor.m_position.x, 2.0f, 1e-5f);
    EXPECT_NEAR(cursor.m_position.y, 3.0f, 1e-5f);
}
}  // namespace tiled_frames_test
