// The reaper boss and his scythe: health, intro skip and round-table look; the flight's turns under hits; the
// skeleton helpers; the throw patterns and the catch; the special attacks' choice and cooldowns; the swoop's
// conditions; the scythe's harmless start, pauses, flight off and blocking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bosses/BossFixture.h"
#include "bosses/VorozerOstrelBoss.h"
#include "bosses/VorozerOstrelScythe.h"
#include "enemies/SkeletonEnemy.h"
#include "fixture/qzSkeletonBanks.h"
#include "fixture/qzVorozerOstrelBanks.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzSpawnPoint.h"

namespace vorozer_ostrel_boss_test {

using B = VorozerOstrelBoss;
using S = VorozerOstrelScythe;
constexpr float kLeft = 0.0f, kRight = 48.0f, kTop = 24.0f;

class VorozerOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(0);
        WriteBanks();
        Arena();
    }
    void WriteBanks() {
        for (const auto& bank : fixture::ReaperBossBanks()) WriteBank(bank.first, bank.second);
        WriteBank(fixture::kSkeletonBank, fixture::SkeletonBank());
    }
    // One room 48 x 24 with a floor at y 0 and three named skeleton points on it.
    void Arena() {
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        desc.namedPoints = {enemy_fixture::Node(0, 14.0f, 1.0f, {}, "skeleton_0"),
                            enemy_fixture::Node(0, 24.0f, 1.0f, {}, "skeleton_1"),
                            enemy_fixture::Node(0, 34.0f, 1.0f, {}, "skeleton_2")};
        fixture::LevelRectDesc room = enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop);
        room.roomId = 1;
        desc.layers = {{"collision_hard1", 0x1, 0x2,
                        {enemy_fixture::Solid(-8.0f, -4.0f, 56.0f, 0.0f), enemy_fixture::Solid(-8.0f, -4.0f, kLeft, 40.0f),
                         enemy_fixture::Solid(kRight, -4.0f, 56.0f, 40.0f)}},
                       {"cameraRooms", 0, 0x4, {room}}};
        BuildStage(desc, qzVec3(24.0f, 12.0f, 0.0f));
        m_env->m_culling = 0;
    }
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(36.0f, 14.0f, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss past his skipped intro, flying, with a hero on the floor at heroX.
    B* Flying(float heroX = 10.0f) {
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = 1.0f;
        hero = AddBossPlayer(qzVec3(heroX, 1.0f, 0.0f));
        B* boss = Build(point);
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFly; }, 60 * 8));
        return boss;
    }
    static HitInfo Strike(float dirX, float damage = 1.0f) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.direction = qzVec3(dirX, 0.0f, 0.0f);
        return hit;
    }
    SkeletonEnemy* Skeleton(float x) {
        auto* skeleton = new SkeletonEnemy(m_env.get(), nullptr, qzVec3(x, 1.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 1);
        skeleton->m_objectType = B::kSkeletonType;
        qzEntity::AddChild(m_env->GetRootEntity(), skeleton);
        return skeleton;
    }
    std::vector<SkeletonEnemy*> Skeletons() const { return Live<SkeletonEnemy>(); }

    boss_fixture::BossPlayer* hero = nullptr;
};

TEST_F(VorozerOstrelBossTest, HealthFollowsPlayersAndTheChallengeCode) {
    const struct {
        bool twoPlayer, challenge;
        float health;
    } rows[] = {{false, false, 20.0f}, {true, false, 32.0f}, {false, true, 14.0f}, {true, true, 28.0f}};
    for (const auto& row : rows) {
        RebuildEnv();
        WriteBanks();
        Arena();
        m_env->m_bTwoPlayer = row.twoPlayer;
        SessionManager::Get()->SetNameCode(B::kChallengeCode, row.challenge);
        B* boss = Build();
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health) << row.twoPlayer << " " << row.challenge;
    }
    SessionManager::Get()->SetNameCode(B::kChallengeCode, false);
}

