// The mirror keeper's pacing and hiding, as the ending's mirror scene sets them, on a kit-written stage.
#include "towns/MirrorAcolyteNPC.h"

#include <gtest/gtest.h>

#include <cmath>

#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace mirror_acolyte_test {
constexpr const char* kBank = "npcs/acolyte.anb";
constexpr float kHomeX = 6.0f;

class MirrorAcolyteNPCTest : public StageObjectFixture {
protected:
    // The keeper at (6, 0) with a look, and the hole at holeX unless left out.
    MirrorAcolyteNPC* Build(bool withHole, float holeX = -4.0f) {
        WriteBank(kBank, fixture::StillsBank({"idle", "walk", "hideAway"}, 0xFF808080u));
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_MIRROR_NPC, kHomeX * 10.0f, 0.0f, {}, tqEnv::kSpawnMode_AtOnce)};
        if (withHole) {
            fixture::LevelNodeDesc hole;
            hole.name = MirrorAcolyteNPC::kHolePoint;
            hole.x = holeX * 10.0f;
            level.namedPoints = {hole};
        }
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        const std::vector<MirrorAcolyteNPC*> found = Objects<MirrorAcolyteNPC>(OBJECTTYPE_MIRROR_NPC);
        if (found.size() != 1) return nullptr;
        MirrorAcolyteNPC* keeper = found[0];
        keeper->m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        keeper->m_sprite->SetAnb(kBank);
        keeper->m_sprite->Play("idle", -1, 1.0f);
        keeper->AddComponent(keeper->m_sprite, true);
        return keeper;
    }
};

TEST_F(MirrorAcolyteNPCTest, PacingRunsAboutItsHomeAndTurnsWithinAFifthOfASecondOrAtItsRange) {
    MirrorAcolyteNPC* keeper = Build(true);
    ASSERT_NE(keeper, nullptr);
    EXPECT_FLOAT_EQ(keeper->GetHome().x, kHomeX);
    keeper->SetActivity(MirrorAcolyteNPC::kActivity_Pacing);
    Step(9);
    EXPECT_FLOAT_EQ(keeper->GetPosition().x, kHomeX) << "it stands for 0.15 s";
    EXPECT_TRUE(keeper->m_sprite->IsSequence("idle"));
    int turns = 0, sinceTurn = 0, longest = 0;
    float maxAway = 0.0f;
    bool facingLeft = keeper->IsFacingLeft();
    for (int frame = 0; frame < 600; ++frame) {
        const float before = keeper->GetPosition().x;
        Step();
        const float moved = keeper->GetPosition().x - before;
        ASSERT_NEAR(std::fabs(moved), MirrorAcolyteNPC::kRunSpeed * kStep, 1e-4f) << "frame " << frame;
        maxAway = std::max(maxAway, std::fabs(keeper->GetPosition().x - kHomeX));
        ++sinceTurn;
        if (keeper->IsFacingLeft() != facingLeft) {
            facingLeft = keeper->IsFacingLeft();
            ++turns;
            longest = std::max(longest, sinceTurn);
            sinceTurn = 0;
        }
    }
    EXPECT_TRUE(keeper->m_sprite->IsSequence("walk"));
    EXPECT_FLOAT_EQ(keeper->m_sprite->GetSpeed(), MirrorAcolyteNPC::kPaceAnimSpeed);
    EXPECT_GT(turns, 50);
    EXPECT_LE(longest * kStep, MirrorAcolyteNPC::kTurnMax + 2 * kStep);
    EXPECT_LE(maxAway, MirrorAcolyteNPC::kPaceRange + MirrorAcolyteNPC::kRunSpeed * kStep + 1e-4f);
}

TEST_F(MirrorAcolyteNPCTest, HidingRunsToTheHoleFromEitherSideAndDucksInOnce) {
    for (const float holeX : {-4.0f, 14.0f}) {
        SCOPED_TRACE(holeX);
        MirrorAcolyteNPC* keeper = Build(true, holeX);
        ASSERT_NE(keeper, nullptr);
        keeper->SetActivity(MirrorAcolyteNPC::kActivity_Hiding);
        int frames = 0;
        for (; frames < 300 && !keeper->m_sprite->IsSequence("hideAway"); ++frames) Step();
        EXPECT_EQ(keeper->IsFacingLeft(), holeX < kHomeX);
        EXPECT_LE(std::fabs(keeper->GetPosition().x - holeX), MirrorAcolyteNPC::kHideReach);
        EXPECT_NEAR(frames * kStep, (std::fabs(holeX - kHomeX) - MirrorAcolyteNPC::kHideReach) / MirrorAcolyteNPC::kRunSpeed,
                    2 * kStep);
        const float at = keeper->GetPosition().x;
        Step(120);
        EXPECT_FLOAT_EQ(keeper->GetPosition().x, at) << "it stays in the hole";
        EXPECT_EQ(keeper->m_sprite->GetLoopsLeft(), 0) << "\"hideAway\" played once";
    }
}

TEST_F(MirrorAcolyteNPCTest, WithoutAHoleTheKeeperStaysWhereItIs) {
    MirrorAcolyteNPC* keeper = Build(false);
    ASSERT_NE(keeper, nullptr);
    keeper->SetActivity(MirrorAcolyteNPC::kActivity_Hiding);
    Step(60);
    EXPECT_FLOAT_EQ(keeper->GetPosition().x, kHomeX);
    EXPECT_FALSE(keeper->m_sprite->IsSequence("hideAway"));
}

}  // namespace mirror_acolyte_test
