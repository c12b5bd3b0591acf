/*
 * Puts a character on a grind rail through RailListener and checks landing, riding and leaving,
 * with no physics step between updates. SetUp builds a stage with one flat rail and hands the
 * listener its stage, body and foot box by setting the fields directly. Frame clears the body's
 * extra velocity and runs an update, so a test reads just what the last update gave. The rail
 * tests land with FramesToLand, shift the body with PlaceBody and look at the next update. The
 * last test instead builds a whole hero and inspects the listener inside it.
 */
#include "objects/RailListener.h"

#include <gtest/gtest.h>

#include <memory>

#include "fixture/qzRailBanks.h"
#include "heroes/VorozerOstrel.h"
#include "player/PlayerFixture.h"
#include "objects/GrindRail.h"
#include "objects/StageObjectFixture.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace rail_listener_test {

// A rider with a 1.0 x 0.8 foot box whose bottom is the body's bottom, over a flat rail from (0, 0) to (32, 0).
class RailListenerTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        fixture::LevelDesc level;
        level.paths = {fixture::StraightSpline("track", {{0, 0, 0}, {32, 0, 0}}, 1.0f)};
        // PATH ties the rail node to the spline by its name, so it must match the "track" given
        // above.
        level.spawnNodes.push_back(Node(OBJECTTYPE_GRIND_RAIL, 0, 0, {{"PATH", "track"}}));
        BuildStage(level);
        Step(1);  // the spawn pass
        m_rail = m_env->m_rails.GetFirst();
        ASSERT_NE(m_rail, nullptr);
        // At y 0.45 the body's bottom, 0.5 below its centre, lies 0.05 under the rail. The foot
        // box therefore already overlaps the rail, and the delay alone holds back the landing.
        m_character.reset(qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, qzVec3(4.0f, 0.45f, 0.0f),
                                                          qzVec3(0.5f, 0.5f, 0.5f), nullptr, 2.0f, 0, true));
        PlaceBody(4.0f, 0.45f);
        m_listener.m_pEnv = m_env.get();
        m_listener.m_pPhysics = m_character.get();
        m_listener.m_boxHalfExtents = qzVec3(0.4f, 0.4f, 0.0f);
        m_listener.m_boxOffset = qzVec3(0.0f, 0.1f, 0.0f);
        m_listener.SetEnabled(true);
    }
    void TearDown() override {
        // The body was created in the stage's physics world, so it has to go before the base class
        // tears the stage down.
        m_character.reset();
        StageObjectFixture::TearDown();
    }
    // One listener update; the extra velocity afterwards is what this update gave (no physics step runs).
    void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            m_character->m_extraVelocity = qzVec3();
            m_listener.Update(kStep);
        }
    }
    void PlaceBody(float x, float y) { m_character->SetPosition(qzVec3(x, y, 0.0f)); }
    // 1/15 s of delay is four frames; the float remainder of the sum may take one more.
    static bool AfterTheDelay(int frames) { return frames == 5 || frames == 6; }
    // Frames until the listener rides, at most `limit`.
    int FramesToLand(int limit = 20) {
        // Counting starts at 1, so a landing in the very first update gives 1, and so does a
        // listener that was riding already.
        for (int i = 1; i <= limit; ++i) {
            Frame();
            if (m_listener.GetRail()) return i;
        }
        // The default limit of 20 frames is far beyond the five or six of the delay, so -1 means
        // that the landing was refused, not that it was still waiting.
        return -1;
    }

    GrindRail* m_rail = nullptr;
    std::unique_ptr<qzPhysicsCharacter> m_character;
    RailListener m_listener;
};