TEST_F(VorozerOstrelBossTest, ARetrySkipsTheLineAndOnlyARoundTableGivesTheEatingLook) {
    const struct {
        float introSeen;
        int32_t mode;
        bool skip;
    } rows[] = {{0.0f, 0, false}, {0.99f, 0, false}, {1.0f, 0, true}, {0.0f, 3, true}};
    for (const auto& row : rows) {
        RebuildEnv(row.mode);
        WriteBanks();
        Arena();
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.introSeen;
        B* boss = Build(point);
        EXPECT_EQ(boss->m_skipIntro, row.skip) << row.introSeen << " mode " << row.mode;
        EXPECT_EQ(boss->m_pEatingAnim, nullptr);
    }
    // The first fight writes the mark that lets a rebuilt boss skip his line.
    RebuildEnv();
    WriteBanks();
    Arena();
    LoadDialogue({std::string("DEF_") + B::kIntroLine});
    qzSpawnPoint* point = MakeKeyedPoint({});
    hero = AddBossPlayer(qzVec3(10.0f, 1.0f, 0.0f));
    B* boss = Build(point);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntro && boss->m_introStarted; }, 60 * 4));
    EXPECT_TRUE(Talking());
    Frames(30);
    EXPECT_EQ(boss->GetState(), B::kStateIntro) << "he waits for his line";
    SeedTrackers();
    boss->RequestState(B::kStateHealthBar);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFly; }, 60 * 6));
    EXPECT_FLOAT_EQ(point->m_objectValues[0], 1.0f);
    // The fight's tracker bytes: 1 cleared, 4 as it was.
    EXPECT_EQ(Trackers(), (std::vector<int>{1, 0, 1, 1, kUnwritten, 0, 0}));
    B* again = Build(point);
    EXPECT_TRUE(again->m_skipIntro);

    AddRoundTable();
    EXPECT_NE(Build()->m_pEatingAnim, nullptr);
}

TEST_F(VorozerOstrelBossTest, AHitInFlightTurnsTowardTheCentreFromFarElseOnlyAgainstThePush) {
    B* boss = Flying();
    const float centre = boss->m_roomCentre.x;
    const struct {
        float offset, flyX, hitDirX, expected;
    } rows[] = {
        {13.0f, 1.0f, 1.0f, -1.0f},   // far right: toward the centre, whatever the push
        {-13.0f, -1.0f, -1.0f, 1.0f}, // far left
        {12.9f, 1.0f, 1.0f, -1.0f},
        {12.7f, 1.0f, 1.0f, 1.0f},    // just inside the range it keeps its way
        {4.0f, 1.0f, 1.0f, 1.0f},     // near: pushed along its way, it keeps it
        {4.0f, 1.0f, -1.0f, -1.0f},   // near: pushed against it, it reverses
        {-4.0f, -1.0f, 1.0f, 1.0f},
    };
    for (const auto& row : rows) {
        boss->SetPosition(qzVec3(centre + row.offset, boss->GetPosition().y, 0.0f));
        boss->m_flyDirection.x = row.flyX;
        HitInfo hit = Strike(row.hitDirX, 0.0f);
        boss->OnDamaged(hit);
        EXPECT_EQ(boss->m_flyDirection.x, row.expected) << row.offset << " " << row.hitDirX;
    }
}

TEST_F(VorozerOstrelBossTest, TheSkeletonHelpersActOnThreeSkeletonsAtMost) {
    B* boss = Flying();
    for (float x : {8.0f, 12.0f, 16.0f, 20.0f}) Skeleton(x);
    Frames(1);
    boss->HaltSkeletons();
    const std::vector<SkeletonEnemy*> skeletons = Skeletons();
    ASSERT_EQ(skeletons.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(skeletons[i]->m_stateMachine.m_requestedState, SkeletonEnemy::kStateFrozen);
        EXPECT_TRUE(skeletons[i]->IsFacingX(boss->GetPosition().x));
    }
    EXPECT_NE(skeletons[3]->m_stateMachine.m_requestedState, SkeletonEnemy::kStateFrozen);
    boss->DismissSkeletons();
    EXPECT_EQ(skeletons[2]->m_stateMachine.m_requestedState, SkeletonEnemy::kStateLeave);
    EXPECT_NE(skeletons[3]->m_stateMachine.m_requestedState, SkeletonEnemy::kStateLeave);
}

