/*
 * Checks a giant shield-bearing boss on a row of pillars: how it spawns, which move it plans next,
 * how its shield answers strikes, and when it springs up by itself. Landed builds the usual start
 * and fills m_pillars, which PillarX and the planner test then index, so a test that builds its
 * own row leaves both alone. The tests set fields or request states directly, step the environment
 * and read the giant's fields back.
 */
#include "bosses/ShieldOstrelGiga.h"

#include <gtest/gtest.h>

#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/GigaEnchantressBoss.h"
#include "media/ControllerLight.h"
#include "tables/ObjectType.h"

namespace shield_ostrel_giga_test {

class ShieldOstrelGigaTest : public BossFixture {
protected:
    // A standing row, the pillars listed as sunk put down, and the giant landed on pillar `on`.
    ShieldOstrelGiga* Landed(int32_t on, std::vector<int32_t> sunk = {}) {
        GigaPillar::SpawnRowIn(m_env.get(), true, false);
        m_pillars = Objects<GigaPillar>(OBJECTTYPE_GIGA_PILLAR);
        for (int32_t i : sunk) m_pillars[i]->RequestState(GigaPillar::kStateDown);
        // `on` should index a pillar that stands, since the giant is dropped from 2.1 above its
        // top. The last argument false picks the waiting spawn, which the spawn test shows in
        // kStateReady and not in the transformation.
        ShieldOstrelGiga* giant =
            ShieldOstrelGiga::SpawnIn(m_env.get(), m_pillars[on]->GetTopPosition() + qzVec3(0.0f, 2.1f, 0.0f), false);
        // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns
        // void. A giant that has not landed in 120 frames is therefore still returned, with the
        // failure recorded.
        EXPECT_TRUE(RunUntil([&] { return giant->IsOnGround(); }, 120));
        return giant;
    }
    float PillarX(int32_t i) const { return m_pillars[i]->GetPosition().x; }