TEST_F(RailListenerTest, LandsAfterItsDelayAndSitsJustAboveTheSpline) {
    EXPECT_TRUE(AfterTheDelay(FramesToLand())) << "a fresh listener waits 1/15 s first";
    EXPECT_EQ(m_listener.GetRail(), m_rail);
    EXPECT_NEAR(m_character->GetPosition().y, 0.1f + 0.4f + 0.00075f, 1e-5f);
    // Progress is the fraction of the path behind the rider, here 4 of 32 or 0.125. The ride
    // velocity has not moved the body, since no physics step ran.
    EXPECT_NEAR(m_listener.m_progress, 4.0f / 32.0f, 1e-5f);
    EXPECT_GT(m_listener.m_rideDirection.x, 0.0f) << "along the flat rail";
    EXPECT_FLOAT_EQ(m_listener.m_rideDirection.y, 0.0f);
    EXPECT_FLOAT_EQ(m_listener.GetRailDepth(), 3.1f);

    // Jumping off: no new landing for 1/15 s, even right over the rail.
    m_listener.Reset();
    // The landing lifted the body to 0.50075, so it is put back into the rail for the second
    // attempt.
    PlaceBody(4.0f, 0.45f);
    EXPECT_TRUE(AfterTheDelay(FramesToLand()));

    // Disabled, it neither lands nor moves anything.
    m_listener.Reset();
    m_listener.SetEnabled(false);
    PlaceBody(4.0f, 0.45f);
    EXPECT_EQ(FramesToLand(), -1);
    // Frame cleared this velocity before the last update, so zero shows that the disabled update
    // added nothing.
    EXPECT_FLOAT_EQ(m_character->m_extraVelocity.x, 0.0f);
}

TEST_F(RailListenerTest, NotDroppedInItsFirstThirtiethOfASecond) {
    // The landing starts the 1/30 s, which is two frames. Of the two updates below, both with the
    // feet 4.5 above the rail, the first keeps the rider and the second lets it go.
    ASSERT_TRUE(AfterTheDelay(FramesToLand()));
    PlaceBody(4.0f, 5.0f);  // far above the rail
    Frame();
    EXPECT_EQ(m_listener.GetRail(), m_rail) << "1/30 s on the rail: kept, and snapped back onto it";
    EXPECT_NEAR(m_character->GetPosition().y, 0.50075f, 1e-5f);
    PlaceBody(4.0f, 5.0f);
    Frame();
    EXPECT_EQ(m_listener.GetRail(), nullptr);
    // A listener on no rail has progress -1, which can't be mistaken for the 0 of a rail's start.
    EXPECT_FLOAT_EQ(m_listener.m_progress, -1.0f);

    // Grace frames hold the rider too.
    PlaceBody(4.0f, 0.45f);
    ASSERT_TRUE(AfterTheDelay(FramesToLand()));
    // Three more updates take the ride beyond its first 1/30 s, so the grace frame alone can hold
    // the rider below.
    Frame(3);
    m_listener.m_graceFrames = 1;
    PlaceBody(4.0f, 5.0f);
    Frame();
    EXPECT_EQ(m_listener.GetRail(), m_rail);
}

