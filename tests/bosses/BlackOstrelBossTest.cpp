#include "bosses/BlackOstrelBoss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bosses/BlackOstrelTurtle.h"
#include "bosses/BossFixture.h"
#include "bosses/KingOstrelGround.h"
#include "combat/DirtProjectile.h"
#include "fixture/qzBlackOstrelBanks.h"
#include "fixture/qzLayerWriter.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace black_ostrel_boss_test {

using B = BlackOstrelBoss;
using Keys = std::vector<std::pair<const char*, const char*>>;
constexpr float kFloorTop = 0.0f;

class BlackOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kBlackOstrelBank, fixture::BlackOstrelBank());
        WriteBank(fixture::kBlackOstrelTurtleBank, fixture::BlackOstrelTurtleBank());
        WriteBank(fixture::kBlackOstrelTowerGroundBank, fixture::BlackOstrelTowerGroundBank());
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    }
    void TearDown() override {
        Campaign(0);
        BossFixture::TearDown();
    }
    static void Campaign(uint32_t playerType) { SaveManager::Get()->GetActiveRecord().uPlayerType = playerType; }
    B* Build(const Keys& keys = {}, float x = 0.0f) {
        auto* boss = new B(m_env.get(), MakeKeyedPoint(keys), qzVec3(x, kFloorTop + 0.05f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    static int32_t Requested(const B* boss) {
        return boss->m_stateMachine.m_requestPending ? boss->m_stateMachine.m_requestedState : -1;
    }
    static HitInfo Hit(int32_t kind, uint32_t flags, const qzVec3& origin, float directionX, float damage = 1.0f) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.origin = origin;
        return hit;
    }
};

TEST_F(BlackOstrelBossTest, TheBossTypeAndTheCampaignChooseTheVariantAndItsHealth) {
    ASSERT_EQ(std::size(B::kVariants), 5u);
    const struct {
        uint32_t playerType;
        const char* bossType;  // null: no key
        int32_t variant;
        float health, twoPlayerHealth;
    } rows[] = {
        {0, nullptr, 0, 12, 24}, {0, "0", 0, 12, 24}, {0, "1", 1, 20, 30}, {0, "2", 2, 20, 30},
        {1, "2", 2, 20, 30},     {2, nullptr, 3, 16, 28}, {2, "1", 3, 16, 28}, {2, "2", 4, 20, 30},
        {3, "0", 3, 16, 28},     {3, "2", 4, 20, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "campaign " << row.playerType << ", bossType "
                                          << (row.bossType ? row.bossType : "(none)"));
        Campaign(row.playerType);
        const Keys keys = row.bossType ? Keys{{"bossType", row.bossType}} : Keys{};
        for (bool two : {false, true}) {
            LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
            m_env->m_bTwoPlayer = two ? 1 : 0;
            B* boss = Build(keys);
            EXPECT_EQ(boss->m_bossType, row.variant);
            EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, two ? row.twoPlayerHealth : row.health) << "two players " << two;
            EXPECT_EQ(boss->m_riderMode, row.playerType >= 2 ? 1 : 0);
            EXPECT_FLOAT_EQ(boss->m_hurtTime, row.playerType >= 2 ? 0.4f : 0.533333f);
            EXPECT_EQ(boss->GetTurtle() != nullptr, row.variant == 4) << "the tower floor brings the turtle";
            EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);
            EXPECT_EQ(boss->m_combat.GetAttackMask(), 5u);
        }
    }
}