    // Plain pointers into the current environment: after RebuildEnv they are stale until Landed
    // fills the row again.
    std::vector<GigaPillar*> m_pillars;
};

TEST_F(ShieldOstrelGigaTest, SpawnStartsTheTransformationOrWaitsLandedUnderItsLight) {
    GigaPillar::SpawnRowIn(m_env.get(), true, false);
    ShieldOstrelGiga* inFight = ShieldOstrelGiga::SpawnIn(m_env.get(), qzVec3(0.0f, 4.0f, 0.0f), true);
    Step();
    EXPECT_EQ(inFight->GetState(), ShieldOstrelGiga::kStateTransform);
    EXPECT_EQ(ShieldOstrelGiga::s_pInstance, inFight);
    EXPECT_NE(ControllerLight::GetDefault(), ShieldOstrelGiga::kDefaultLight);
    inFight->Kill();
    Step();
    EXPECT_EQ(ShieldOstrelGiga::s_pInstance, nullptr);

    ShieldOstrelGiga* waiting = ShieldOstrelGiga::SpawnIn(m_env.get(), qzVec3(0.0f, 4.0f, 0.0f), false);
    Step();
    EXPECT_EQ(waiting->GetState(), ShieldOstrelGiga::kStateReady);
    EXPECT_EQ(ControllerLight::GetDefault(), 0xff0038fcu);
    EXPECT_EQ(waiting->m_combat.GetAttackMask(), 4u) << "its shield reaches her fireballs";
}

TEST_F(ShieldOstrelGigaTest, ThePlannerStepsRunsOrJumpsToTheNearestStandingPillarOrStaysPut) {
    struct Row {
        const char* what;
        int32_t on;
        std::vector<int32_t> sunk;
        // Just this pillar's x goes into m_goal, with y left at 0. With pillar 3 sunk, a goal over
        // 3 from pillar 2 is carried on to pillar 4: one gap is jumped. With 3 and 4 both sunk the
        // next standing pillar is 5, two gaps away, and the giant stays.
        int32_t goalPillar;
        int32_t state;
        int32_t toPillar;  // where the move ends, -1 for none
    } rows[] = {
        {"a standing neighbour: run", 2, {}, 4, ShieldOstrelGiga::kStateRun, 3},
        {"a goal over a sunk pillar: the next standing one that way", 2, {3}, 3, ShieldOstrelGiga::kStateJumpRise, 4},
        {"a sunk pillar on the way: jump it", 2, {3}, 6, ShieldOstrelGiga::kStateJumpRise, 4},
        {"a gap of two pillars: stays", 2, {3, 4}, 5, ShieldOstrelGiga::kStateStand, -1},
        {"the arena's end: stays", 7, {8}, 8, ShieldOstrelGiga::kStateStand, -1},
        {"left over a gap", 5, {4}, 1, ShieldOstrelGiga::kStateJumpRise, 3},
        {"already there", 4, {}, 4, ShieldOstrelGiga::kStateStand, -1},
    };
    for (const Row& row : rows) {
        RebuildEnv();
        ShieldOstrelGiga* giant = Landed(row.on, row.sunk);
        giant->m_goal = qzVec3(PillarX(row.goalPillar), 0.0f, 0.0f);
        EXPECT_EQ(giant->PlanMove(), row.state) << row.what;
        if (row.toPillar >= 0) {
            EXPECT_NEAR(giant->m_moveTarget.x, PillarX(row.toPillar), 1e-4f) << row.what;
        }
        if (row.state == ShieldOstrelGiga::kStateJumpRise) {
            EXPECT_NEAR(giant->m_moveTarget.y, m_pillars[row.toPillar]->GetTopPosition().y, 1e-4f) << row.what;
        }
    }
}

TEST_F(ShieldOstrelGigaTest, ARunThatEndsWhereTheNextLegIsARunTooBecomesAPlatformJump) {
    ShieldOstrelGiga* giant = Landed(2);
    giant->m_goal = qzVec3(PillarX(4), 0.0f, 0.0f);
    ASSERT_EQ(giant->PlanMove(), ShieldOstrelGiga::kStateRun);
    // The next wait is met by any state but the run, so this one first sees the giant out of
    // standing and ready. Otherwise that wait could end before the run had begun.
    EXPECT_TRUE(RunUntil([&] { return giant->GetState() != ShieldOstrelGiga::kStateStand && giant->GetState() != ShieldOstrelGiga::kStateReady; }, 5));
    EXPECT_TRUE(RunUntil([&] { return giant->GetState() != ShieldOstrelGiga::kStateRun; }, 120));
    EXPECT_EQ(giant->GetState(), ShieldOstrelGiga::kStatePlatformRise);
    EXPECT_GE(giant->GetPosition().x, PillarX(3));
}

TEST_F(ShieldOstrelGigaTest, ShieldBouncesAnswerByStateAndEarnHoverTimeUntilTheBouncersLand) {
    GigaPillar::SpawnRowIn(m_env.get(), true, false);
    ShieldOstrelGiga* giant = ShieldOstrelGiga::SpawnIn(m_env.get(), qzVec3(0.0f, -1.0f, 0.0f), false);
    GigaEnchantressBoss* her = GigaEnchantressBoss::SpawnIn(m_env.get(), 0.0f, 8.0f, 0.0f, true);
    boss_fixture::BossPlayer* player = AddBossPlayer(qzVec3(0.0f, 10.0f, 0.0f));
    struct Row {
        int32_t state;
        int frames;  // in the state before the strike
        bool faceLeft;
        int32_t kind;
        uint32_t answer;
        // Eight frames of platform rise earn 8/60 + 0.9, about 1.03 s. The same sum for 90 frames
        // of hover would be 2.4, but 2.0 is expected there. A bounce in the block rise earns 1.5.
        float hover;
    } rows[] = {
        {ShieldOstrelGiga::kStateBlockRise, 2, true, 4, 0x842u, 1.5f},
        {ShieldOstrelGiga::kStateBlockRise, 2, false, 4, 0x1042u, 1.5f},
        {ShieldOstrelGiga::kStateBlockRise, 2, false, 2, 0x2u, 0.0f},
        {ShieldOstrelGiga::kStatePlatformRise, 8, false, 4, 0x42u, 8.0f / 60.0f + 0.9f},
        {ShieldOstrelGiga::kStatePlatformHover, 90, false, 4, 0x42u, 2.0f},
        {ShieldOstrelGiga::kStateStand, 2, false, 4, 0x0u, 0.0f},
    };
    for (const Row& row : rows) {
        giant->RequestState(row.state);
        Step(row.frames);
        // Held in the state: the test strikes it mid-flight.
        ASSERT_EQ(giant->GetState(), row.state) << row.state;
        // Facing is set after the frames have run, so that no turn made during them can change the
        // expected answer.
        if (row.faceLeft) giant->FaceLeft();
        else giant->FaceRight();
        her->m_shieldBounce = 0;
        giant->m_hoverTimer = 0.0f;
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.source = player;
        EXPECT_EQ(giant->GetHitResponse(hit), row.answer) << row.state << " kind " << row.kind;
        EXPECT_NEAR(giant->m_hoverTimer, row.hover, 1e-4f) << row.state << " kind " << row.kind;
        // Both conditions are needed: the kind 2 strike gets the answer 0x2 without a bounce, and
        // the kind 4 strike on a standing giant gets 0.
        const bool bounced = row.kind == 4 && row.answer != 0;
        EXPECT_EQ(her->m_shieldBounce != 0, bounced) << row.state;
        if (bounced) {
            EXPECT_EQ(giant->m_carried[0], player);
        }
        // Emptied so that the next row's check of slot 0 cannot pass on this row's player.
        giant->m_carried[0] = nullptr;
    }

    giant->RequestState(ShieldOstrelGiga::kStateBlockRise);
    Step(2);
    HitInfo hit;
    hit.desc.attackKind = 4;
    hit.desc.source = player;
    giant->GetHitResponse(hit);
    Step();
    EXPECT_EQ(giant->m_hoverTimer, 1.5f) << "kept while the bouncer is in the air";
    player->SetPosition(Objects<GigaPillar>(OBJECTTYPE_GIGA_PILLAR)[1]->GetTopPosition() + qzVec3(0.0f, 1.7f, 0.0f));
    for (int frame = 0; frame < 120 && !player->IsGrounded(); ++frame) {
        Step();
        player->Update(kStep);
    }
    ASSERT_TRUE(player->IsGrounded());
    Step();
    EXPECT_EQ(giant->m_hoverTimer, 0.0f) << "cleared once it landed";
}

TEST_F(ShieldOstrelGigaTest, WithoutATargetAndInHerPathItSpringsAtMostOncePerSecondAndAQuarter) {
    // Gaps of two pillars on both sides keep it on pillar 4, right under her.
    ShieldOstrelGiga* giant = Landed(4, {2, 3, 5, 6});
    GigaEnchantressBoss* her = GigaEnchantressBoss::SpawnIn(m_env.get(), 0.0f, 8.0f, 0.0f, true);
    EXPECT_TRUE(RunUntil([&] { return her->GetState() == GigaEnchantressBoss::kStateHover; }, 300));
    her->m_carriedTime = -1.0e6f;  // she hovers without attacking
    int springs = 0;
    float standing = 0.0f;  // time in state 8 since the last spring
    for (int frame = 0; frame < 60 * 20; ++frame) {
        // State and countdown are taken before the step, because the step that springs also leaves
        // a new countdown of 1 to 1.25 s. The old value less one step is what had run out.
        const int32_t before = giant->GetState();
        const float countdown = giant->m_pathCountdown;
        Step();
        if (before == ShieldOstrelGiga::kStateStand) standing += kStep;
        // Passes over frames that are not the first of a platform rise, so one spring is counted
        // once however long it lasts.
        if (giant->GetState() != ShieldOstrelGiga::kStatePlatformRise || before == giant->GetState()) continue;
        ASSERT_EQ(before, ShieldOstrelGiga::kStateStand);
        EXPECT_LE(countdown - kStep, 0.0f) << "spring " << springs;
        EXPECT_GE(giant->m_pathCountdown, 1.0f);
        EXPECT_LE(giant->m_pathCountdown, 1.25f);
        // The first spring has no earlier one to measure from. Later ones may overrun 1.25 s by
        // two steps, since standing is sampled in whole frames.
        if (springs > 0) {
            EXPECT_GE(standing, 1.0f - kStep) << "spring " << springs;
            EXPECT_LE(standing, 1.25f + 2.0f * kStep) << "spring " << springs;
        }
        ++springs;
        standing = 0.0f;
    }
    EXPECT_GE(springs, 4);
    EXPECT_LT(her->m_shieldTargetX, 0.0f);
    EXPECT_NEAR(giant->GetPosition().x, PillarX(4), 2.4f);
}

}  // namespace shield_ostrel_giga_test
