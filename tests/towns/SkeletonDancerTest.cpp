// The dance show's skeleton: its states as the keeper drives them, on a kit-written stage.
#include "towns/SkeletonDancer.h"

#include <gtest/gtest.h>

#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace skeleton_dancer_test {

// Drives a dancer by state requests and checks its sequence, facing and speed after a number of
// steps. Build writes the sequences the dancer plays, sets up a stage with one static box and
// hangs a new dancer under the root entity. A request shows its effect in the next step, so a test
// steps before it looks.
class SkeletonDancerTest : public StageObjectFixture {
protected:
    SkeletonDancer* Build(const qzVec3& at, const qzVec3& velocity = qzVec3()) {
        fixture::AnbRecipe bank = fixture::StillsBank({"head", "dance"});
        bank.sequences.push_back(fixture::StillAnbSequence("riseFromGround", 3));
        WriteBank(SkeletonDancer::kBank, bank);
        BuildStage(fixture::LevelDesc{}, qzVec3(0.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        AddStaticBox(qzVec3(0.0f, -2.0f, 0.0f), qzVec3(60.0f, 1.0f, 1.0f));
        auto* dancer = new SkeletonDancer(m_env.get(), at, velocity, 8.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), dancer);
        return dancer;
    }
};

// Risen, it dances by itself and stays: only its owner sends it off, away from the screen's centre.
TEST_F(SkeletonDancerTest, TheRiseEndsInTheDanceAndOnlyTheOwnerSendsItOffAwayFromTheCentre) {
    for (const float x : {-4.0f, 4.0f}) {
        SCOPED_TRACE(x);
        SkeletonDancer* dancer = Build(qzVec3(x, 0.0f, 0.0f));
        Step();
        EXPECT_EQ(dancer->GetState(), SkeletonDancer::kState_Head);
        EXPECT_TRUE(dancer->m_anim->IsSequence("head"));
        dancer->RequestState(SkeletonDancer::kState_Rise);
        Step();
        EXPECT_TRUE(dancer->m_anim->IsSequence("riseFromGround"));
        // At x = 4 it must look left and at x = -4 right, so the side it stands on decides.
        EXPECT_EQ(dancer->IsFacingLeft(), x > 0.0f) << "turned toward the camera";
        // No request is made here: the rise has to play out and pass to the dance within 30 steps.
        Step(30);
        EXPECT_EQ(dancer->GetState(), SkeletonDancer::kState_Dance);
        EXPECT_TRUE(dancer->m_anim->IsSequence("dance"));
        Step(120);
        EXPECT_EQ(dancer->GetState(), SkeletonDancer::kState_Dance) << "no leaving by itself";
        // Standing still here shows that the speed checked below comes from the request.
        EXPECT_FLOAT_EQ(dancer->m_body->GetVelocity().x, 0.0f);
        dancer->RequestState(SkeletonDancer::kState_DanceOff);
        Step(2);
        EXPECT_FLOAT_EQ(dancer->m_body->GetVelocity().x, x > 0.0f ? SkeletonDancer::kDanceOffSpeed
                                                                   : -SkeletonDancer::kDanceOffSpeed);
    }
}

TEST_F(SkeletonDancerTest, ALeftwardStartFacesLeftAndEachEntryToTheHeadFlipsTheFacing) {
    SkeletonDancer* dancer = Build(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(-1.0f, -10.0f, 0.0f));
    EXPECT_TRUE(dancer->IsFacingLeft());
    EXPECT_FLOAT_EQ(dancer->m_parameter, 8.0f);
    Step();
    EXPECT_TRUE(dancer->IsFacingRight()) << "the head's entry flipped it";
    // Going through the dance gives the head a second entry: left at the start, right after the
    // first, left again after the second.
    dancer->RequestState(SkeletonDancer::kState_Dance);
    Step();
    dancer->RequestState(SkeletonDancer::kState_Head);
    Step();
    EXPECT_TRUE(dancer->IsFacingLeft());
}

}  // namespace skeleton_dancer_test