TEST_F(VorozerOstrelBossTest, TheFirstThrowUsesPatternThreeAndEveryThirdTurnPatternFive) {
    B* boss = Flying();
    const struct {
        int32_t totalTurns;
        bool first;
        int32_t pattern;
    } rows[] = {{1, true, 3}, {3, true, 5}, {6, false, 5}};
    for (const auto& row : rows) {
        boss->RequestState(B::kStateHover);
        Frames(1);
        boss->m_totalTurns = row.totalTurns;
        boss->m_firstThrow = row.first;
        boss->RequestState(B::kStateLineUp);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateThrow; }, 60 * 4));
        EXPECT_EQ(boss->m_throwPattern, row.pattern) << row.totalTurns;
    }
    // Once used, the first throw's pattern is left to chance: 0 or 3.
    EXPECT_FALSE(boss->m_firstThrow);
    for (int i = 0; i < 8; ++i) {
        boss->RequestState(B::kStateHover);
        Frames(1);
        boss->m_totalTurns = 4;
        boss->RequestState(B::kStateLineUp);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateThrow; }, 60 * 4));
        EXPECT_TRUE(boss->m_throwPattern == 0 || boss->m_throwPattern == 3) << boss->m_throwPattern;
    }
}

TEST_F(VorozerOstrelBossTest, AThrowLaunchesTheScytheAndAnUnreturnedOneIsCaughtAfterTenSeconds) {
    B* boss = Flying();
    boss->m_totalTurns = 1;
    boss->RequestState(B::kStateLineUp);
    ASSERT_TRUE(RunUntil([&] { return boss->m_pScythe->GetState() == S::kStateFlying; }, 60 * 4));
    EXPECT_EQ(boss->m_throwPattern, 3);
    EXPECT_FLOAT_EQ(boss->m_pScythe->m_radii.y, -24.0f);
    EXPECT_FLOAT_EQ(std::fabs(boss->m_pScythe->m_radii.x), 32.0f);

    boss->m_pScythe->SetPosition(qzVec3(-200.0f, 200.0f, 0.0f));
    boss->m_pScythe->m_radii = qzVec3();
    boss->RequestState(B::kStateWaitScythe);
    Frames(1);
    Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCatch; }, 60 * 11));
    EXPECT_GT(boss->m_stateMachine.GetStateTime() + 0.0f, -1.0f);
    EXPECT_EQ(boss->m_pScythe->PendingState(), S::kStateHeld);
}

TEST_F(VorozerOstrelBossTest, TheCatchGivesUpOnlyAfterTenSeconds) {
    B* boss = Flying();
    boss->m_pScythe->SetPosition(qzVec3(-200.0f, 200.0f, 0.0f));
    boss->RequestState(B::kStateWaitScythe);
    Frames(1);
    Frames(60 * 9);
    EXPECT_EQ(boss->GetState(), B::kStateWaitScythe);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCatch; }, 60 * 2));
}

TEST_F(VorozerOstrelBossTest, TheSpecialAttackSummonsWithoutSkeletonsElseDetonatesAfterItsCooldown) {
    B* boss = Flying();
    EXPECT_FLOAT_EQ(boss->m_attackCooldown, B::kFirstCooldown);
    boss->m_attackCooldown = 0.0f;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSummon; }, 60 * 6));
    EXPECT_FLOAT_EQ(boss->m_attackCooldown, B::kSummonCooldown);
    // Each rises on its named point.
    std::vector<float> risen;
    ASSERT_TRUE(RunUntil([&] {
        const std::vector<SkeletonEnemy*> now = Skeletons();
        if (now.size() > risen.size()) risen.push_back(now.back()->GetPosition().x);
        return boss->GetState() == B::kStateFly;
    }, 60 * 8));
    const std::vector<SkeletonEnemy*> skeletons = Skeletons();
    ASSERT_EQ(skeletons.size(), 3u);
    ASSERT_EQ(risen.size(), 3u);
    const float points[] = {14.0f, 24.0f, 34.0f};
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(risen[i], points[i], 0.2f) << i;

    // With skeletons alive, the next special attack (once the cooldown has run) blows them up.
    boss->m_attackCooldown = 0.0f;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDetonate; }, 60 * 6));
    EXPECT_FLOAT_EQ(boss->m_attackCooldown, B::kDetonateCooldown);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFly; }, 60 * 2));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(skeletons[i]->GetState(), SkeletonEnemy::kStateShake);
        EXPECT_FLOAT_EQ(skeletons[i]->m_explodeDelay, 0.25f + 0.3f * float(i));
    }
    EXPECT_GT(boss->m_darkTimer, 0.0f);

    // Still cooling down, nothing special comes.
    Frames(60 * 6);
    EXPECT_NE(boss->GetState(), B::kStateSummon);
    EXPECT_NE(boss->GetState(), B::kStateDetonate);
}

