// The reaper's village-of-death flyby on the flyby fixture: the couple with and without the helped flag, the
// headless skeleton's run at the wall and back, the wall chunks, the townsfolk's late runner, the chase's puffs
// and leap, and a stage without the groom or the super skeleton.
#include <gtest/gtest.h>

#include <cmath>

#include "cinema/CinemaEventUndeadWedding.h"
#include "cinema/VignetteFixture.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "enemies/SuperSkeleton.h"
#include "fixture/qzReaperVignetteLevels.h"
#include "qzActorComponent.h"

namespace undead_wedding_test {
using Wedding = CinemaEventUndeadWedding;
constexpr float kWalkSpeed = 12.0f;  // the actors' own speed before the rate factor

class CinemaEventUndeadWeddingTest : public VignetteFixture {
protected:
    // The stage with the couple, six townsfolk, the named points and a super skeleton in its ending pose.
    void Build(bool helped, bool couple = true, bool skeleton = true) {
        // The flags are written before the stage is built, so the vignette finds them from its
        // first frame. Writing 0 in the other case clears what an earlier row left behind.
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = helped ? Wedding::kHelpedCouple : 0u;
        BuildFlyby(PLAYERTYPE_VOROZER, fixture::UndeadWeddingStage(couple, skeleton));
        const std::vector<SuperSkeleton*> skeletons = Objects<SuperSkeleton>(OBJECTTYPE_SUPER_SKELETON);
        m_skeleton = skeletons.empty() ? nullptr : skeletons[0];
        // This tests the stage and not the vignette: the skeleton must be there exactly when it
        // was asked for.
        ASSERT_EQ(m_skeleton != nullptr, skeleton);
        m_vignette = Vignette<Wedding>();
        ASSERT_NE(m_vignette, nullptr);
    }
    int32_t State() const { return m_vignette->m_stateMachine.GetState(); }
    float Time() const { return m_vignette->m_stateMachine.GetStateTime(); }
    void RunTo(int32_t state) {
        // The 1200 frames are a limit for a state that never comes; the check after the loop then
        // fails.
        for (int i = 0; i < 20 * 60 && State() != state; ++i) Frame();
        ASSERT_EQ(State(), state);
    }
    // The time is that of the current state and starts again with each new one, so RunTo comes
    // first when the cue belongs to a later state. The small margin keeps a clock that rounding
    // left just under t from costing another frame.
    void RunToTime(float t) {
        while (Time() < t - 1e-4f) Frame();
    }
    float X(int32_t undead) const { return m_vignette->m_undead[undead]->GetOwnerPosition().x; }

