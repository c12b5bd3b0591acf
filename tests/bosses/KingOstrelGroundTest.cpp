// The throne room's floor pillars: their row and art, rises asked at awkward moments, and whether a hero can
// stand on them where they settle.
#include "bosses/KingOstrelGround.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixture/qzKingCourtBanks.h"
#include "objects/StageObjectFixture.h"
#include "objects/Stander.h"
#include "qzAnimComponent.h"

namespace king_ostrel_ground_test {

using stage_object_test::Stander;

// Tests get a stage with the bank already written and culling off, so a pillar that sinks or waits
// below the view stays in the tree to be checked. Pillar builds the subject and StepUntilState
// drives it.
class KingOstrelGroundTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kKingGroundBank, fixture::KingGroundBank());
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
    }
    // The extra Step lets the pillar run one frame before a test reads it. After AddChild the
    // pillar belongs to the environment's tree, so tests hold a plain pointer and do not delete
    // it.
    KingOstrelGround* Pillar(float x = 0.0f, float top = 0.0f) {
        auto* pillar = new KingOstrelGround(m_env.get(), qzVec3(x, top, 0.1f), 0, KingOstrelGround::kThroneRoom);
        qzEntity::AddChild(m_env->GetRootEntity(), pillar);
        Step();
        return pillar;
    }
    // Steps before it looks, so the answer is a frame count from 1 up, or -1 when the state is not
    // seen within max frames. Callers therefore check for a result above 0.
    int StepUntilState(const KingOstrelGround* pillar, int32_t state, int max = 300) {
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (pillar->GetState() == state) return frame;
        }
        return -1;
    }
};

TEST_F(KingOstrelGroundTest, TheThroneRoomRowStandsOnTheRoomsFloorWithBannersOnEveryOtherPair) {
    // The fixture's room is centred on (80, 0) and the view is 40 x 24: the row starts at (60, -12) plus the offset.
    const std::vector<KingOstrelGround*> row =
        KingOstrelGround::BuildThroneRoomRow(m_env.get(), qzVec3(), 3.33f, qzVec3(1.0f, 2.0f, 0.0f));
    ASSERT_EQ(row.size(), 12u);
    // Pillar i has a banner when (i + 1) / 2 is odd: 1 and 2 give 1, 3 and 4 give 2, 5 and 6 give
    // 3.
    const bool banners[12] = {false, true, true, false, false, true, true, false, false, true, true, false};
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row[i]->m_rowIndex, i);
        EXPECT_EQ(row[i]->m_pAnim->IsSequence("pillar_banner"), banners[i]);
        // The top is at -12 + 2 = -10, and the home position is the pillar's centre, 1.6 lower, at
        // -11.6.
        EXPECT_NEAR(row[i]->m_homePos.y, -10.0f - 1.6f, 1e-4f) << "top at the room's floor plus the offset";
    }
    EXPECT_NEAR(row[0]->GetPosition().x, 61.0f, 1e-4f);
    EXPECT_NEAR(row[3]->GetPosition().x, 71.0f, 1e-4f) << "70.99 rounded to a tenth";
    Step();
    for (KingOstrelGround* pillar : row) EXPECT_EQ(pillar->GetState(), KingOstrelGround::kStateRest);
}

// Asked again while rising the pillar keeps its first delay and sink flag and ends sunk, where nothing stands on
// it; a rise asked while settling starts from below the view, not from where the pillar was.
TEST_F(KingOstrelGroundTest, ARiseKeepsItsFirstAskAndOneAskedWhileSettlingStartsBelowTheView) {
    KingOstrelGround* pillar = Pillar();
    const qzVec3 home = pillar->m_homePos;
    pillar->Rise(true, 0.25f);
    Step();
    ASSERT_EQ(pillar->GetState(), KingOstrelGround::kStateRise);
    EXPECT_NEAR(pillar->GetPosition().y, home.y, 1e-4f) << "from rest it rises from where it stands";
    pillar->Rise(false, 0.0f);
    EXPECT_EQ(pillar->m_sinkOnRise, 1);
    EXPECT_FLOAT_EQ(pillar->m_riseDelay, 0.25f);
    Step(10);
    EXPECT_NEAR(pillar->GetPosition().y, home.y, 1e-4f) << "still waiting its delay";
    ASSERT_GT(StepUntilState(pillar, KingOstrelGround::kStateSettle), 0);
    EXPECT_GT(pillar->GetPosition().y, home.y + 2.0f) << "near the top of its rise";
    ASSERT_GT(StepUntilState(pillar, KingOstrelGround::kStateRest), 0);
    Step();
    EXPECT_NEAR(pillar->GetPosition().y, home.y - 3.2f, 1e-3f);
    EXPECT_FALSE(pillar->IsSolid());

    pillar->Rise(false, 0.0f);
    ASSERT_GT(StepUntilState(pillar, KingOstrelGround::kStateSettle), 0);
    Step(5);
    // Kept only for the failure message below, to show how far the restart moved the pillar.
    const float settling = pillar->GetPosition().y;
    pillar->Rise(false, 0.0f);
    Step();
    ASSERT_EQ(pillar->GetState(), KingOstrelGround::kStateRise);
    EXPECT_LT(pillar->GetPosition().y, home.y - 12.0f) << "was at " << settling;
    ASSERT_GT(StepUntilState(pillar, KingOstrelGround::kStateRest), 0);
    Step();
    const float step = pillar->GetPosition().y - home.y;
    // A rise without the sink flag may settle one step of 1.6 lower, level, or one step higher.
    // The test accepts all three, since it does not control which one is picked.
    EXPECT_TRUE(std::fabs(step + 1.6f) < 1e-3f || std::fabs(step) < 1e-3f || std::fabs(step - 1.6f) < 1e-3f) << step;
    EXPECT_TRUE(pillar->IsSolid());
}

TEST_F(KingOstrelGroundTest, AHeroFallsThroughASunkPillarButStandsOnOneSettledLower) {
    const struct {
        float depth;
        bool holds;
    } rows[] = {{-1.6f, true}, {-3.2f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.depth);
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
        KingOstrelGround* pillar = Pillar();
        // The pillar is placed by hand instead of through Rise, so its depth alone decides whether
        // it holds the hero. The stage is rebuilt for each row, which keeps the last row's pillar
        // out of the way.
        pillar->SetPosition(pillar->m_homePos + qzVec3(0.0f, row.depth, 0.0f));
        Step();
        const float top = row.depth;
        // A standing hero's centre is 0.8 above the surface, so he starts 0.01 clear of it. For
        // depth -1.6 he starts at -0.79 and should rest near -0.8; for -3.2 he must drop more than
        // 1 below the top.
        auto* hero = new Stander(m_env.get(), qzVec3(0.0f, top + 0.81f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), hero);
        Step(30);
        if (row.holds) EXPECT_NEAR(hero->GetPosition().y, top + 0.8f, 0.05f);
        else EXPECT_LT(hero->GetPosition().y, top - 1.0f);
    }
}

}  // namespace king_ostrel_ground_test
