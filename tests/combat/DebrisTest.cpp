/*
 * Steps single Debris pieces by hand and checks how their timers, gravity, animation and type
 * table work together. Most tests make a piece with the fixture's Piece(), set one field such as
 * m_hideTime or m_floorY, and then advance it with Run() or Update(). The order of the timers
 * matters: a hidden piece neither moves nor ages, while a shaking one ages without falling. Step
 * sizes are chosen so that a check falls just before or just after the moment when something
 * changes.
 */
#include "combat/Debris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "save/BodySwap.h"
#include "objects/EntityTreeActive.h"
#include "qzAnimComponent.h"
#include "combat/EffectsFixture.h"

namespace debris_test {

namespace {
constexpr float kStep = 1.0f / 64.0f;  // exact in binary: 192 steps make 3.0 s
// A quarter turn in radians, the step in which the rotation of type 2 changes.
constexpr float kHalfPi = 1.57079633f;

class DebrisTest : public EffectsFixture {};
}  // namespace

// Spot checks tie row numbers to their contents, since types are used as plain indexes. If a row
// is added, the limit of 88 in the clamping test and the rejected type 89 in the spawner tests
// must change too.
TEST_F(DebrisTest, TypeTableHasEveryRow) {
    EXPECT_EQ(sizeof(Debris::kTypes) / sizeof(Debris::kTypes[0]), 89u);
    EXPECT_STREQ(Debris::kTypes[0].bank, "objects/dirtPile.anb");
    EXPECT_STREQ(Debris::kTypes[18].sequence, "chainLink");
    EXPECT_EQ(Debris::kTypes[29].palette, 145);
    EXPECT_STREQ(Debris::kTypes[66].sequence, "small");
    EXPECT_STREQ(Debris::kTypes[88].bank, "objects/lightningBall.anb");
    EXPECT_EQ(Debris::kTypes[88].flags, Debris::kType_Forever);
}

// Gravity is 120 and the fall is capped at 32, which is reached after 32 / 120, about 0.27 s. The
// check at 0.25 s is therefore still uncapped: the speed is -30 and the drop 0.5 * 120 * 0.0625 =
// 3.75.
TEST_F(DebrisTest, DefaultPieceHoldsItsFrameFallsAtGravityUpToTheCapAndDiesAtThreeSeconds) {
    Debris* piece = Piece(9, qzVec3(), qzVec3(0.0f, 100.0f, 0.0f));
    EXPECT_FLOAT_EQ(piece->m_pAnim->GetSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(piece->GetDepth(), -1.0f);
    EXPECT_TRUE(piece->m_flags & kEntityFlag_TreeInactive);

    Run(piece, kStep, 16);  // 0.25 s: the two half steps make the fall exact
    EXPECT_FLOAT_EQ(piece->m_velocity.y, -30.0f);
    EXPECT_FLOAT_EQ(piece->GetPosition().y, 100.0f - 0.5f * 120.0f * 0.25f * 0.25f);
    EXPECT_EQ(piece->m_pAnim->GetFrameIndex(), 0u);

    // 16 + 175 = 191 steps, one short of the 192 that make up the lifetime of 3 s, so the next
    // update must be the one that ends the piece.
    Run(piece, kStep, 175);  // 2.984375 s
    EXPECT_FLOAT_EQ(piece->m_velocity.y, -32.0f);
    EXPECT_FALSE(piece->IsDead());
    piece->Update(kStep);
    EXPECT_TRUE(piece->IsDead());
}

TEST_F(DebrisTest, DeepTypesDrawBehindAndFallSlowly) {
    struct Row {
        int32_t type;
        float depth;
        float cap;
    };
    for (const Row& row : {Row{9, -1.0f, -32.0f}, Row{17, 4.0f, -1.6f}, Row{18, 4.0f, -1.6f}, Row{19, 4.0f, -1.6f}}) {
        Debris* piece = Piece(row.type);
        EXPECT_FLOAT_EQ(piece->GetDepth(), row.depth) << row.type;
        // One second is long enough for the pieces to reach their caps, 32 for type 9 and a
        // twentieth of that, 1.6, for the three chain types.
        Run(piece, kStep, 64);
        EXPECT_FLOAT_EQ(piece->m_velocity.y, row.cap) << row.type;
    }
}

// The starting speed of -50 is already past the usual cap of -32, so it would be cut if the cap
// were applied without gravity.
TEST_F(DebrisTest, WithoutGravityTheFallIsNotCapped) {
    Debris* piece = Piece(9, qzVec3(0.0f, -50.0f, 0.0f));
    piece->m_gravity = 0.0f;
    Run(piece, kStep, 10);
    EXPECT_FLOAT_EQ(piece->m_velocity.y, -50.0f);
}

// A piece made directly is held to the nearest row, 200 to 88 and -3 to 0, so its type can be used
// as an index into kTypes.
TEST_F(DebrisTest, OutOfRangeTypesAreHeldInsideTheTable) {
    EXPECT_EQ(Piece(200)->m_type, 88);
    EXPECT_EQ(Piece(-3)->m_type, 0);
}

TEST_F(DebrisTest, HiddenPieceIsFrozenAndAgelessThenShowsAtSpeedOne) {
    Debris* piece = Piece(9, qzVec3(1.0f, 0.0f, 0.0f), qzVec3(5.0f, 5.0f, 0.0f));
    piece->m_hideTime = 0.2f;
    // Four steps make 0.16 s, still inside the 0.2 s. The fifth lands right on the limit, where
    // rounding decides, so the test takes two more before it expects the piece to show.
    Run(piece, 0.04f, 4);
    EXPECT_FALSE(piece->m_pAnim->m_visible);
    EXPECT_FLOAT_EQ(piece->m_pAnim->GetSpeed(), 0.0f);
    EXPECT_EQ(piece->GetPosition(), qzVec3(5.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(piece->m_lifetime, 3.0f);
    Run(piece, 0.04f, 2);
    EXPECT_TRUE(piece->m_pAnim->m_visible);
    // A default piece has speed 0 and holds its frame; coming out of hiding sets it to 1, so a
    // delayed piece animates.
    EXPECT_FLOAT_EQ(piece->m_pAnim->GetSpeed(), 1.0f);
    EXPECT_GT(piece->GetPosition().x, 5.0f);
}

TEST_F(DebrisTest, BlinkingStartsAtTheTimerAndTogglesEveryPeriod) {
    Debris* piece = Piece(9);
    piece->m_blinkTimer = 0.016f;
    piece->Update(0.008f);
    EXPECT_TRUE(piece->m_pAnim->m_visible);
    piece->Update(0.008f);
    EXPECT_FALSE(piece->m_pAnim->m_visible);
    // After the first toggle at 0.016 s, each next one must come later than 0.04 s and no later
    // than 0.06 s after the one before.
    for (bool shown : {true, false, true}) {
        piece->Update(0.04f);
        EXPECT_EQ(bool(piece->m_pAnim->m_visible), !shown) << "not before the period";
        piece->Update(0.02f);
        EXPECT_EQ(bool(piece->m_pAnim->m_visible), shown);
    }
}

// The 0.05 s run down to 0.03 and 0.01 in two steps. The third step of 0.02 is longer than the
// rest, so the piece moves by 10 * 0.02 = 0.2 and the 0.01 stays in m_holdTime.
TEST_F(DebrisTest, HoldLastsOnlyWhileTheStepIsShorterThanWhatIsLeft) {
    Debris* piece = Piece(9, qzVec3(10.0f, 0.0f, 0.0f));
    piece->m_gravity = 0.0f;
    piece->m_holdTime = 0.05f;
    Run(piece, 0.02f, 2);
    EXPECT_FLOAT_EQ(piece->GetPosition().x, 0.0f);
    piece->Update(0.02f);  // 0.01 s left: a longer step moves and leaves the rest
    EXPECT_FLOAT_EQ(piece->GetPosition().x, 0.2f);
    EXPECT_NEAR(piece->m_holdTime, 0.01f, 1e-6f);
    piece->Update(0.02f);
    EXPECT_FLOAT_EQ(piece->GetPosition().x, 0.4f);
}

TEST_F(DebrisTest, EndSequencePlaysOnceAndThePieceGoesTheFrameAfter) {
    Debris* piece = Piece(9);
    piece->m_pEndSequence = "dissipate";
    piece->m_lifetime = 0.5f;
    // Nine steps make 0.45 s, before the lifetime ends.
    Run(piece, 0.05f, 9);
    EXPECT_FALSE(piece->m_pAnim->IsSequence("dissipate"));
    int frames = 9;
    // Ten steps of 0.05 may add up to slightly less than 0.5 in floats, so the frame is searched
    // for and the check below allows one frame of difference.
    while (!piece->m_pAnim->IsSequence("dissipate")) {
        piece->Update(0.05f);
        ++frames;
    }
    EXPECT_NEAR(frames * 0.05f, 0.5f, 0.051f);
    EXPECT_FLOAT_EQ(piece->m_pAnim->GetSpeed(), 1.0f);
    while (piece->m_pAnim->GetLoopsLeft() != 0) {
        ASSERT_FALSE(piece->IsDead());
        piece->Update(0.05f);
        ASSERT_LT(++frames, 40);
    }
    // Running out of loops does not end the piece in the same update; the last frame stays up
    // until the next one.
    EXPECT_FALSE(piece->IsDead());
    piece->Update(0.05f);
    EXPECT_TRUE(piece->IsDead());
}

TEST_F(DebrisTest, FloorHoldsTheYWhileTheSpeedKeepsGrowing) {
    Debris* piece = Piece(9, qzVec3(), qzVec3(0.0f, 3.0f, 0.0f));
    // The floor is 1 unit below the start, and twelve steps of free fall would carry the piece
    // about 2.1 units, so it is held there. The floor corrects only the position and does not
    // clear the speed.
    piece->m_floorY = 2.0f;
    Run(piece, kStep, 12);  // 1.2 units of fall, at -22.5 u/s
    EXPECT_FLOAT_EQ(piece->GetPosition().y, 2.0f);
    const float before = piece->m_velocity.y;
    piece->Update(kStep);
    EXPECT_FLOAT_EQ(piece->GetPosition().y, 2.0f);
    EXPECT_LT(piece->m_velocity.y, before);
}

TEST_F(DebrisTest, ShakingJittersWithinTenFrameStepsAndDoesNotFall) {
    Debris* piece = Piece(9, qzVec3(0.0f, 5.0f, 0.0f));
    piece->m_shakeTime = 0.5f;
    piece->Update(kStep);  // the first frame's own step is still 0
    // With the update before the loop these make 21 steps, about 0.33 s, so the shake of 0.5 s is
    // still running at the end. The speed stays at 5 while the lifetime goes on counting down.
    for (int i = 0; i < 20; ++i) {
        const qzVec3 before = piece->GetPosition();
        piece->Update(kStep);
        EXPECT_LE(std::fabs(piece->GetPosition().x - before.x), 10.0f * kStep);
        EXPECT_LE(std::fabs(piece->GetPosition().y - before.y), 10.0f * kStep);
    }
    EXPECT_FLOAT_EQ(piece->m_velocity.y, 5.0f);
    EXPECT_FLOAT_EQ(piece->m_lifetime, 3.0f - 21.0f * kStep);
}

TEST_F(DebrisTest, BoneTurnsAQuarterClockwiseEveryTenthOfASecond) {
    Debris* piece = Piece(2);
    const float start = piece->m_pAnim->m_rotation;
    // The remainder is the distance to the nearest multiple of a quarter turn, so this accepts any
    // of them as a start. The later checks are relative to it.
    EXPECT_NEAR(std::remainder(start, kHalfPi), 0.0f, 1e-5f) << "a random quarter turn";
    Run(piece, 0.05f, 1);
    EXPECT_FLOAT_EQ(piece->m_pAnim->m_rotation, start);
    Run(piece, 0.05f, 1);
    EXPECT_FLOAT_EQ(piece->m_pAnim->m_rotation, start - kHalfPi);
    Run(piece, 0.05f, 2);
    EXPECT_FLOAT_EQ(piece->m_pAnim->m_rotation, start - 2.0f * kHalfPi);
}

TEST_F(DebrisTest, BossChainLinkTakesTheBodySwappedBankOfPlayerZero) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    recipe.sequences.push_back({"chainLink", {{0, 0.1f, {}}}, {}});
    // The swapped bank is written before any override is set and holds the same sequence name,
    // because the link must still find chainLink in it.
    m_folder->Write("enemies/treasureOstrelBSwap.anb", fixture::WriteAnb(recipe));
    EXPECT_TRUE(Piece(18)->m_pAnim->IsAnb("enemies/treasureOstrel.anb"));
    constexpr uint32_t kTreasureCharacter = 8;
    BodySwap::s_liveOverrides[kTreasureCharacter][0] = 1;
    Debris* swapped = Piece(18);
    // The overrides are static and would carry over to later tests. The bank was chosen when the
    // piece was made, so resetting them before the checks does not change it.
    BodySwap::ResetOverrides();
    EXPECT_TRUE(swapped->m_pAnim->IsAnb("enemies/treasureOstrelBSwap.anb"));
    EXPECT_TRUE(swapped->m_pAnim->IsSequence("chainLink"));
}

}  // namespace debris_test