    Wedding* m_vignette = nullptr;
    SuperSkeleton* m_skeleton = nullptr;
};

TEST_F(CinemaEventUndeadWeddingTest, TheCoupleFollowsTheHelpedFlag) {
    const struct {
        bool helped;
        const char* groomFirst;
        float groomDx;
        bool facesLeft;
        bool brideDances;
        const char* groomLast;
    } rows[] = {
        {true, "dance2", 0.0f, true, true, "HeadShake"},
        {false, "idleSkull", -2.0f, false, false, "excited"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.helped ? "helped" : "not helped");
        Build(row.helped);
        NPC* groom = Npc("groom");
        NPC* bride = Npc("bride");
        // Both positions are read before the first frame, because that frame already moves the
        // couple: 10 in z, and the groom who was not helped also 2 to the left.
        const qzVec3 groomAt = groom->GetPosition();
        const qzVec3 brideAt = bride->GetPosition();
        Frame();
        EXPECT_EQ(m_vignette->m_groom, groom);
        EXPECT_TRUE(IsOn(groom, row.groomFirst));
        EXPECT_FLOAT_EQ(groom->GetPosition().x, groomAt.x + row.groomDx);
        EXPECT_FLOAT_EQ(groom->GetPosition().z, groomAt.z + 10.0f);
        EXPECT_EQ(groom->IsFacingLeft(), row.facesLeft);
        if (row.brideDances) {
            EXPECT_EQ(m_vignette->m_bride, bride);
            EXPECT_TRUE(IsOn(bride, "dance1"));
            EXPECT_FLOAT_EQ(bride->GetPosition().z, brideAt.z + 10.0f);
        } else {
            EXPECT_EQ(m_vignette->m_bride, nullptr);
            EXPECT_EQ(Npc("bride"), nullptr) << "the bride is removed (she may be deleted already)";
        }
        RunTo(Wedding::kState_Chase);
        RunToTime(3.2f);
        EXPECT_FALSE(IsOn(groom, row.groomLast));
        // At 3.2 s the last sequence has not started yet; three more frames take the clock over
        // its cue. Checking both sides pins the cue down to a few frames.
        Frames(3);
        EXPECT_TRUE(IsOn(groom, row.groomLast));
        EXPECT_TRUE(groom->IsFacingRight());
    }
}

TEST_F(CinemaEventUndeadWeddingTest, TheHeadlessSkeletonRunsAtTheWallThenWalksBack) {
    Build(true);
    Frame();
    const float start = X(Wedding::kHeadless);
    EXPECT_FLOAT_EQ(start, 40.0f + 11.52f);
    RunToTime(1.3667f);
    EXPECT_FLOAT_EQ(X(Wedding::kHeadless), start) << "still before the march";
    float lowest = start;
    bool collided = false;
    // The run at the wall crosses from the march into the flight, so the loop follows both states
    // and leaves the second after 3.5 s.
    while (State() == Wedding::kState_March || State() == Wedding::kState_Flight) {
        Frame();
        lowest = std::min(lowest, X(Wedding::kHeadless));
        qzAnimComponent* anim = m_vignette->m_undead[Wedding::kHeadless]->m_anim;
        if (anim->IsSequence("headlessWallCollide")) {
            collided = true;
            EXPECT_FLOAT_EQ(anim->GetSpeed(), 1.5f);
        }
        if (State() == Wedding::kState_Flight && Time() > 3.5f) break;
    }
    EXPECT_TRUE(collided);
    // The lowest x is the turning point at the wall: 51.52 - 34.88 = 16.64. The way back is 33.6,
    // so the skeleton ends at 50.24, 1.28 short of where it began.
    EXPECT_FLOAT_EQ(lowest, start - 34.88f);
    EXPECT_NEAR(X(Wedding::kHeadless), start - 34.88f + 33.6f, 1e-3f) << "back by the end of the flight";
    EXPECT_TRUE(m_vignette->m_undead[Wedding::kHeadless]->HasArrived());
}

TEST_F(CinemaEventUndeadWeddingTest, WallChunksBurstTwiceFromTheWall) {
    Build(true);
    std::vector<float> bursts;
    size_t before = Made<Debris>().size();
    // A state below 0 means that the first state has not been entered yet; without that test the
    // loop would end before its first frame.
    while (State() == Wedding::kState_March || State() < 0) {
        const float t = Time() + kStep;  // the request of state 1 at 5 s is entered in the same update
        Frame();
        const std::vector<Debris*> made = Made<Debris>();
        // A burst shows as a rise in the number of live chunks, and the newest is at the back of
        // the list. The count is renewed after each frame, so chunks that have expired don't hide
        // a later burst.
        if (made.size() > before) {
            bursts.push_back(t);
            EXPECT_EQ(made.size() - before, 4u);
            EXPECT_NEAR(made.back()->GetPosition().x, 2.0f, 0.5f) << "from the wall";
        }
        before = made.size();
    }
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_NEAR(bursts[0], 4.4667f, kStep);
    EXPECT_NEAR(bursts[1], 5.0f, kStep);
}

TEST_F(CinemaEventUndeadWeddingTest, TheSecondTownActorLeavesLateButFaster) {
    Build(true);
    RunTo(Wedding::kState_Flight);
    Frame();
    for (int i = 0; i < 6; ++i) ASSERT_NE(m_vignette->m_townActors[i], nullptr) << i;
    // -1 stands for "not moving yet". Real times are not negative, so the first change in x is
    // noted once and later ones leave it alone.
    float starts[6] = {-1, -1, -1, -1, -1, -1};
    float speeds[6] = {};
    qzVec3 last[6];
    for (int i = 0; i < 6; ++i) last[i] = Npc(("npc" + std::to_string(i)).c_str())->GetPosition();
    while (State() == Wedding::kState_Flight) {
        const float t = Time();
        Frame();
        for (int i = 0; i < 6; ++i) {
            const qzVec3 now = Npc(("npc" + std::to_string(i)).c_str())->GetPosition();
            if (now.x != last[i].x && starts[i] < 0.0f) {
                starts[i] = t + kStep;
                // The townsfolk flee to the left, so the old x minus the new one gives a positive
                // speed.
                speeds[i] = (last[i].x - now.x) / kStep;
            }
            last[i] = now;
        }
    }
    // The rates multiply the walk speed of 12: actor 0 runs at 15.6, actor 5 at 8.64. Actor 2
    // starts at 1.1 s instead of 0.25 s but has the highest rate, 2.4, and so runs at 28.8.
    const float rates[] = {1.3f, 1.25f, 2.4f, 1.2f, 1.1f, 0.72f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The walk shows in the frame after its cue: the townsfolk update before the controller.
        EXPECT_NEAR(starts[i], (i == 2 ? 1.1f : 0.25f) + kStep, kStep);
        EXPECT_NEAR(speeds[i], kWalkSpeed * rates[i], 0.01f);
    }
}

TEST_F(CinemaEventUndeadWeddingTest, TheChaseLosesTwoUndeadInPuffsAndTheSkeletonLeapsAgain) {
    Build(true);
    RunToTime(0.6f);
    EXPECT_EQ(m_skeleton->GetState(), SuperSkeleton::kStateEndingLeap) << "the first leap at 0.5 s";
    // The skeleton is put back into its pose by hand. Otherwise it could still be in the leap
    // state from the march, and the second leap could not be told from the first.
    m_skeleton->RequestState(SuperSkeleton::kStateEndingPose);
    RunTo(Wedding::kState_Chase);
    Frames(4);
    EXPECT_FLOAT_EQ(X(3), 20.0f + 9.6f) << "placed along the chase point";
    EXPECT_FLOAT_EQ(X(7), 20.0f + 22.4f);
    EXPECT_LT(X(0), 20.0f - 0.1f) << "already chasing";
    // The effects are counted before the first undead goes, so the check below sees only what the
    // chase has added since.
    const size_t puffs = Made<AnimEffect>().size();
    RunToTime(0.99f);
    EXPECT_FALSE(m_vignette->m_undead[0]->m_anim->m_visible);
    EXPECT_TRUE(m_vignette->m_undead[1]->m_anim->m_visible);
    // Two effects have been added by now, although only the first undead is hidden; the second
    // goes between here and 1.47 s.
    EXPECT_EQ(Made<AnimEffect>().size(), puffs + 2);
    RunToTime(1.47f);
    EXPECT_FALSE(m_vignette->m_undead[1]->m_anim->m_visible);
    RunToTime(2.01f);
    // The skeleton has been moved to its place by the chase point, at 24.8, while the leap itself
    // is not visible until the next frame.
    EXPECT_FLOAT_EQ(m_skeleton->GetPosition().x, 20.0f + 4.8f);
    Frame();  // the level's skeleton updates before the controller: the request shows a frame later
    EXPECT_EQ(m_skeleton->GetState(), SuperSkeleton::kStateEndingLeap);
    RunToTime(3.61f);
    EXPECT_TRUE(m_skeleton->m_pAnim->IsSequence("laugh"));
}

TEST_F(CinemaEventUndeadWeddingTest, AStageWithoutTheGroomOrTheSuperSkeletonSkipsTheirSteps) {
    Build(true, false, false);
    RunTo(Wedding::kState_Chase);
    // 4 s lies behind the skeleton's cues at about 2 and 3.6 s and the groom's just after 3.2 s,
    // so each step with a missing actor has had its turn.
    RunToTime(4.0f);
    EXPECT_EQ(m_vignette->m_groom, nullptr);
    EXPECT_EQ(m_vignette->m_superSkeleton, nullptr);
    EXPECT_FALSE(m_vignette->m_undead[0]->m_anim->m_visible) << "the rest of the chase still runs";
}

}  // namespace undead_wedding_test