TEST_F(BlackOstrelBossTest, TheTowerRiderFlickersTheStainedGlassEveryTwentiethOfASecondInAStorm) {
    fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; });
    layers.layers[1].name = "PF_BGStainedGlass";
    fixture::LevelDesc level;
    level.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)}}};
    BuildStage(level, qzVec3(), &layers);
    m_env->m_culling = 0;
    Campaign(2);
    B* boss = Build({{"bossType", "2"}});
    ASSERT_EQ(boss->m_bossType, 4);
    const int32_t glass = m_layers->FindLayer("PF_BGStainedGlass");
    ASSERT_GE(glass, 0);
    EXPECT_EQ(boss->m_stainedGlassLayer, glass);
    int storms = 0, swaps = 0, stormFrames = 0;
    uint32_t last = m_layers->GetPaletteSwap(glass);
    bool wasCalm = boss->m_stormCalm;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        Frames(1);
        const uint32_t swap = m_layers->GetPaletteSwap(glass);
        if (boss->m_stormCalm) {
            ASSERT_EQ(swap, 0u) << "calm at frame " << frame;
        } else {
            ++stormFrames;
            if (swap != last) ++swaps;
        }
        if (wasCalm && !boss->m_stormCalm) ++storms;
        wasCalm = boss->m_stormCalm;
        last = swap;
    }
    ASSERT_GT(storms, 1);
    // One swap every 0.05 s (three frames) of storm.
    EXPECT_NEAR(float(swaps), float(stormFrames) / 3.0f, float(storms) * 2.0f);
    EXPECT_GE(m_sounds->Count(409), storms);
}

TEST_F(BlackOstrelBossTest, ItRefusesHitsInItsSceneAndDefeatStates) {
    B* boss = Build({{"bossType", "1"}});
    Frames(1);
    const HitInfo plain = Hit(1, 0, qzVec3(3.0f, 1.0f, 0.0f), -1.0f);
    const HitInfo own = Hit(1, 0x1000, qzVec3(3.0f, 1.0f, 0.0f), -1.0f);
    const auto in = [&](int32_t state, const HitInfo& hit) {
        boss->m_stateMachine.m_state = state;
        return boss->GetHitResponse(hit);
    };
    const uint32_t taken = in(61, plain);
    EXPECT_NE(taken & kHitDamage, 0u);
    EXPECT_EQ(in(B::kStateFeint, plain), 1u);
    for (int32_t state : {93, 94}) {
        EXPECT_EQ(in(state, own), 0u) << state;
        EXPECT_EQ(in(state, plain), taken) << state;
    }
    for (int32_t state : {86, 69, 73, 16, 17, 18, 49, 68}) EXPECT_EQ(in(state, plain), 0u) << state;
    boss->m_bossType = 0;
    EXPECT_EQ(in(68, plain), taken) << "68 takes hits in the plains fight";
    boss->m_combat.m_bIgnoreHits = 1;
    EXPECT_EQ(in(61, plain), 0u) << "beaten";
    boss->m_combat.m_bIgnoreHits = 0;

    // In the mounted summon and slam a hit hurts without the recoil.
    boss->m_stateMachine.m_state = 93;
    HitInfo hurt = plain;
    boss->m_combat.ApplyHit(boss->GetHitResponse(hurt), hurt);
    EXPECT_NE(Requested(boss), int32_t(B::kStateGetHit));
    EXPECT_LT(boss->m_combat.m_health, boss->m_combat.m_maxHealth);
}

