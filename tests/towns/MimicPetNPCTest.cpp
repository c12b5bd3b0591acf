#include "towns/MimicPetNPC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/MimicBall.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzMimicPetBank.h"
#include "fixture/qzTowerLabBanks.h"
#include "qzPhysicsCharacter.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"

namespace mimic_pet_npc_test {

using enemy_fixture::Solid;

class MimicPetNPCTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kMimicPetBank, fixture::MimicPetBank());
        WriteBank(fixture::kMimicBallBank, fixture::MimicBallBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    // The pet's node at x 0 on a wide floor whose top is 0.
    MimicPetNPC* PlacePet() {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_MIMIC_NPC, 0.0f, 0.7f)}, {Solid(-60, -2, 60, 0)});
        Frames(2);
        std::vector<MimicPetNPC*> pets = OfClass<MimicPetNPC>("MimicPetNPC");
        return pets.empty() ? nullptr : pets[0];
    }
    MimicBall* ThrowBall(float x) {
        auto* ball = new MimicBall(m_env.get(), nullptr, qzVec3(x, 0.5f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        ball->Body()->SetVelocity(0.0f, 0.0f, 0.0f);
        return ball;
    }
};

// Asleep with no ball near it stays asleep and can be talked to; a ball within 6.4 on both axes wakes it (and
// talk goes), one just beyond does not.
TEST_F(MimicPetNPCTest, ItSleepsTalkableUntilABallLiesWithinReach) {
    MimicPetNPC* pet = PlacePet();
    ASSERT_NE(pet, nullptr);
    EXPECT_TRUE(pet->IsNamed("mimc"));
    EXPECT_EQ(MimicPetNPC::s_pInstance, pet);
    Frames(120);
    EXPECT_EQ(pet->GetState(), MimicPetNPC::kState_Sleeping);
    EXPECT_TRUE(pet->m_talk.m_enabled);
    EXPECT_EQ(pet->m_objectType, uint32_t(OBJECTTYPE_MIMIC_NPC));
    MimicBall* far = ThrowBall(6.5f);
    Frames(30);
    EXPECT_EQ(pet->GetState(), MimicPetNPC::kState_Sleeping) << "a ball 6.5 away";
    far->Kill();
    ThrowBall(6.2f);
    Frames(30);
    EXPECT_NE(pet->GetState(), MimicPetNPC::kState_Sleeping);
    EXPECT_FALSE(pet->m_talk.m_enabled);
    EXPECT_NE(pet->Ball(), nullptr);
}

// Chewing draws the ball in front of the pet; leaving the chew puts it back at its own depth.
TEST_F(MimicPetNPCTest, TheChewedBallGoesBackBehindWhenTheChewEnds) {
    MimicPetNPC* pet = PlacePet();
    ASSERT_NE(pet, nullptr);
    MimicBall* ball = ThrowBall(0.8f);
    ASSERT_NE(ball->m_pAnim, nullptr);
    Frames(2);
    pet->m_stateMachine.RequestState(MimicPetNPC::kState_Chew);
    Frames(1);
    ASSERT_EQ(pet->GetState(), MimicPetNPC::kState_Chew);
    EXPECT_FLOAT_EQ(ball->m_pAnim->m_localOffset.z, 1.96f);
    pet->m_stateMachine.RequestState(MimicPetNPC::kState_BetweenHops);
    Frames(1);
    EXPECT_FLOAT_EQ(ball->m_pAnim->m_localOffset.z, MimicBall::kPetDepth);
}

// Woken, it hops toward the ball; with the ball gone it looks down, walks home and falls asleep there.
TEST_F(MimicPetNPCTest, WithTheBallGoneItLooksDownWalksHomeAndSleeps) {
    MimicPetNPC* pet = PlacePet();
    ASSERT_NE(pet, nullptr);
    const float home = pet->GetPosition().x;
    MimicBall* ball = ThrowBall(5.0f);
    bool jumped = false;
    for (int i = 0; i < 300 && !jumped; ++i) {
        Frames(1);
        jumped = pet->GetState() == MimicPetNPC::kState_Jump;
    }
    ASSERT_TRUE(jumped);
    ball->Kill();
    std::vector<int32_t> seen;
    for (int i = 0; i < 60 * 20 && pet->GetState() != MimicPetNPC::kState_Sleeping; ++i) {
        Frames(1);
        if (seen.empty() || seen.back() != pet->GetState()) seen.push_back(pet->GetState());
    }
    ASSERT_EQ(pet->GetState(), MimicPetNPC::kState_Sleeping);
    EXPECT_NE(std::find(seen.begin(), seen.end(), MimicPetNPC::kState_LookDown), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), MimicPetNPC::kState_WalkHome), seen.end());
    EXPECT_NEAR(pet->GetPosition().x, home, 0.4f);
    EXPECT_TRUE(pet->m_talk.m_enabled);
}

// Action 0 comes up only until it has been done once; every action lies in 0..4.
TEST_F(MimicPetNPCTest, TheFirstActionIsChosenOnlyUntilItHasBeenDone) {
    MimicPetNPC* pet = PlacePet();
    ASSERT_NE(pet, nullptr);
    bool zeroDone = false;
    for (int i = 0; i < 400; ++i) {
        pet->ChooseAction();
        ASSERT_GE(pet->m_action, 0);
        ASSERT_LE(pet->m_action, 4);
        if (zeroDone) {
            ASSERT_NE(pet->m_action, 0) << "draw " << i;
        }
        zeroDone = zeroDone || pet->m_action == 0;
        EXPECT_GE(pet->m_actionTimer, 4.0f);
        EXPECT_LE(pet->m_actionTimer, 12.0f);
    }
    EXPECT_TRUE(zeroDone);
}

// The first hops of a save spill its 400 a quarter at a time (all of a remainder whose quarter is 0) and mark
// the save; a pet built on a marked save has nothing to spill.
TEST_F(MimicPetNPCTest, ItsHopsSpillFourHundredAQuarterAtATimeOncePerSave) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const uint32_t saved = record.uTowerFlags;
    record.uTowerFlags &= ~MimicPetNPC::kSpilledFlag;
    MimicPetNPC* pet = PlacePet();
    ASSERT_NE(pet, nullptr);
    ASSERT_EQ(pet->m_money, 400);
    std::vector<int32_t> spills;
    while (pet->m_money > 0) {
        const int32_t before = pet->m_money;
        pet->SpillMoney(1.0f);
        spills.push_back(before - pet->m_money);
    }
    EXPECT_EQ(spills, (std::vector<int32_t>{100, 75, 56, 42, 31, 24, 18, 13, 10, 7, 6, 4, 3, 2, 2, 1, 1, 1, 1, 3}));
    EXPECT_TRUE(record.uTowerFlags & MimicPetNPC::kSpilledFlag);
    Frames(1);
    EXPECT_EQ(GemMoney(), 400u);
    MimicPetNPC* again = PlacePet();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_money, 0);
    record.uTowerFlags = saved;
}

}  // namespace mimic_pet_npc_test
