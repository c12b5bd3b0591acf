// The relic merchant's entrance and bow on a kit-written stage.
#include "towns/ChesterNPC.h"

#include <gtest/gtest.h>

#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"

namespace chester_npc_test {

// Drives the merchant through whole stage steps and reads his state machine, position and
// animation directly. Each test gets him from Build, which leaves him unstepped, so a test must
// call Step before it checks his state.
class ChesterNPCTest : public StageObjectFixture {
protected:
    ChesterNPC* Build(const qzVec3& at, bool standing, bool sceneMode) {
        fixture::AnbRecipe bank = fixture::StillsBank({"idle", "jump"});
        bank.sequences.push_back(fixture::StillAnbSequence("bow", 4));
        WriteBank(ChesterNPC::kBank, bank);
        // The stage is built on the first call only, so a test can build several merchants in turn
        // on the same one.
        if (!m_env) {
            BuildStage(fixture::LevelDesc{});
            m_env->m_culling = 0;
        }
        auto* merchant = new ChesterNPC(m_env.get(), at, standing, sceneMode);
        qzEntity::AddChild(m_env->GetRootEntity(), merchant);
        return merchant;
    }
};

TEST_F(ChesterNPCTest, BuiltStandingHeNeverJumpsOrTurns) {
    ChesterNPC* merchant = Build(qzVec3(3.0f, 1.0f, 0.0f), true, false);
    for (int i = 0; i < 120; ++i) {
        Step();
        ASSERT_EQ(merchant->m_stateMachine.GetState(), ChesterNPC::kState_Stand);
        ASSERT_EQ(merchant->m_anim->m_rotation, 0.0f);
    }
    EXPECT_EQ(merchant->GetPosition(), qzVec3(3.0f, 1.0f, 0.0f));
    EXPECT_EQ(Plays(ChesterNPC::kSoundJump), 0);
}

// In a scene he rises from 1.6 above the point and lands on it; out of a chest he lands 1.6 below the point.
TEST_F(ChesterNPCTest, HeTumblesOutAndLandsOnTheScenesPointOr1Point6BelowTheChests) {
    struct Case {
        bool scene;
        float startY, landY;
    };
    // Both cases share one stage and drop him 1.6 from start to landing: 1.6 to 0 in the scene, 0
    // to -1.6 from the chest.
    for (const Case c : {Case{true, 1.6f, 0.0f}, Case{false, 0.0f, -1.6f}}) {
        SCOPED_TRACE(c.scene);
        ChesterNPC* merchant = Build(qzVec3(5.0f, 0.0f, 0.0f), false, c.scene);
        Step();
        EXPECT_EQ(merchant->m_stateMachine.GetState(), ChesterNPC::kState_JumpOut);
        EXPECT_FLOAT_EQ(merchant->m_start.y, c.startY);
        float top = 0.0f;
        bool turned = false;
        // The cap of 240 steps makes a jump that never ends fail the Stand check below instead of
        // hanging the test.
        for (int i = 0; i < 240 && merchant->m_stateMachine.GetState() == ChesterNPC::kState_JumpOut; ++i) {
            Step();
            top = std::max(top, merchant->GetPosition().y);
            turned = turned || merchant->m_anim->m_rotation != 0.0f;
        }
        EXPECT_TRUE(turned);
        // The peak must pass 4.6 in the scene and 3 from the chest, so a plain drop fails.
        EXPECT_GT(top, c.startY + 3.0f);
        Step();
        EXPECT_EQ(merchant->m_stateMachine.GetState(), ChesterNPC::kState_Stand);
        EXPECT_EQ(merchant->GetPosition(), qzVec3(5.0f, c.landY, 0.0f));
        EXPECT_EQ(merchant->m_anim->m_rotation, 0.0f);
        EXPECT_FLOAT_EQ(merchant->m_anim->m_localOffset.z, ChesterNPC::kDepth);
        // He is removed before the next case builds its own merchant on this stage.
        merchant->Kill();
        Step();
    }
    // The count runs over both cases, one landing each.
    EXPECT_EQ(Plays(ChesterNPC::kSoundLand), 2);
}

TEST_F(ChesterNPCTest, AppearWhileBowingDoesNotRestartTheBow) {
    ChesterNPC* merchant = Build(qzVec3(), true, false);
    Step();
    merchant->Appear();
    Step(3);
    ASSERT_EQ(merchant->m_stateMachine.GetState(), ChesterNPC::kState_Appear);
    // Taken mid-bow: a restart would set the state time back below this value. The frame may stay
    // equal, as one step need not advance it.
    const uint32_t frame = merchant->m_anim->GetFrameIndex();
    const float time = merchant->m_stateMachine.GetStateTime();
    merchant->Appear();
    Step();
    EXPECT_GT(merchant->m_stateMachine.GetStateTime(), time);
    EXPECT_GE(merchant->m_anim->GetFrameIndex(), frame);
    Step(40);
    EXPECT_EQ(merchant->m_stateMachine.GetState(), ChesterNPC::kState_Stand) << "the bow ends by itself";
}

}  // namespace chester_npc_test
