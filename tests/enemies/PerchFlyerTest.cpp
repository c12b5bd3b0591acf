/*
 * Drives a PerchFlyer frame by frame through its visit, from swoop and perched streams to take-off
 * and passes, and checks its states, the balls it fires and when it leaves the world. Each test
 * summons a flyer under the root entity, steps until it reaches the wanted state, then measures
 * from there. Shots are not reported directly: they are inferred from the live balls found among
 * the root's children after each step.
 */
#include "enemies/PerchFlyer.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/GryphonBall.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzDemoScreensWriter.h"
#include "qzAnimComponent.h"

namespace perch_flyer_test {

class PerchFlyerTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoGryphonBank, fixture::DemoGryphonBank());
        WriteBank(fixture::kDemoGryphonBallBank, fixture::DemoGryphonBallBank());
        WriteBank(fixture::kSparkleBank, fixture::SparkleBankRecipe());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());  // its death drop
        m_env->m_culling = 0;
    }
    // As the king's encounter makes it: at the camera position, then its perch point, added under the root.
    PerchFlyer* Summon(const qzVec3* perch) {
        auto* flyer = new PerchFlyer(m_env.get(), m_camera->GetViewRect().m_centre);
        // Set before the flyer joins the root; with null the flyer keeps the point its constructor
        // gave it.
        if (perch) flyer->m_perchPoint = *perch;
        qzEntity::AddChild(m_env->GetRootEntity(), flyer);
        return flyer;
    }
    std::vector<GryphonBall*> Balls(int32_t kind) const {
        std::vector<GryphonBall*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // Only direct children of the root are looked at, and a ball already dead but still
            // listed is left out.
            auto* ball = dynamic_cast<GryphonBall*>(child);
            if (ball && !child->IsDead() && ball->m_kind == kind) out.push_back(ball);
        });
        return out;
    }
    // Steps until the flyer enters the state; false when it does not within the frames.
    bool StepUntil(PerchFlyer* flyer, int32_t state, int frames) {
        // The state is checked before each step, so a flyer already there costs no frame; the
        // check after the loop covers the last step.
        for (int i = 0; i < frames; ++i) {
            if (flyer->GetState() == state) return true;
            Step();
        }
        return flyer->GetState() == state;
    }
};

