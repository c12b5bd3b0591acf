/*
 * Checks the components that move a piece of debris: an orbit around a point, a sideways sway and
 * a switch of depth. Each test makes a piece without gravity, attaches one component and steps the
 * piece by hand, so the expected positions can be worked out from the step count. Several checks
 * depend on the order inside an update, where the orbit places the piece with the old radius
 * before changing it.
 */
#include "combat/DebrisMotion.h"

#include <gtest/gtest.h>

#include "combat/EffectsFixture.h"
#include "qzAnimComponent.h"

namespace debris_motion_test {

namespace {
constexpr float kStep = 0.05f;

class DebrisMotionTest : public EffectsFixture {
protected:
    // A still piece without gravity, so only its components move it.
    Debris* StillPiece(int32_t type = 9, const qzVec3& velocity = qzVec3(), const qzVec3& position = qzVec3()) {
        Debris* piece = Piece(type, velocity, position);
        piece->m_gravity = 0.0f;
        return piece;
    }
    // Orbits the point (10, 20), well away from the piece's start, so a piece the orbit fails to
    // place is noticed. The pointer is returned for tests that adjust speed or radius before the
    // first update.
    DebrisOrbit* Orbit(Debris* piece, float angle, float radius) {
        DebrisOrbit* orbit = new DebrisOrbit(piece, qzVec3(10.0f, 20.0f, 0.0f), angle, radius);
        piece->AddComponent(orbit, true);
        return orbit;
    }
};
}  // namespace

TEST_F(DebrisMotionTest, OrbitStartsAboveAndTurnsClockwise) {
    Debris* still = StillPiece();
    Orbit(still, 0.0f, 4.0f)->m_angularSpeed = 0.0f;
    still->Update(kStep);
    EXPECT_NEAR(still->GetPosition().x, 10.0f, 1e-5f);
    EXPECT_NEAR(still->GetPosition().y, 24.0f, 1e-5f);

    Debris* turning = StillPiece();
    Orbit(turning, 0.0f, 4.0f);
    // 5/36 s at 1.8 turns per second is 0.25 of a turn. Clockwise from the top, that puts the
    // piece to the right of the centre at 10 + 4 = 14.
    turning->Update(5.0f / 36.0f);  // a quarter turn at 1.8 turns per second
    EXPECT_NEAR(turning->GetPosition().x, 14.0f, 1e-4f);
    EXPECT_NEAR(turning->GetPosition().y, 20.0f, 1e-4f);
}

TEST_F(DebrisMotionTest, ShrinkingRadiusPassesThroughTheCentre) {
    Debris* piece = StillPiece();
    DebrisOrbit* orbit = Orbit(piece, 0.0f, 4.0f);
    orbit->m_angularSpeed = 0.0f;
    orbit->m_shrinkSpeed = 10.0f;
    // Eight steps of 0.05 s at a speed of 10 take off 4, the whole radius. Two more bring it to
    // -1, but the last placement still used -0.5.
    Run(piece, kStep, 8);
    EXPECT_NEAR(orbit->m_radius, 0.0f, 1e-5f);
    Run(piece, kStep, 2);
    EXPECT_NEAR(orbit->m_radius, -1.0f, 1e-5f);
    EXPECT_NEAR(piece->GetPosition().y, 20.0f - 0.5f, 1e-5f) << "placed with the radius of the step before";
    // A step of no time changes no radius, yet it places the piece with the current one: 20 - 1 =
    // 19.
    piece->Update(0.0f);
    EXPECT_NEAR(piece->GetPosition().y, 19.0f, 1e-5f) << "a negative radius stands below the centre";
}

TEST_F(DebrisMotionTest, RadiusTweenLagsOneStepAndStopsShortOfItsEnd) {
    Debris* piece = StillPiece();
    DebrisOrbit* orbit = Orbit(piece, 0.0f, 3.0f);
    orbit->m_angularSpeed = 0.0f;
    orbit->m_radiusTo = 0.0f;
    // The tween runs from 0 to 1 and serves as the fraction of the way from the starting radius to
    // m_radiusTo.
    orbit->m_radiusTween.m_start = 0.0f;
    orbit->m_radiusTween.m_change = 1.0f;
    orbit->m_radiusTween.Init(16, 1.0f);
    piece->Update(0.25f);
    EXPECT_FLOAT_EQ(orbit->m_radius, 3.0f);
    int frames = 1;
    while (!orbit->m_radiusTween.IsDone()) {
        piece->Update(0.25f);
        // Stops the loop if the tween never reports that it is done.
        ASSERT_LT(++frames, 10);
    }
    // The step that finishes the tween at 1 s has applied its value from 0.75 s, so the radius
    // never reaches m_radiusTo.
    const float previous = orbit->m_radiusTween.Evaluate(0.75f);
    EXPECT_NEAR(orbit->m_radius, 3.0f - 3.0f * previous, 1e-5f);
    EXPECT_GT(orbit->m_radius, 0.5f);
}

TEST_F(DebrisMotionTest, OrbitStartsAnimatingAfterSixTenthsAndHidesWhenItsPlayEnds) {
    Debris* piece = StillPiece(14);
    Orbit(piece, 0.0f, 4.0f);
    // The blink time equals one step, so blinking could show the piece again during the four
    // checks at the end.
    piece->m_blinkTimer = 0.05f;
    piece->m_blinkPeriod = 0.05f;
    Run(piece, kStep, 11);
    EXPECT_FLOAT_EQ(piece->m_pAnim->GetSpeed(), 0.0f);
    Run(piece, kStep, 2);  // past 0.6 s
    EXPECT_FLOAT_EQ(piece->m_pAnim->GetSpeed(), 1.0f);
    Run(piece, kStep, 11);  // the single play of 0.5 s is over
    ASSERT_EQ(piece->m_pAnim->GetLoopsLeft(), 0);
    for (int i = 0; i < 4; ++i) {
        piece->Update(kStep);
        EXPECT_FALSE(piece->m_pAnim->m_visible) << "a blink does not show it again";
    }
}

TEST_F(DebrisMotionTest, SwayGoesRightThenBackAndForthWhileThePieceFalls) {
    Debris* piece = StillPiece(9, qzVec3(0.0f, -1.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f));
    piece->AddComponent(new DebrisSway(piece), true);
    struct Mark {
        int frames;
        float x;
    };
    // The marks count frames from the start, so each pass runs only the difference. The first
    // swing of 4 units takes about 0.7 s and each later one about 1 s.
    int done = 0;
    for (const Mark& mark : {Mark{14, 14.0f}, Mark{34, 10.0f}, Mark{54, 14.0f}}) {
        Run(piece, kStep, mark.frames - done);
        done = mark.frames;
        EXPECT_NEAR(piece->GetPosition().x, mark.x, 0.05f) << done * kStep << " s";
        EXPECT_NEAR(piece->GetPosition().y, -done * kStep, 1e-4f);
    }
}

TEST_F(DebrisMotionTest, DepthSwitchesOncePastTheThreshold) {
    struct Row {
        float vx;
        int framesKept;  // frames before the switch
    };
    // Each step moves the piece by 20 * 0.05 = 1. Going left from 8 it reaches 5 on the third
    // update; going right it is already past 5, so the first update switches it.
    for (const Row& row : {Row{-20.0f, 2}, Row{20.0f, 0}}) {
        Debris* piece = StillPiece(9, qzVec3(row.vx, 0.0f, 0.0f), qzVec3(8.0f, 0.0f, 0.0f));
        piece->AddComponent(new DebrisDepthSwitch(piece, 3.0f, 5.0f), true);
        Run(piece, kStep, row.framesKept);
        EXPECT_FLOAT_EQ(piece->GetDepth(), -1.0f) << row.vx;
        piece->Update(kStep);
        EXPECT_FLOAT_EQ(piece->GetDepth(), 3.0f) << row.vx;
    }
}

}  // namespace debris_motion_test