TEST_F(BlackOstrelBossTest, AHitThrowsItBackFromItsSideAndTheDownThrustShortensTheDodge) {
    const struct {
        const char* what;
        uint32_t flags;
        float originX;
        float directionX;
        float vx;
    } rows[] = {
        {"from a position on the right", 0x2, 3.0f, 1.0f, -8.0f},
        {"from a position on the left", 0x2, -3.0f, -1.0f, 8.0f},
        {"along a leftward blow", 0, -3.0f, -1.0f, -8.0f},
        {"along a blow of no direction", 0, -3.0f, 0.0f, -8.0f},
        {"along a rightward blow", 0, 3.0f, 1.0f, 8.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Build({{"bossType", "1"}});
        Frames(1);
        boss->m_stateMachine.m_state = 61;
        const qzVec3 centre = boss->GetEnemyPosition();
        HitInfo hit = Hit(1, row.flags, centre + qzVec3(row.originX, 0.0f, 0.0f), row.directionX);
        boss->m_combat.ApplyHit(boss->GetHitResponse(hit), hit);
        EXPECT_EQ(Requested(boss), int32_t(B::kStateGetHit));
        EXPECT_FLOAT_EQ(boss->m_pBody->AsCharacter()->GetVelocity().x, row.vx);
        EXPECT_FLOAT_EQ(boss->m_pBody->AsCharacter()->GetVelocity().y, 20.0f);
        EXPECT_EQ(boss->IsFacingRight(), row.originX > 0.0f) << "faces the blow";
    }
    B* boss = Build({{"bossType", "1"}}, 10.0f);
    Frames(1);
    for (float before : {5.0f, 0.1f}) {
        boss->m_stateMachine.m_state = 61;
        boss->m_cooldowns[1] = before;
        HitInfo thrust = Hit(4, 0x2, boss->GetEnemyPosition() + qzVec3(0.0f, 2.0f, 0.0f), 0.0f);
        boss->m_combat.ApplyHit(boss->GetHitResponse(thrust), thrust);
        EXPECT_FLOAT_EQ(boss->m_cooldowns[1], std::fmin(before, 0.25f));
    }
}

TEST_F(BlackOstrelBossTest, TwoBlockedHitsInARowRestartTheKnockbackFromTheHitsSide) {
    B* boss = Build({{"bossType", "1"}});
    Frames(1);
    const qzVec3 centre = boss->GetEnemyPosition();
    HitInfo right = Hit(1, 0x2, centre + qzVec3(2.0f, 0.0f, 0.0f), 1.0f);
    boss->OnBlocked(right);
    EXPECT_FLOAT_EQ(boss->m_knockback.m_velocity, -30.0f) << "the position decides, not the direction";
    EXPECT_FLOAT_EQ(boss->m_knockback.m_decay, -200.0f);
    Frames(3);
    ASSERT_GT(boss->m_knockback.m_velocity, -30.0f) << "slowing";
    HitInfo again = Hit(1, 0x2, centre + qzVec3(2.0f, 0.0f, 0.0f), 1.0f);
    boss->OnBlocked(again);
    EXPECT_FLOAT_EQ(boss->m_knockback.m_velocity, -30.0f) << "restarted";
    EXPECT_FLOAT_EQ(boss->m_knockback.m_active, 1.0f / 6.0f);
    HitInfo left = Hit(1, 0x2, centre + qzVec3(-2.0f, 0.0f, 0.0f), -1.0f);
    boss->OnBlocked(left);
    EXPECT_FLOAT_EQ(boss->m_knockback.m_velocity, 30.0f);
    HitInfo blow = Hit(1, 0, centre + qzVec3(-2.0f, 0.0f, 0.0f), -1.0f);
    boss->OnBlocked(blow);
    EXPECT_FLOAT_EQ(boss->m_knockback.m_velocity, -30.0f) << "without the flag the direction decides";
}

TEST_F(BlackOstrelBossTest, OffTheTurtleAtHalfHealthTheRiderMayRemountSoonerOnlyBeforeItsFirstRemount) {
    Campaign(2);
    const struct {
        float healthRatio;
        int32_t remounts;
        float timer;
    } rows[] = {{0.5f, 0, 6.0f}, {0.4f, 0, 6.0f}, {0.6f, 0, 60.0f}, {0.5f, 1, 60.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "health " << row.healthRatio << ", remounts " << row.remounts);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Build({{"bossType", "0"}});
        ASSERT_EQ(boss->m_bossType, 3);
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.healthRatio;
        boss->m_remountCount = row.remounts;
        Frames(2);
        EXPECT_NEAR(boss->m_mountTimer, row.timer - 2.0f / 60.0f, 1e-4f) << "two frames off the turtle";
    }
}

TEST_F(BlackOstrelBossTest, CooldownsAndTheClodsOfTheSlam) {
    B* boss = Build({{"bossType", "1"}});
    Frames(1);
    for (float& cd : boss->m_cooldowns) cd = 1.0f;
    boss->RaiseCooldowns(4.0f);
    for (int32_t i = 0; i < B::kCooldownCount; ++i) {
        const bool kept = i <= 2 || i == 10;
        EXPECT_FLOAT_EQ(boss->m_cooldowns[i], kept ? 1.0f : 4.0f) << "cd" << i;
    }
    boss->m_runSpeed = 1.0f;
    boss->DecaySpeed(1.0f);
    EXPECT_FLOAT_EQ(boss->m_runSpeed, 0.0f) << "never crosses zero";

    const float x = boss->GetEnemyPosition().x;
    std::vector<DirtProjectile*> clods;
    for (int i = 0; i < 4; ++i) {
        auto* clod = new DirtProjectile(m_env.get(), qzVec3(x + (i % 2 ? 3.0f : -3.0f), 5.0f, 0.0f), false, 0, 10.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), clod);
        clods.push_back(clod);
    }
    clods[1]->StartHoming(boss, 1.0f);
    clods[2]->StartHoming(boss, 1.0f);
    boss->KillDirtClods();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(clods[i]->IsDead(), i == 1 || i == 2) << "clod " << i;
    clods[1]->m_flags &= ~uint32_t(kEntityFlag_Dead);
    clods[2]->m_flags &= ~uint32_t(kEntityFlag_Dead);

    g_random.Seed(1);
    boss->BlastDirtClods();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "clod " << i);
        const qzVec3 v = clods[i]->GetBody()->GetVelocity();
        const float least = float(i) / 36.0f * 28.0f;
        EXPECT_GE(std::fabs(v.x), least);
        EXPECT_LE(std::fabs(v.x), least + 6.0f);
        EXPECT_EQ(v.x < 0.0f, clods[i]->GetPosition().x < x) << "away from the boss";
        EXPECT_GE(v.y, 52.0f);
        EXPECT_LE(v.y, 56.0f);
        EXPECT_EQ(clods[i]->GetTarget(), nullptr) << "back in free flight";
    }
}

