// The lost-city flyby: six hops of the digger, the crowd, the leap and landing, the ladder's fall, and the
// scene held while the digger is out of view.
#include "cinema/CinemaEventAdventurer.h"

#include <gtest/gtest.h>

#include <vector>

#include "cinema/VignetteFixture.h"
#include "qzLayerManager.h"

namespace cinema_event_adventurer_test {

// Plays the lost-city flyby from start to finish and reads the scene's own members after each
// frame. Build places the digger at a chosen x, a crowd from x -12 rightwards and two layers, and
// returns the scene that the tests then step with Frame or Run. The digger's x is what matters
// most: at -10 he is in view and his script runs to its last step, while at 40 it waits until the
// camera is moved to him.
class CinemaEventAdventurerTest : public VignetteFixture {
protected:
    CinemaEventAdventurer* Build(float diggerX, int crowd = 3) {
        std::vector<Actor> cast = {{"mq", diggerX, 0.0f}};
        for (int i = 0; i < crowd; ++i) {
            cast.push_back({i % 2 ? "celebrate" : "adventurer", -12.0f + 1.5f * static_cast<float>(i), 0.0f});
        }
        // With the default crowd of three the parity test yields adventurer, celebrate, adventurer
        // at x -12, -10.5 and -9, so both branches of the crowd check in the first test are used.
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_LC, PLAYERTYPE_TOLVIN, cast, {}, {"SKY", "LADDER"});
        return Vignette<CinemaEventAdventurer>();
    }
};

}  // namespace cinema_event_adventurer_test

using namespace cinema_event_adventurer_test;

TEST_F(CinemaEventAdventurerTest, SixHopsTheLongOnesLastThenTheLeapLandingAndLadder) {
    CinemaEventAdventurer* scene = Build(-10.0f);
    ASSERT_NE(scene, nullptr);
    std::vector<float> hops;  // length of each hop as it starts
    int crowdStartedAt = -1;
    int hopCount = -1;
    float landedY = 0.0f;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        Frame();
        // hopCount starts at -1, so the hop made at set-up, when the scene's count is still 0, is
        // recorded too. Counts 0 to 6 give seven entries.
        if (scene->m_started && scene->m_hopCount != hopCount) {
            hopCount = scene->m_hopCount;
            hops.push_back(scene->m_hopTo.x - scene->m_hopFrom.x);
        }
        // Only the first sighting counts; later frames find crowdStartedAt no longer negative.
        if (crowdStartedAt < 0 && scene->m_crowdState[0] == CinemaEventAdventurer::kWalking) {
            crowdStartedAt = scene->m_hopCount;
        }
        // Overwritten in each frame of step 4, so what remains is the height at the end of that
        // step.
        if (scene->m_step == 4) landedY = scene->m_digger->GetPosition().y;
    }
    ASSERT_EQ(hops.size(), 7u) << "the first hop at set-up and six more";
    for (size_t i = 0; i < hops.size(); ++i) {
        // Entries 0 to 5 are the ordinary hops; entry 6 is the leap, 5.6 instead of 2.4.
        EXPECT_NEAR(hops[i], i < 6 ? 2.4f : 5.6f, 1e-4f) << "hop " << i;
    }
    EXPECT_EQ(scene->m_hopCount, 6);
    EXPECT_EQ(crowdStartedAt, 3) << "from the hop started when two were done";
    EXPECT_EQ(scene->m_step, CinemaEventAdventurer::kLastStep);
    // Compared exactly, because the digger must be set onto the target rather than stop close to
    // it.
    EXPECT_EQ(landedY, scene->m_hopTo.y);
    EXPECT_EQ(scene->m_digger->GetPosition().x, scene->m_hopTo.x);
    EXPECT_TRUE(scene->m_digger->IsFacingLeft());
    EXPECT_EQ(Plays(CinemaEventAdventurer::kLadderSound), 1) << "the bounce crosses the mark three times";
    EXPECT_EQ(Plays(CinemaEventAdventurer::kLandSound), 1);
    EXPECT_FLOAT_EQ(m_layers->GetLayerPosition(m_layers->FindLayer("LADDER")).y, -19.2f);
    for (int32_t i = 0; i < scene->m_crowdCount; ++i) {
        EXPECT_EQ(scene->m_crowdState[i], CinemaEventAdventurer::kGathering);
        NPC* member = scene->m_crowd[i];
        if (scene->m_crowdCelebrates[i]) {
            EXPECT_TRUE(IsOn(member, "celebrate"));
        } else {
            // Members that do not celebrate end up at least 3.2 to the digger's right, turned back
            // towards him.
            EXPECT_GE(member->GetPosition().x, scene->m_digger->GetPosition().x + 3.2f);
            EXPECT_TRUE(member->IsFacingLeft());
        }
    }
}

TEST_F(CinemaEventAdventurerTest, ADiggerOutOfViewHoldsItsSceneWhileTheClockRuns) {
    CinemaEventAdventurer* scene = Build(40.0f);
    Run(4.0f);
    ASSERT_TRUE(scene->m_started) << "the set-up happens regardless";
    // The hop tween has not moved although the scene clock below has counted the full four
    // seconds.
    EXPECT_EQ(scene->m_hop.m_t, 0.0f);
    EXPECT_EQ(scene->m_hopCount, 0);
    EXPECT_NEAR(scene->m_time, 4.0f, 1e-3f);
    EXPECT_EQ(scene->m_crowdState[0], CinemaEventAdventurer::kStill);
    // Moving the camera, not the digger, brings him into view; two seconds are enough for at least
    // one finished hop.
    PlaceCamera(qzVec3(40.0f, 0.0f, 0.0f));
    Run(2.0f);
    EXPECT_GT(scene->m_hopCount, 0);
}

TEST_F(CinemaEventAdventurerTest, ACrowdBeyondSixKeepsSix) {
    CinemaEventAdventurer* scene = Build(-10.0f, 8);
    Run(20.0f);
    EXPECT_EQ(scene->m_crowdCount, CinemaEventAdventurer::kMaxCrowd);
    // Reaching the last step shows that the two surplus members do not hold up the script.
    EXPECT_EQ(scene->m_step, CinemaEventAdventurer::kLastStep);
}