TEST_F(PerchFlyerTest, ItSwoopsInFromAboveAndWithoutAPerchPointSettlesAtTheWorldOrigin) {
    const qzVec3 camera = m_camera->GetViewRect().m_centre;
    PerchFlyer* flyer = Summon(nullptr);
    EXPECT_NEAR(flyer->GetPosition().y, camera.y + 11.2f, 1e-3f);
    Step();
    EXPECT_EQ(flyer->GetState(), PerchFlyer::kStateSwoop);
    ASSERT_TRUE(StepUntil(flyer, PerchFlyer::kStateWindUp, 60 * 4));
    EXPECT_NEAR(flyer->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(flyer->GetPosition().y, 0.0f, 1e-3f);
}

TEST_F(PerchFlyerTest, TheFirstStreamFiresABallEveryFifteenthOfASecondFromHalfASecondToSixAndAHalf) {
    const qzVec3 perch(6.0f, 2.0f, 0.0f);
    PerchFlyer* flyer = Summon(&perch);
    ASSERT_TRUE(StepUntil(flyer, PerchFlyer::kStateStream, 60 * 5));
    int fired = 0;
    // Balls alive on entry are the baseline, so one fired in the entering frame is not counted;
    // hence the slack of one below.
    size_t alive = Balls(5).size();
    int firstFrame = -1, lastFrame = -1;
    for (int frame = 0; frame < 60 * 8 && flyer->m_streamCount < 2; ++frame) {
        Step();
        const size_t now = Balls(5).size();
        // Only a net rise counts as fire; a fall merely lowers the baseline for the next frame.
        if (now > alive) {
            fired += int(now - alive);
            if (firstFrame < 0) firstFrame = frame;
            lastFrame = frame;
        }
        alive = now;
    }
    EXPECT_EQ(flyer->m_streamCount, 2u) << "the second stream begins at 8.3 s of the clock";
    // Six seconds at 15 a second make 90, one ball every 4 frames.
    EXPECT_NEAR(fired, 90, 1);
    EXPECT_LE(firstFrame, 1) << "the clock starts at 0.5";
    EXPECT_NEAR(lastFrame, 6 * 60, 4) << "six seconds of fire";
    // The second stream ends the perch at 6.5 s of its own clock.
    ASSERT_TRUE(StepUntil(flyer, PerchFlyer::kStateTakeOff, 60 * 8));
    EXPECT_NEAR(flyer->m_streamClock, 6.5f, 0.02f);
}

TEST_F(PerchFlyerTest, APassFiresThreeKindFourBallsAThirdOfASecondApartTheFirstAfter0p48333s) {
    const qzVec3 perch(6.0f, 2.0f, 0.0f);
    PerchFlyer* flyer = Summon(&perch);
    ASSERT_TRUE(StepUntil(flyer, PerchFlyer::kStatePass, 60 * 30));
    std::vector<int> shots;
    size_t alive = Balls(4).size();
    // Counting from 1 makes the frame number equal the steps taken since the pass was seen.
    for (int frame = 1; frame <= 60 * 3 && flyer->GetState() == PerchFlyer::kStatePass; ++frame) {
        Step();
        const size_t now = Balls(4).size();
        if (now > alive) shots.push_back(frame);
        alive = now;
    }
    // 0.48333 s is 29 frames, then 20 frames apart.
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_NEAR(shots[0], 29, 1);
    EXPECT_EQ(shots[1] - shots[0], 20);
    EXPECT_EQ(shots[2] - shots[1], 20);
}

TEST_F(PerchFlyerTest, TheLeaveFlagSetDuringAPassRemovesItOnlyOnceItIsNextHidden) {
    const qzVec3 perch(6.0f, 2.0f, 0.0f);
    PerchFlyer* flyer = Summon(&perch);
    ASSERT_TRUE(StepUntil(flyer, PerchFlyer::kStatePass, 60 * 30));
    flyer->m_leave = true;
    Step(60);
    EXPECT_FALSE(flyer->IsDead()) << "still passing";
    EXPECT_EQ(flyer->GetState(), PerchFlyer::kStatePass);
    bool gone = false;
    // With the 60 frames above, this allows 3 s from the flag to removal. The flyer is not used
    // again once it is unlisted.
    for (int i = 0; i < 120 && !gone; ++i) {
        Step();
        gone = !IsListed(flyer);
    }
    EXPECT_TRUE(gone);
}

// Its boss beaten at any point of its visit, it fires no more: arriving, perched or breathing it takes off at once
// (the perch would keep it breathing on heroes who have won for up to 15 s), and it is gone once next hidden.
TEST_F(PerchFlyerTest, TheLeaveFlagStopsItsFireAndBeforeItsTakeOffSendsItOffAtOnce) {
    struct Row {
        int32_t state;
        float into;  // seconds into the state when the flag is set
        bool takesOff;
    };
    // The stream has two rows to cover both bursts: its clock starts at 0.5 and the second begins
    // at 8.3, so 7.8 s in, and 10 s falls inside that one.
    const Row rows[] = {
        {PerchFlyer::kStateSwoop, 0.5f, true},   {PerchFlyer::kStateSettle, 0.5f, true},
        {PerchFlyer::kStateWindUp, 0.2f, true},  {PerchFlyer::kStateStream, 1.0f, true},
        {PerchFlyer::kStateStream, 10.0f, true}, {PerchFlyer::kStatePass, 0.1f, false},
    };
    const qzVec3 perch(6.0f, 2.0f, 0.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "state " << row.state << ", " << row.into << " s in");
        PerchFlyer* flyer = Summon(&perch);
        ASSERT_TRUE(StepUntil(flyer, row.state, 60 * 30));
        Step(int(row.into * 60.0f));
        // Guards the row: had the flyer already moved on, the flag would be tested in the wrong
        // state.
        ASSERT_EQ(flyer->GetState(), row.state);
        flyer->m_leave = true;
        std::set<GryphonBall*> seen;
        // Counts balls not met before, by pointer, so a ball vanishing in the same frame cannot
        // hide a new one as a plain count would.
        auto fired = [&] {
            int added = 0;
            for (int32_t kind : {4, 5}) {
                for (GryphonBall* ball : Balls(kind)) added += seen.insert(ball).second;
            }
            return added;
        };
        // Records the balls already in flight, its result dropped, so that they are not taken for
        // shots after the flag.
        fired();
        Step(2);
        EXPECT_EQ(flyer->GetState(), row.takesOff ? PerchFlyer::kStateTakeOff : row.state);
        int after = fired();
        bool gone = false;
        for (int frame = 0; frame < 60 * 5 && !gone; ++frame) {
            Step();
            after += fired();
            gone = !IsListed(flyer);
        }
        EXPECT_EQ(after, 0) << "balls fired after the flag";
        EXPECT_TRUE(gone) << "removed at its hidden wait after the take-off's 4 s";
    }
}

TEST_F(PerchFlyerTest, DyingItTakesNoHitsAndGoesWhenItsFlashEnds) {
    const qzVec3 perch(6.0f, 2.0f, 0.0f);
    PerchFlyer* flyer = Summon(&perch);
    Step(5);
    // The request takes effect in the next step, not here.
    flyer->RequestState(Enemy::kStateDying);
    Step();
    ASSERT_EQ(flyer->GetState(), Enemy::kStateDying);
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.flags = 0x400;
    EXPECT_EQ(flyer->GetHitResponse(hit), 0u);
    Step(100);
    EXPECT_TRUE(IsListed(flyer)) << "1.67 s of its 1.8 s flash";
    // The 1.8 s flash lasts 108 frames; this brings the steps since dying began to about 115.
    Step(15);
    EXPECT_FALSE(IsListed(flyer));
}

}  // namespace perch_flyer_test