TEST_F(BlackOstrelBossTest, TheIntroIsSkippedOnceItsFightStartedOrInAChallenge) {
    B* fresh = Build({{"bossType", "1"}});
    EXPECT_FALSE(fresh->m_skipIntro);
    qzSpawnPoint* node = MakeKeyedPoint({{"bossType", "0"}});
    node->m_objectValues[0] = 1.0f;
    auto* retried = new B(m_env.get(), node, qzVec3(4.0f, 0.05f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), retried);
    EXPECT_TRUE(retried->m_skipIntro);
    m_env->m_mode = 3;
    EXPECT_TRUE(Build({{"bossType", "0"}}, 8.0f)->m_skipIntro);
    m_env->m_mode = 0;
}

TEST_F(BlackOstrelBossTest, TwoTowerRidersInOneStageEachBuildTheirOwnFloor) {
    Campaign(3);
    B* first = Build({{"bossType", "2"}});
    B* second = Build({{"bossType", "2"}}, 20.0f);
    EXPECT_EQ(Objects<KingOstrelGround>(OBJECTTYPE_KING_OSTREL_GROUND).size(), 10u);
    for (B* boss : {first, second}) {
        for (const qzEntityRef& ground : boss->m_grounds) EXPECT_NE(ground.Get(), nullptr);
        ASSERT_NE(boss->GetTurtle(), nullptr);
        EXPECT_TRUE(boss->GetTurtle()->m_chargeEnabled);
    }
    EXPECT_NE(first->m_grounds[0].Get(), second->m_grounds[0].Get());
    // The turtle belongs to the stage: it outlives its rider and forgets it.
    BlackOstrelTurtle* turtle = first->GetTurtle();
    first->Kill();
    Frames(1);
    EXPECT_FALSE(turtle->IsDead());
    EXPECT_EQ(turtle->GetOwner(), nullptr);
}

using BlackOstrelBossDeathTest = BlackOstrelBossTest;

TEST_F(BlackOstrelBossDeathTest, ASecondTurtleEndsTheProgram) {
    B* boss = Build({{"bossType", "1"}});
    boss->CreateTurtle(0);
    EXPECT_DEATH(boss->CreateTurtle(1), "m_pTurtle == NULL");
}

}  // namespace black_ostrel_boss_test