TEST_F(RailListenerTest, AcceleratesToTheRailSpeedAndHandsItOverOnceWhenLeaving) {
    ASSERT_TRUE(AfterTheDelay(FramesToLand()));
    // The landing update already accelerates: 20 / 0.4 is 50 units per second squared, or about
    // 0.83 for one frame.
    EXPECT_NEAR(m_listener.m_rideVelocity.x, 50.0f / 60.0f, 1e-5f) << "acceleration 20 / 0.4";
    EXPECT_NEAR(m_character->m_extraVelocity.x, 50.0f / 60.0f, 1e-5f);
    // With the landing that makes 23 updates: 23 * 50 / 60 is about 19.17, still short of 20. The
    // 24th reaches it.
    Frame(22);
    EXPECT_LT(m_listener.m_rideVelocity.x, 19.9f) << "23 frames";
    Frame();
    EXPECT_NEAR(m_listener.m_rideVelocity.x, 20.0f, 1e-3f) << "0.4 s";
    // Ten further frames show that the speed stops at the target instead of growing on.
    Frame(10);
    EXPECT_FLOAT_EQ(m_listener.m_rideVelocity.x, 20.0f);
    EXPECT_FLOAT_EQ(m_listener.GetSignedSpeed(), 20.0f);

    // The upward speed is set so that the check below can see the drop clear it.
    m_character->SetVelocity(0.0f, 7.0f, 0.0f);
    PlaceBody(4.0f, 5.0f);
    Frame();
    EXPECT_EQ(m_listener.GetRail(), nullptr);
    // The drop moves the ride speed into the extra velocity and zeroes its own copy, so the next
    // update has nothing left to hand over.
    EXPECT_FLOAT_EQ(m_character->m_extraVelocity.x, 20.0f) << "the ride speed goes on into the fall";
    EXPECT_FLOAT_EQ(m_character->GetVelocity().y, 0.0f);
    EXPECT_FLOAT_EQ(m_listener.m_rideVelocity.x, 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(m_character->m_extraVelocity.x, 0.0f) << "only once";
}

TEST_F(RailListenerTest, WithoutAccelerationTimeFullSpeedComesInOneFrame) {
    // Speed divided by a time of zero gives no usable acceleration, so this case has to reach the
    // target directly.
    m_rail->m_accelTime = 0.0f;
    ASSERT_TRUE(AfterTheDelay(FramesToLand()));
    EXPECT_FLOAT_EQ(m_listener.m_rideVelocity.x, 20.0f);
}

TEST_F(RailListenerTest, ReverseTravelTargetsMinusTheSpeedWhileTheSignedSpeedStaysPositive) {
    m_listener.m_reverseTravel = 1;
    m_listener.m_speedBonus = 2.0f;
    ASSERT_TRUE(AfterTheDelay(FramesToLand()));
    // Forty frames are about 0.67 s, enough to reach -(20 + 2) = -22 from a standstill.
    Frame(40);
    EXPECT_FLOAT_EQ(m_listener.m_rideVelocity.x, -22.0f);
    EXPECT_FLOAT_EQ(m_listener.GetSignedSpeed(), 22.0f);
    // Reversed riding follows the rail's own flag, which is still unset here, and not the
    // listener's reverse travel.
    EXPECT_FALSE(m_listener.IsRidingReversed());

    // Own-speed mode with instant speed, as the rail-riding enemy rides.
    m_listener.m_reverseTravel = 0;
    m_listener.m_speedBonus = 0.0f;
    m_listener.m_ownSpeedMode = 1;
    m_listener.m_ownTargetSpeed = 7.0f;
    m_listener.m_instantSpeed = 1;
    m_listener.m_speedScale = 2.0f;
    Frame();
    // The scale applies to the own target speed, 7 * 2 = 14, and the instant mode jumps there from
    // -22 in one frame.
    EXPECT_FLOAT_EQ(m_listener.m_rideVelocity.x, 14.0f);
    m_rail->m_reversed = true;
    Frame();
    EXPECT_FLOAT_EQ(m_listener.m_rideVelocity.x, -14.0f);
    EXPECT_TRUE(m_listener.IsRidingReversed());
    // The signed speed is built on the rail's 20 and takes the rail's direction. Neither the own
    // target speed nor the scale enters it.
    EXPECT_FLOAT_EQ(m_listener.GetSignedSpeed(), -20.0f);
}

TEST_F(RailListenerTest, TheEndIsReachedAtExactlyTheLastPoint) {
    ASSERT_TRUE(AfterTheDelay(FramesToLand()));
    EXPECT_FALSE(m_listener.IsAtRailEnd());
    // The body is 0.3 past the last point, and progress is held at 1.0 instead of running over.
    PlaceBody(32.3f, 0.5f);
    Frame();
    EXPECT_FLOAT_EQ(m_listener.m_progress, 1.0f);
    EXPECT_TRUE(m_listener.IsAtRailEnd());
    // No update follows: the answer changes with the rail's flag alone, while progress stays 1.0.
    m_rail->m_reversed = true;
    EXPECT_FALSE(m_listener.IsAtRailEnd()) << "a reversed rail ends at its start";
}

TEST_F(RailListenerTest, HandsOverOnlyToTheNextRailOfItsGroup) {
    for (bool sameGroup : {true, false}) {
        // These rails start at x 40, clear of the stage's rail that ends at 32, and the second
        // begins exactly where the first ends.
        GrindRail first(m_env.get(), nullptr, qzVec3(40.0f, 0.0f, 0.0f), GrindRail::kUnitScale, 0, 0);
        GrindRail second(m_env.get(), nullptr, first.GetEndPosition(), GrindRail::kUnitScale, 0, 0);
        if (sameGroup) second.m_group = first.m_group;
        m_listener.Reset();
        // Reset starts the delay again, so it is zeroed afterwards. The landing then comes in the
        // first update.
        m_listener.m_reattachDelay = 0.0f;
        PlaceBody(41.0f, 0.45f);
        ASSERT_EQ(FramesToLand(), 1);
        ASSERT_EQ(m_listener.GetRail(), &first);
        PlaceBody(43.0f, 0.5f);
        Frame();
        // Touching ends are not enough: without a shared group the rider stays on the first rail.
        EXPECT_EQ(m_listener.GetRail(), sameGroup ? &second : &first) << sameGroup;
        if (sameGroup) {
            EXPECT_NEAR(m_listener.m_progress, 0.0f, 1e-6f);
        }
    }
    // The rail last ridden was local to the loop and is gone, so the listener must let go of it
    // before the teardown.
    m_listener.Reset();
}

TEST_F(RailListenerTest, ARailThatFallsIsNeitherLandedOnNorKept) {
    m_rail->m_static = false;
    EXPECT_EQ(FramesToLand(), -1);
    m_rail->m_static = true;
    PlaceBody(4.0f, 0.45f);
    ASSERT_NE(FramesToLand(), -1);
    // These updates carry the ride past its first 1/30 s, so that hold plays no part in the drop.
    Frame(2);
    m_rail->m_static = false;
    Frame();
    EXPECT_EQ(m_listener.GetRail(), nullptr);
}

TEST_F(RailListenerTest, ARailRemovedUnderTheRiderDropsItOnceWithItsRideSpeed) {
    ASSERT_NE(FramesToLand(), -1);
    Frame(3);
    const float speed = m_listener.m_rideVelocity.x;
    ASSERT_GT(speed, 0.0f);
    m_rail->Kill();  // culled with the rider on it
    // Step removes the killed rail, so the fixture's pointer is cleared before it could dangle.
    m_rail = nullptr;
    // The listener is not part of the stage: it learns that its rail is gone in the next Frame,
    // not here.
    Step();
    ASSERT_EQ(m_env->m_rails.GetFirst(), nullptr);
    Frame();
    EXPECT_EQ(m_listener.GetRail(), nullptr);
    EXPECT_FLOAT_EQ(m_character->m_extraVelocity.x, speed) << "the ride speed goes on into the fall";
    EXPECT_FLOAT_EQ(m_listener.m_rideVelocity.x, 0.0f);
    EXPECT_FLOAT_EQ(m_listener.GetSignedSpeed(), 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(m_character->m_extraVelocity.x, 0.0f) << "only once";
}

// The reaper rides rails from the moment it is built, twice as fast under its name code.
TEST_F(RailListenerTest, AReaperIsBuiltWithItsListenerSetUpInItsStage) {
    player_test::WriteHeroFiles(*m_folder);
    SessionManager* session = SessionManager::Get();
    for (const bool fast : {false, true}) {
        // The code is set before the hero is built, because the listener's speed scale is checked
        // right after construction, with no update between.
        session->SetNameCode(VorozerOstrel::kNameCodeFastRails, fast);
        VorozerOstrel reaper(m_env.get(), nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
        const RailListener& rail = reaper.m_rail;
        EXPECT_TRUE(rail.m_enabled) << fast;
        EXPECT_EQ(rail.m_pEnv, m_env.get());
        EXPECT_EQ(rail.m_pPhysics, reaper.GetBody());
        EXPECT_FLOAT_EQ(rail.m_boxHalfExtents.y, 0.4f);
        EXPECT_FLOAT_EQ(rail.m_speedScale, fast ? 2.0f : 1.0f);
    }
    // The session is shared by the whole process, so the code is switched off again for the tests
    // that follow.
    session->SetNameCode(VorozerOstrel::kNameCodeFastRails, false);
}

}  // namespace rail_listener_test