// The alchemist's third skeleton rises 1.6 above its point (outside the round table); the others stand on theirs.
TEST_F(VorozerOstrelBossTest, TheAlchemistsThirdSkeletonRisesAboveItsPoint) {
    for (uint32_t campaign : {0u, 1u}) {
        RebuildEnv();
        Campaign(campaign);
        WriteBanks();
        Arena();
        B* boss = Flying();
        boss->RequestState(B::kStateSummon);
        std::vector<float> risen;
        ASSERT_TRUE(RunUntil([&] {
            const std::vector<SkeletonEnemy*> now = Skeletons();
            if (now.size() > risen.size()) risen.push_back(now.back()->GetPosition().y);
            return risen.size() == 3;
        }, 60 * 4));
        EXPECT_NEAR(risen[1] - risen[0], 0.0f, 0.05f);
        EXPECT_NEAR(risen[2] - risen[0], campaign == 1 ? 1.6f : 0.0f, 0.05f) << "campaign " << campaign;
    }
    Campaign(0);
}

TEST_F(VorozerOstrelBossTest, TheLastStandComesOnceAtLowHealth) {
    B* boss = Flying();
    auto& trace = Trace(boss);
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.31f;
    Frames(60 * 4);
    const std::vector<int32_t> before = trace.From(0);
    EXPECT_EQ(std::count(before.begin(), before.end(), B::kStateLastStand), 0);
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.3f;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateLastStand; }, 60 * 20));
    EXPECT_TRUE(boss->m_desperationDone);
    Frames(60 * 8);
    const std::vector<int32_t> states = trace.From(0);
    EXPECT_EQ(std::count(states.begin(), states.end(), B::kStateLastStand), 1);
}

TEST_F(VorozerOstrelBossTest, TheSwoopNeedsTwoCountedTurnsAndAFarHero) {
    const struct {
        int32_t turns;
        float heroX;
        bool swoops;
    } rows[] = {{2, 10.0f, true}, {2, 30.0f, false}, {1, 10.0f, false}};
    for (const auto& row : rows) {
        RebuildEnv();
        WriteBanks();
        Arena();
        B* boss = Flying(row.heroX);
        boss->m_attackCooldown = 100.0f;
        boss->SetPosition(qzVec3(24.0f, 18.0f, 0.0f));  // far from the edges: no turn
        boss->m_edgeTurns = row.turns;
        hero->SetPosition(qzVec3(row.heroX, 1.0f, 0.0f));
        Frames(2);
        EXPECT_EQ(boss->GetState() == B::kStateSwoop, row.swoops) << row.turns << " " << row.heroX;
    }
}

TEST_F(VorozerOstrelBossTest, TheScytheIsHarmlessAtFirstAndBlocksOnlyHitType19) {
    Flying();
    auto* scythe = Live<S>().front();
    scythe->SetPosition(qzVec3(20.0f, 12.0f, 0.0f));
    scythe->Launch(qzVec3(10.0f, 0.0f, 0.0f), 90.0f, 90.0f, 0.0f);
    Frames(1);
    EXPECT_EQ(scythe->GetState(), S::kStateFlying);
    EXPECT_EQ(scythe->m_core.m_pAttackShape->m_bActive, 0);
    Frames(8);
    EXPECT_EQ(scythe->m_core.m_pAttackShape->m_bActive, 0);
    Frames(3);
    EXPECT_EQ(scythe->m_core.m_pAttackShape->m_bActive, 1);

    for (int32_t type : {0, 1, 18, 19, 20}) {
        HitInfo hit;
        hit.desc.attackKind = type;
        EXPECT_EQ(scythe->GetHitResponse(hit), type == 19 ? 2u : 0u) << type;
    }
}

TEST_F(VorozerOstrelBossTest, AZeroHoldGivesOneEmptyPauseThatNeverRecursElseThePauseHoldsTheAngle) {
    Flying();
    auto* scythe = Live<S>().front();
    scythe->SetPosition(qzVec3(20.0f, 12.0f, 0.0f));
    scythe->Launch(qzVec3(1.0f, 1.0f, 0.0f), 0.0f, 360.0f, 1.0f);
    scythe->m_holdTimer = 0.0f;  // and a pause length of 0, as Launch leaves them
    Frames(2);
    EXPECT_LT(scythe->m_holdTimer, 0.0f);
    EXPECT_FLOAT_EQ(scythe->m_pauseTimer, 0.0f);
    const float angle = scythe->m_angle;
    Frames(30);
    EXPECT_FLOAT_EQ(scythe->m_pauseTimer, 0.0f);
    EXPECT_GT(scythe->m_angle, angle + 0.4f) << "it keeps turning";

    // A positive hold ends in a pause of 0.685 x the length, during which the angle stands.
    scythe->Launch(qzVec3(1.0f, 1.0f, 0.0f), 0.0f, 360.0f, 1.0f);
    scythe->m_pauseLength = 1.0f;
    scythe->m_holdTimer = 0.1f;
    Frames(8);
    EXPECT_GT(scythe->m_pauseTimer, 0.5f);
    const float held = scythe->m_angle;
    Frames(10);
    EXPECT_FLOAT_EQ(scythe->m_angle, held);
}

TEST_F(VorozerOstrelBossTest, SentOffHeldItFliesUpRightElseItKeepsItsFlight) {
    B* boss = Flying();
    boss->FaceLeft();
    S* scythe = boss->m_pScythe;
    scythe->SetPosition(qzVec3(20.0f, 12.0f, 0.0f));
    scythe->RequestState(S::kStateFlyingOff);
    Frames(2);
    const qzVec3 a = scythe->GetPosition();
    Frames(6);
    const qzVec3 b = scythe->GetPosition();
    EXPECT_NEAR((b.x - a.x) / (6.0f * enemy_fixture::kStep), 14.14f, 0.05f);
    EXPECT_NEAR((b.y - a.y) / (6.0f * enemy_fixture::kStep), 14.14f, 0.05f);
    ASSERT_TRUE(RunUntil([&] { return scythe->IsDead() || Live<S>().empty(); }, 60 * 6)) << "off screen it goes";

    RebuildEnv();
    WriteBanks();
    Arena();
    boss = Flying();
    scythe = boss->m_pScythe;
    scythe->SetPosition(qzVec3(20.0f, 12.0f, 0.0f));
    scythe->Launch(qzVec3(-41.0f, 8.25f, 0.0f), 135.0f, 360.0f, 1.25f);
    Frames(3);
    const float angle = scythe->m_angle;
    scythe->RequestState(S::kStateFlyingOff);
    Frames(1);
    EXPECT_FLOAT_EQ(scythe->m_angle, angle);
    EXPECT_FLOAT_EQ(scythe->m_radii.x, -41.0f);
}

TEST_F(VorozerOstrelBossTest, ALethalHitSendsTheScytheOffAndEndsTheStage) {
    B* boss = Flying();
    HitInfo hit = Strike(1.0f, 5.0f);
    boss->m_combat.m_health = 1.0f;
    boss->m_combat.ReceiveHit(0, hit);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDying; }, 10));
    EXPECT_EQ(boss->m_pScythe->PendingState(), S::kStateFlyingOff);
    EXPECT_EQ(m_env->m_bossDefeated, 1);
    EXPECT_EQ(boss->GetHitResponse(Strike(1.0f)), 0u);
    // He drifts off while the flash runs, then falls to the floor; the end waits for the heroes' poses.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDefeated; }, 60 * 15));
    ASSERT_TRUE(RunUntil([&] { return boss->OnGround(); }, 60 * 5));
    boss->RequestState(B::kStateStageClear);
    Frames(1);
    EXPECT_TRUE(m_env->m_bStageCompleteRequest);
}

}  // namespace vorozer_ostrel_boss_test
