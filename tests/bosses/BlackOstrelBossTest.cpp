/*
 * Checks the rival boss and its turtle from construction through intros, fight, flight and defeat
 * to the hub scene. Most tests load a flat floor, build the boss from a spawn point with keys,
 * write its state, cooldowns or health by hand, and read either the pending state request or the
 * state after some frames. The fixtures build on one another: the ground fixture parks the boss
 * near a hero, and later ones add a turtle, a flying shell, height or the plains' save state. The
 * campaign in the save record helps choose the variant, so it has to be set before the boss is
 * built.
 */
#include "bosses/BlackOstrelBoss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "bosses/BlackOstrelTurtle.h"
#include "bosses/BossFixture.h"
#include "bosses/KingOstrelGround.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/DirtProjectile.h"
#include "combat/Projectile.h"
#include "fixture/qzBlackOstrelBanks.h"
#include "fixture/qzDarkAcolyteBanks.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzGooGasBanks.h"
#include "fixture/qzSoundProjectWriter.h"
#include "fixture/qzLayerWriter.h"
#include "objects/Meteor.h"
#include "objects/MoneyValue.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace black_ostrel_boss_test {

using B = BlackOstrelBoss;
using Keys = std::vector<std::pair<const char*, const char*>>;
// Characters are mostly placed 0.05 above this height, so they start just over the floor and not
// inside it.
constexpr float kFloorTop = 0.0f;

class BlackOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kBlackOstrelBank, fixture::BlackOstrelBank());
        WriteBank(fixture::kBlackOstrelTurtleBank, fixture::BlackOstrelTurtleBank());
        WriteBank(fixture::kBlackOstrelTowerGroundBank, fixture::BlackOstrelTowerGroundBank());
        WriteBank("NPCs/arcanist.anb", fixture::RivalActorBank());  // the plains' guest in the alchemist's campaign
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    }
    // The campaign lives in the shared save record and not in the boss, so a test that changed it
    // would otherwise hand it on to the next one.
    void TearDown() override {
        Campaign(0);
        BossFixture::TearDown();
    }
    // The variant is fixed while the boss is constructed, so a call after Build no longer changes
    // the boss that exists.
    static void Campaign(uint32_t playerType) { SaveManager::Get()->GetActiveRecord().uPlayerType = playerType; }
    // The keys become those of a fresh spawn point; without a bossType key the boss falls back to
    // value 0. The stage's root entity receives the boss, so tests hold a plain pointer and do not
    // delete it.
    B* Build(const Keys& keys = {}, float x = 0.0f) {
        auto* boss = new B(m_env.get(), MakeKeyedPoint(keys), qzVec3(x, kFloorTop + 0.05f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // Out of its wait for the players, on its feet and with no work of its own: the fight's states are
    // requested from here.
    static void Park(B* boss) {
        // The state is written straight into the machine instead of being requested, so no entry
        // code runs. That is why gravity has to be given by hand here.
        boss->m_stateMachine.m_state = B::kStateParked;
        boss->m_pBody->AsCharacter()->SetAcceleration(qzVec3(0.0f, B::kGravity, 0.0f));
    }
    static int32_t Requested(const B* boss) {
        // The requested state only means something while a request is pending, so -1 stands for
        // none. Tests use this to see a decision before any frame carries it out.
        return boss->m_stateMachine.m_requestPending ? boss->m_stateMachine.m_requestedState : -1;
    }
    // Origin and direction are given separately because the boss chooses between them: with flag
    // 0x2 the side of the origin decides where it is thrown, without it the direction does.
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
    // Campaigns 0 and 1 reach variants 0 to 2 by the key, campaigns 2 and 3 reach variant 3 or 4.
    // For example, campaign 3 with key "0" gives variant 3, with 16 health for one player and 28
    // for two.
    const struct {
        uint32_t playerType;
        const char* bossType;  // null: no key
        int32_t variant;
        float health, twoPlayerHealth;
    } rows[] = {
        {0, nullptr, 0, 12, 24}, {0, "0", 0, 12, 24}, {0, "1", 1, 20, 30}, {0, "2", 2, 20, 30},
        {1, "2", 2, 20, 30},     {2, nullptr, 3, 16, 28}, {2, "1", 3, 16, 28}, {2, "2", 4, 20, 30},
        {3, "0", 3, 16, 28},     {3, "2", 4, 20, 30},
        // Out of the table: variant 0, as a missing key.
        {0, "7", 0, 12, 24},     {1, "-1", 0, 12, 24},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "campaign " << row.playerType << ", bossType "
                                          << (row.bossType ? row.bossType : "(none)"));
        Campaign(row.playerType);
        const Keys keys = row.bossType ? Keys{{"bossType", row.bossType}} : Keys{};
        for (bool two : {false, true}) {
            // A new level is loaded for each build, since the two-player flag belongs to the stage
            // and must be set before the boss works out its health.
            LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
            m_env->m_bTwoPlayer = two ? 1 : 0;
            B* boss = Build(keys);
            EXPECT_EQ(boss->m_bossType, row.variant);
            EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, two ? row.twoPlayerHealth : row.health) << "two players " << two;
            EXPECT_EQ(boss->m_riderMode, row.playerType >= 2 ? 1 : 0);
            EXPECT_FLOAT_EQ(boss->m_hurtTime, row.playerType >= 2 ? 0.4f : 0.533333f);
            // Variant 4 alone has its turtle right after construction. The plains' rider, variant
            // 3, is given one by CreateTurtle in the rider fixture.
            EXPECT_EQ(boss->GetTurtle() != nullptr, row.variant == 4) << "the tower floor brings the turtle";
            EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);
            EXPECT_EQ(boss->m_combat.GetAttackMask(), 5u);
        }
    }
}

TEST_F(BlackOstrelBossTest, TheTowerRiderFlickersTheStainedGlassEveryTwentiethOfASecondInAStorm) {
    fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; });
    // The boss finds the glass by this layer name, so one of the stock outdoor layers is renamed
    // to serve as the window.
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
        // In calm the palette swap must be 0 in each frame. Swaps are counted in storm frames
        // only, so the return to 0 as a storm ends does not add to the count.
        if (boss->m_stormCalm) {
            ASSERT_EQ(swap, 0u) << "calm at frame " << frame;
        } else {
            ++stormFrames;
            if (swap != last) ++swaps;
        }
        // A storm is counted at the change from calm to not calm, so its length does not matter
        // here.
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
    // The state is written directly and only the response is asked for, so these probes cost no
    // health and start no reaction. State 61 with a plain hit serves as the normal answer for the
    // comparisons below.
    const auto in = [&](int32_t state, const HitInfo& hit) {
        boss->m_stateMachine.m_state = state;
        return boss->GetHitResponse(hit);
    };
    const uint32_t taken = in(61, plain);
    EXPECT_NE(taken & kHitDamage, 0u);
    EXPECT_EQ(in(B::kStateFeint, plain), 1u);
    // States 93 and 94 refuse a hit with flag 0x1000 and take a plain one as usual. The clods that
    // the slam drops carry this flag, so they pass the boss that called them.
    for (int32_t state : {93, 94}) {
        EXPECT_EQ(in(state, own), 0u) << state;
        EXPECT_EQ(in(state, plain), taken) << state;
    }
    // These states refuse even a plain hit. 68 is the one that depends on the variant, as the
    // change to variant 0 just below shows.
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
    // With 0x2 a hit from the right throws left at -8, whatever its direction. Without the flag
    // the boss moves along the blow, and a direction of zero counts as leftward. Facing follows
    // the origin in each row, so in the last one the boss faces right and is also thrown right.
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
        // The origin is set relative to the body's centre and not to the spawn point, so the side
        // of the blow is certain even after the boss has moved in its first frame.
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
        // The thrust caps the dodge's cooldown at a quarter second and does not lengthen a shorter
        // one: 5 becomes 0.25, while 0.1 stays 0.1.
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
    // Three frames let the first knockback lose some speed. The second hit must then set it to the
    // full -30 again, neither adding to what is left nor being ignored while the first still runs.
    Frames(3);
    ASSERT_GT(boss->m_knockback.m_velocity, -30.0f) << "slowing";
    HitInfo again = Hit(1, 0x2, centre + qzVec3(2.0f, 0.0f, 0.0f), 1.0f);
    boss->OnBlocked(again);
    EXPECT_FLOAT_EQ(boss->m_knockback.m_velocity, -30.0f) << "restarted";
    EXPECT_FLOAT_EQ(boss->m_knockback.m_active, 1.0f / 6.0f);
    HitInfo left = Hit(1, 0x2, centre + qzVec3(-2.0f, 0.0f, 0.0f), -1.0f);
    boss->OnBlocked(left);
    EXPECT_FLOAT_EQ(boss->m_knockback.m_velocity, 30.0f);
    // This blow comes from the left but points left. Without flag 0x2 the boss goes along the
    // direction, so the speed is -30, where the flagged hit from the same side gave 30.
    HitInfo blow = Hit(1, 0, centre + qzVec3(-2.0f, 0.0f, 0.0f), -1.0f);
    boss->OnBlocked(blow);
    EXPECT_FLOAT_EQ(boss->m_knockback.m_velocity, -30.0f) << "without the flag the direction decides";
}

TEST_F(BlackOstrelBossTest, OffTheTurtleAtHalfHealthTheRiderMayRemountSoonerOnlyBeforeItsFirstRemount) {
    Campaign(2);
    // The short wait needs both conditions: health at half or less and no remount so far. At 60
    // percent, or after one remount, the timer starts at 60 instead of 6.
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
        // Health and remount count are written before the first frame, because the timer chosen
        // then is the one the check reads. Two frames of countdown are taken off the expected
        // value.
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.healthRatio;
        boss->m_remountCount = row.remounts;
        Frames(2);
        EXPECT_NEAR(boss->m_mountTimer, row.timer - 2.0f / 60.0f, 1e-4f) << "two frames off the turtle";
    }
}

TEST_F(BlackOstrelBossTest, CooldownsAndTheClodsOfTheSlam) {
    B* boss = Build({{"bossType", "1"}});
    Frames(1);
    // All slots start at 1, so a slot that was raised can be told from one that was left alone.
    // Slots 0, 1, 2 and 10 keep their 1, and the others go to 4.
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
        // Even indices lie left of the boss and odd ones right, so both directions of the blast
        // are covered later.
        auto* clod = new DirtProjectile(m_env.get(), qzVec3(x + (i % 2 ? 3.0f : -3.0f), 5.0f, 0.0f), false, 0, 10.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), clod);
        clods.push_back(clod);
    }
    clods[1]->StartHoming(boss, 1.0f);
    clods[2]->StartHoming(boss, 1.0f);
    // Only the two clods homing on the boss die; the others, equally near, stay alive.
    boss->KillDirtClods();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(clods[i]->IsDead(), i == 1 || i == 2) << "clod " << i;
    // The dead mark is removed before any frame runs, so these two are still in the stage and can
    // be used again for the blast.
    clods[1]->m_flags &= ~uint32_t(kEntityFlag_Dead);
    clods[2]->m_flags &= ~uint32_t(kEntityFlag_Dead);

    g_random.Seed(1);
    boss->BlastDirtClods();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "clod " << i);
        const qzVec3 v = clods[i]->GetBody()->GetVelocity();
        // The sideways speed grows with the clod's place in the list: clod 0 gets 0 to 6, clod 3
        // about 2.33 to 8.33. The random part is checked as a range, so the test does not depend
        // on single draws.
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
    // The value is written before the boss is constructed, because m_skipIntro is read right after
    // construction with no frame in between.
    node->m_objectValues[0] = 1.0f;
    auto* retried = new B(m_env.get(), node, qzVec3(4.0f, 0.05f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), retried);
    EXPECT_TRUE(retried->m_skipIntro);
    // The mode belongs to the stage and not to the boss, so the boss built next sees it even
    // though its own spawn record is fresh. It is put back afterwards.
    m_env->m_mode = 3;
    EXPECT_TRUE(Build({{"bossType", "0"}}, 8.0f)->m_skipIntro);
    m_env->m_mode = 0;
}

TEST_F(BlackOstrelBossTest, TwoTowerRidersInOneStageEachBuildTheirOwnFloor) {
    Campaign(3);
    B* first = Build({{"bossType", "2"}});
    B* second = Build({{"bossType", "2"}}, 20.0f);
    // Each rider brings five floor pieces. Had the second one taken over the first one's floor,
    // only five would be found; the comparison of the first pieces below checks the same thing by
    // identity.
    EXPECT_EQ(Objects<KingOstrelGround>(OBJECTTYPE_KING_OSTREL_GROUND).size(), 10u);
    for (B* boss : {first, second}) {
        for (const qzEntityRef& ground : boss->m_grounds) EXPECT_NE(ground.Get(), nullptr);
        ASSERT_NE(boss->GetTurtle(), nullptr);
        EXPECT_TRUE(boss->GetTurtle()->m_chargeEnabled);
    }
    EXPECT_NE(first->m_grounds[0].Get(), second->m_grounds[0].Get());
    // The turtle belongs to the stage: it outlives its rider and forgets it.
    BlackOstrelTurtle* turtle = first->GetTurtle();
    Frames(1);  // past the intro's entry, which brings the boss to life
    first->Kill();
    Frames(1);
    EXPECT_FALSE(turtle->IsDead());
    EXPECT_EQ(turtle->GetOwner(), nullptr);
}

// ---- The ground fight ----

class BlackOstrelGroundTest : public BlackOstrelBossTest {
protected:
    // A boss facing right at 0 with every cooldown ready and a hero at (x, 0): the decision chain's stage.
    B* Arena(const char* bossType, float heroX) {
        // Builds the boss, adds the hero and lets one frame bring both to life before parking the
        // boss. The order matters: cooldowns and a pending request are cleared after that frame,
        // so what Requested reports later comes from the test and not from the boss's start.
        B* boss = Build({{"bossType", bossType}});
        boss->FaceRight();
        AddBossPlayer(qzVec3(heroX, kFloorTop + 0.05f, 0.0f));
        // No scene moves it from its place in its first frame.
        const bool skipIntro = boss->m_skipIntro;
        boss->m_skipIntro = true;
        Frames(1);
        // The flag is put back, so a test that requests the intro afterwards still gets the one
        // its spawn record calls for.
        boss->m_skipIntro = skipIntro;
        Park(boss);
        for (float& cooldown : boss->m_cooldowns) cooldown = 0.0f;
        boss->m_stateMachine.m_requestPending = false;
        return boss;
    }
    // An object of the type at (x, y) that only the scan reads.
    qzEntity* Marker(uint32_t type, float x, float y = kFloorTop + 0.05f) {
        auto* marker = new qzEntity(m_env.get(), nullptr);
        // A bare entity with a type and a position is enough, because the boss looks for objects
        // by type. It has no body and no behaviour that could disturb the scene.
        marker->m_objectType = type;
        marker->SetPosition(qzVec3(x, y, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), marker);
        return marker;
    }
    // The shot has no velocity, so it hangs one unit above the floor where it was put. Its
    // position and flags alone decide whether the boss reacts.
    Projectile* Shot(float x, uint32_t flags) {
        ProjectileDesc desc;
        desc.anbPath = fixture::kBlackOstrelBank;
        desc.sequenceName = "darkWaveBall";
        desc.size = qzVec3(0.5f, 0.5f, 0.0f);
        desc.lifetime = 0.0f;
        desc.flags = flags;
        auto* shot = new Projectile(m_env.get(), qzVec3(x, kFloorTop + 1.0f, 0.0f), qzVec3(), desc);
        qzEntity::AddChild(m_env->GetRootEntity(), shot);
        return shot;
    }
};

// Where two operations could fire, the earlier in the chain takes the frame; with the earlier held back the
// later one fires, so each row shows both were live.
TEST_F(BlackOstrelGroundTest, TheDecisionChainTakesTheEarlierOfTwoOperations) {
    // The three "no" setups hold one operation back by giving its cooldown 5 seconds: slot 3 for
    // the jump series, 4 for the ranged attack and 0 for the dig slash. The other two add
    // something for the boss to react to.
    enum Setup { kShotAhead, kRiderHit, kNoJump, kNoRanged, kNoDig };
    const struct {
        const char* name;
        uint32_t campaign;
        const char* bossType;
        float heroX;
        std::vector<Setup> setups;
        int32_t state;
    } rows[] = {
        {"a magic shot before a jump series", 0, "1", 10.0f, {kShotAhead}, B::kStateDigSlash},
        {"the series without the shot", 0, "1", 10.0f, {}, B::kStateJumpRise},
        {"a jump series before a dark wave", 0, "1", 10.0f, {}, B::kStateJumpRise},
        {"the dark wave without the series", 0, "1", 10.0f, {kNoJump}, B::kStateDarkWaveCharge},
        {"a dark wave before the rider's dodge", 2, "1", 10.0f, {kNoJump, kRiderHit}, B::kStateDarkWaveCharge},
        {"the rider's dodge without the wave", 2, "1", 10.0f, {kNoJump, kNoRanged, kRiderHit}, B::kStateDodge},
        {"the rider's dodge before a dig slash", 2, "1", 3.0f, {kNoJump, kNoRanged, kRiderHit}, B::kStateDodge},
        {"the dig slash without the dodge", 2, "1", 3.0f, {kNoJump, kNoRanged}, B::kStateDigSlash},
        {"a dig slash before a dirt slash", 0, "1", 3.0f, {kNoJump, kNoRanged}, B::kStateDigSlash},
        {"the dirt slash without the dig", 0, "1", 3.0f, {kNoJump, kNoRanged, kNoDig}, B::kStateDirtSlash},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Campaign(row.campaign);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena(row.bossType, row.heroX);
        boss->m_cooldowns[2] = 5.0f;  // no taunt instead of a shot
        for (Setup setup : row.setups) {
            switch (setup) {
                // The marker lies at -5.5, on the other side from the hero, so the slash it causes
                // cannot be mistaken for one aimed at the hero, who stands 10 away in these rows.
                case kShotAhead: Marker(OBJECTTYPE_MAGIC_PROJECTILE, -5.5f); break;
                // Three counted hits make the rider want to dodge. The last rider row leaves the
                // counter alone, and the same distance then gives the dig slash.
                case kRiderHit: boss->m_hitCounter = 3; break;
                case kNoJump: boss->m_cooldowns[3] = 5.0f; break;
                case kNoRanged: boss->m_cooldowns[4] = 5.0f; break;
                case kNoDig: boss->m_cooldowns[0] = 5.0f; break;
            }
        }
        // The chain is called directly and no frame follows, so the pending request is exactly its
        // choice. A return of true means that one operation took the frame.
        EXPECT_TRUE(boss->RunDecisionChain());
        EXPECT_EQ(Requested(boss), row.state);
    }
}

TEST_F(BlackOstrelGroundTest, ShotsInRangeMakeItSlashOrJumpByTheirKind) {
    // Flag 0x10 marks a shot the boss may slash. Without it a shot is ignored, except by a rider
    // who has already made a reactive slash and then jumps. The first variant leaves even a
    // slashable shot alone in campaign 0 but slashes it in campaign 1.
    const struct {
        const char* name;
        uint32_t campaign;
        const char* bossType;
        uint32_t flags;  // of a PROJECTILE; 0: a magic shot
        uint8_t strikes;
        int32_t state;   // -1: no reaction
    } rows[] = {
        {"a slashable shot", 0, "1", 0x10, 0, B::kStateDigSlash},
        {"a shot without 0x10", 0, "1", 0x01, 0, -1},
        {"the first variant against the armoured hero", 0, "0", 0x10, 0, -1},
        {"the first variant against another hero", 1, "0", 0x10, 0, B::kStateDigSlash},
        {"the rider after a reactive slash jumps", 2, "1", 0x01, 1, B::kStateJumpRise},
        {"the rider's first shot without 0x10", 2, "1", 0x01, 0, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Campaign(row.campaign);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        // The hero is put 30 away so that no close-range choice competes with the shot at -5.
        B* boss = Arena(row.bossType, 30.0f);
        boss->m_strikeCount = row.strikes;
        Shot(-5.0f, row.flags);
        EXPECT_EQ(boss->ReactToProjectile(), row.state >= 0);
        EXPECT_EQ(Requested(boss), row.state);
        if (row.state == B::kStateDigSlash) {
            EXPECT_TRUE(boss->IsFacingLeft()) << "it faces the shot";
            EXPECT_TRUE(boss->m_reactiveSlash);
            // Each reactive slash adds to the strike count and costs one second of the slash's own
            // cooldown. The count is what later sends the boss to its taunt.
            EXPECT_EQ(boss->m_strikeCount, row.strikes + 1);
            EXPECT_FLOAT_EQ(boss->m_cooldowns[0], 1.0f);
        }
    }
}

TEST_F(BlackOstrelGroundTest, ATauntBelowThirtyPercentIsTheIdlePauseNeverTheLaugh) {
    const struct {
        float health;  // of 20
        uint8_t strikes;
        const char* sequence;
    } rows[] = {{20.0f, 0, "laugh"}, {6.2f, 2, "laugh"}, {6.0f, 0, "idle"}, {2.0f, 0, "idle"}, {20.0f, 3, "idle"}};
    // With 20 as full health, 6.2 is 31 percent and still laughs, while 6.0 is exactly 30 percent
    // and pauses. Three strikes lead to the pause even at full health, and the pause sets the
    // strike count back to zero.
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "health " << row.health << ", strikes " << int(row.strikes));
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena("1", 30.0f);
        boss->m_combat.m_health = row.health;
        boss->m_strikeCount = row.strikes;
        boss->m_stateMachine.RequestState(B::kStateTaunt);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateTaunt);
        EXPECT_TRUE(boss->m_pAnim->IsSequence(row.sequence));
        if (std::string(row.sequence) == "idle") {
            EXPECT_EQ(boss->m_strikeCount, 0);
        }
    }
}

// After its swing a reactive slash goes back to the run (or, landed with three strikes, to the taunt), never
// turning away or jumping; an ordinary slash that landed turns away.
TEST_F(BlackOstrelGroundTest, AReactiveSlashNeverTurnsAwayAndTauntsAfterThreeLanded) {
    const struct {
        bool reactive;
        bool landed;
        uint8_t strikes;
        std::vector<int32_t> next;
        bool turnsAway;
    } rows[] = {
        {true, true, 3, {B::kStateTaunt}, false},
        {true, true, 2, {B::kStateRun}, false},
        {true, false, 3, {B::kStateRun}, false},
        {false, true, 0, {B::kStateRun, B::kStateJumpRise}, true},
        {false, false, 0, {B::kStateRun}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "reactive " << row.reactive << ", landed " << row.landed << ", strikes "
                                          << int(row.strikes));
        // After an ordinary slash that landed, the boss picks at random between running and
        // jumping, so several seeds are tried and either state is accepted. In the other rows the
        // seed must make no difference.
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
            B* boss = Arena("1", 3.0f);
            boss->m_stateMachine.RequestState(B::kStateDigSlash);
            Frames(1);
            ASSERT_EQ(boss->GetState(), B::kStateDigSlash);
            // The three fields are written after the slash has been entered, so that nothing its
            // entry sets can replace them. The swing's end then reads them.
            boss->m_reactiveSlash = row.reactive;
            boss->m_strikeCount = row.strikes;
            boss->m_chainSlash = row.landed;
            g_random.Seed(seed);
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateDigSlash; }, 60));
            EXPECT_NE(std::find(row.next.begin(), row.next.end(), boss->GetState()), row.next.end())
                << "state " << boss->GetState();
            EXPECT_EQ(boss->IsFacingLeft(), row.turnsAway) << "the hero stands right";
        }
    }
}

TEST_F(BlackOstrelGroundTest, EachSwingThrowsItsClodsWhichItsOwnAttackNeverStrikes) {
    const struct {
        uint32_t campaign;
        const char* bossType;
        size_t clods;
    } rows[] = {{0, "0", 4}, {0, "1", 4}, {0, "2", 9}, {2, "1", 4}, {2, "2", 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "campaign " << row.campaign << ", bossType " << row.bossType);
        Campaign(row.campaign);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena(row.bossType, 30.0f);
        // Each clod must carry a damage timeout for the attack id in use when it is thrown. The
        // swing still going on therefore passes through its own clods, while attacks with another
        // id are not covered by this timeout.
        boss->m_combat.GetAttackHitInfo().attackId = 77;
        const std::vector<DirtProjectile*> clods = boss->ThrowDirtClods();
        ASSERT_EQ(clods.size(), row.clods);
        for (DirtProjectile* clod : clods) {
            EXPECT_TRUE(clod->m_combat.HasDamageTimeout(77));
            EXPECT_GT(clod->GetBody()->GetVelocity().x, 0.0f) << "thrown the way it faces";
            EXPECT_GE(clod->GetBody()->GetVelocity().y, 38.0f);
        }
    }
    // A swing in play throws on its active frame, and again when it swings a second time.
    Campaign(0);
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    B* boss = Arena("1", 30.0f);
    // One shot left makes the boss swing a second time. Two swings of four clods give the eight
    // found at the end, before the jump takes over.
    boss->m_shotsLeft = 1;
    boss->m_stateMachine.RequestState(B::kStateDirtSlash);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateJumpRise; }, 120));
    EXPECT_EQ(Objects<DirtProjectile>(OBJECTTYPE_DIRT_PROJECTILE).size(), 8u);
}

TEST_F(BlackOstrelGroundTest, TheDarkWaveLeavesAheadAndLowAtItsSpeed) {
    // A straight wave moves at 16, or 22 when fast. An angled one takes 10 across and 10 down, or
    // 16 across and 18 down when fast. Facing left only turns the sign of x.
    const struct {
        bool fast, angled, left;
        qzVec3 velocity;
    } rows[] = {
        {false, false, false, qzVec3(16.0f, 0.0f, 0.0f)}, {true, false, false, qzVec3(22.0f, 0.0f, 0.0f)},
        {false, false, true, qzVec3(-16.0f, 0.0f, 0.0f)}, {false, true, false, qzVec3(10.0f, -10.0f, 0.0f)},
        {true, true, true, qzVec3(-16.0f, -18.0f, 0.0f)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "fast " << row.fast << ", angled " << row.angled << ", left " << row.left);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena("1", 30.0f);
        if (row.left) boss->FaceLeft();
        Projectile* ball = boss->FireDarkWave(row.fast, row.angled, 0.0f);
        const qzVec3 v = ball->m_startVelocity;
        EXPECT_FLOAT_EQ(v.x, row.velocity.x);
        EXPECT_FLOAT_EQ(v.y, row.velocity.y);
        if (!row.angled) {
            // Where a ball of its size placed 3.5 ahead and 1.2 low stands.
            ProjectileDesc desc;
            desc.anbPath = fixture::kBlackOstrelBank;
            desc.sequenceName = "darkWaveBall";
            desc.size = qzVec3(1.0f, 1.0f, 0.0f);
            const qzVec3 spot = boss->GetEnemyPosition() + qzVec3(row.left ? -3.5f : 3.5f, -1.2f, 0.0f);
            auto* reference = new Projectile(m_env.get(), spot, qzVec3(), desc);
            qzEntity::AddChild(m_env->GetRootEntity(), reference);
            EXPECT_NEAR(ball->GetPosition().x, reference->GetPosition().x, 1e-4f);
            EXPECT_NEAR(ball->GetPosition().y, reference->GetPosition().y, 1e-4f);
        }
    }
}

TEST_F(BlackOstrelGroundTest, AfterAHitItRunsOnOrTurnsAwayFromAHeroClose) {
    // Only a close hero and no running series make it turn away. A far hero or jumps still to come
    // send it back to the run without turning, and the last jump of the third variant's series
    // leads to state 76 instead.
    const struct {
        const char* name;
        const char* bossType;
        float heroX;
        uint8_t jumpsLeft;
        std::vector<int32_t> next;
        bool facesLeft;
        float runSpeed;
    } rows[] = {
        {"a hero far off", "1", 20.0f, 0, {B::kStateRun}, false, 0.0f},
        {"a hero close", "1", 3.0f, 0, {B::kStateRun, B::kStateJumpRise}, true, -14.0f},
        {"a series running", "1", 3.0f, 2, {B::kStateRun}, false, 0.0f},
        {"the last jump of the third variant's series", "2", 3.0f, 1, {76}, false, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
            B* boss = Arena(row.bossType, row.heroX);
            boss->m_jumpsLeft = row.jumpsLeft;
            boss->m_stateMachine.RequestState(B::kStateGetHit);
            Frames(1);
            ASSERT_EQ(boss->GetState(), B::kStateGetHit);
            g_random.Seed(seed);
            // The time is noted on each check while the boss is still in the hurt state, because
            // the state clock no longer tells it after the change. One frame is added since the
            // change happens in the frame after the last reading.
            float hurt = boss->m_stateMachine.GetStateTime();
            ASSERT_TRUE(RunUntil([&] {
                if (boss->GetState() != B::kStateGetHit) return true;
                hurt = boss->m_stateMachine.GetStateTime();
                return false;
            }, 60));
            EXPECT_GT(hurt + 1.0f / 60.0f, boss->m_hurtTime) << "it waits out its hurt time";
            EXPECT_NE(std::find(row.next.begin(), row.next.end(), boss->GetState()), row.next.end())
                << "state " << boss->GetState();
            EXPECT_EQ(boss->IsFacingLeft(), row.facesLeft);
            // A single jump takes its own speed: 11, a magnitude along the facing.
            EXPECT_FLOAT_EQ(boss->m_runSpeed, boss->GetState() == B::kStateJumpRise ? 11.0f : row.runSpeed);
        }
    }
}

TEST_F(BlackOstrelGroundTest, EveryStateEntryClearsTheShotFlag) {
    B* boss = Arena("1", 30.0f);
    // The flag is set by hand before each entry, and the list returns to the taunt, so a second
    // entry into the same state is covered too. A flag left standing would make the next state
    // believe its shot had already gone.
    for (int32_t state : {B::kStateTaunt, B::kStateRun, B::kStateTaunt}) {
        boss->m_shotFired = true;
        boss->m_stateMachine.RequestState(state);
        Frames(1);
        EXPECT_FALSE(boss->m_shotFired) << "state " << state;
    }
}

// Every jump of a series turns into a down thrust at its apex; the series ends with cd3 at 8, and in the third
// variant its last jump opens the wings instead.
TEST_F(BlackOstrelGroundTest, AJumpSeriesThrustsDownAtEachApex) {
    const struct {
        // For the third variant the number of thrusts is not checked, hence the -1, since its last
        // jump ends in the wings. The seeds fix the random choices of each series.
        const char* bossType;
        uint32_t seed;
        int32_t thrusts;
        int32_t last;  // the state the last jump's apex leads to
    } rows[] = {{"0", 1, 4, B::kStateDownThrust}, {"1", 2, 4, B::kStateDownThrust}, {"2", 3, -1, B::kStateWings}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "bossType " << row.bossType);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena(row.bossType, 14.0f);
        // Every cooldown the run could answer with something else is held at 100, which leaves
        // slot 3, the jump series, as the one ready.
        for (int32_t held : {0, 1, 2, 4, 5}) boss->m_cooldowns[held] = 100.0f;
        g_random.Seed(row.seed);
        boss->m_stateMachine.RequestState(B::kStateRun);
        const int32_t series = boss->m_bossType == 2 ? -1 : 4;
        int32_t state = -1, thrusts = 0, jumps = 0, apexes = 0, lastFromJump = -1;
        float vy = 0.0f;
        ASSERT_TRUE(RunUntil([&] {
            const int32_t now = boss->GetState();
            // Counts go up on a change of state only, so a thrust lasting many frames counts once.
            if (now != state) {
                if (now == B::kStateJumpRise) ++jumps;
                if (state == B::kStateJumpRise) {
                    lastFromJump = now;
                    // vy still holds the speed from the check before, which is the last one of the
                    // rise. At 96 a second squared one frame changes it by 1.6, so a smaller value
                    // means that the jump was left at its top.
                    if (std::fabs(vy) < 96.0f / 60.0f) ++apexes;  // within a frame's fall of the apex
                }
                if (now == B::kStateDownThrust) ++thrusts;
                state = now;
            }
            vy = boss->m_pBody->AsCharacter()->GetVelocity().y;
            // A boss on the run with no jumps left has finished its series. The test for at least
            // one jump is needed because the run is also where the boss starts.
            return now == B::kStateWings || (jumps > 0 && boss->m_jumpsLeft == 0 && now == B::kStateRun);
        }, 60 * 12));
        if (series > 0) {
            EXPECT_EQ(thrusts, series);
        }
        EXPECT_EQ(apexes, jumps) << "each jump decides at its apex";
        EXPECT_EQ(lastFromJump, row.last);
        EXPECT_GE(jumps, 3);
        EXPECT_EQ(boss->m_jumpsLeft, 0);
        // (The wings set their own cooldowns.)
        if (row.last != B::kStateWings) {
            EXPECT_GT(boss->m_cooldowns[3], 5.0f) << "the series' end sets cd3 to 8";
        }
    }
}

// The jump's entry by what it is for (state 64): its run along the facing, its rise and its hold.
TEST_F(BlackOstrelGroundTest, AJumpTakesItsSpeedAndHoldFromWhatItIsFor) {
    // The purpose is read from nextAction and jumpsLeft, but a beaten boss jumps straight up
    // whatever they say. Action 4 rises without moving sideways, action 0 turns away from the
    // hero, and a running series rises at 36 with a hold of 1/15 s, where a single jump rises at
    // 29.
    const struct {
        const char* name;
        const char* bossType;
        int32_t nextAction;
        uint8_t jumpsLeft;
        bool defeated;
        float runSpeed, rise, hold;
        bool facesLeft;  // the hero stands right
    } rows[] = {
        {"beaten", "1", 3, 0, true, 0.0f, 24.0f, 0.0f, false},
        {"to shoot at the apex", "1", 4, 0, false, 0.0f, 24.0f, 0.0f, false},
        {"a retreat", "1", 0, 0, false, 8.0f, 36.0f, 0.0f, true},
        {"a single jump", "1", 3, 0, false, 11.0f, 29.0f, 0.0f, false},
        {"a series in the plains", "0", 3, 2, false, 11.0f, 36.0f, 1.0f / 15.0f, false},
        {"the third variant's last", "2", 3, 1, false, 11.0f, 36.0f, 1.0f / 15.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena(row.bossType, 10.0f);
        boss->m_nextAction = row.nextAction;
        boss->m_jumpsLeft = row.jumpsLeft;
        boss->m_combat.m_bIgnoreHits = row.defeated ? 1 : 0;
        // State and previous state are written and the entry is called by itself. No frame runs,
        // so gravity has not yet changed the rise that is checked.
        boss->m_stateMachine.m_prevState = B::kStateRun;
        boss->m_stateMachine.m_state = B::kStateJumpRise;
        boss->OnStateEnter();
        EXPECT_FLOAT_EQ(boss->m_runSpeed, row.runSpeed);
        EXPECT_FLOAT_EQ(boss->m_pBody->AsCharacter()->GetVelocity().y, row.rise);
        EXPECT_FLOAT_EQ(boss->m_jumpHold, row.hold);
        EXPECT_EQ(boss->IsFacingLeft(), row.facesLeft);
        if (row.nextAction == 4) {
            // A jump made for shooting sets the number of shots itself.
            EXPECT_EQ(boss->m_shotsLeft, 2);
        }
        boss->m_combat.m_bIgnoreHits = 0;
    }
}

// The charge ends in one ball in the plains; elsewhere two leave, the second from the air after a dodge or a
// jump, and the boss is back on the run.
TEST_F(BlackOstrelGroundTest, TheDarkWaveChargeFiresItsBallsAndReturnsToTheRun) {
    // The first variant fires once from the ground. The second fires twice, and its three seeds
    // let the way into the air vary while the count and the end have to stay the same.
    const struct {
        const char* bossType;
        uint32_t seed;
        size_t balls;
        bool fromTheAir;
    } rows[] = {{"0", 1, 1, false}, {"1", 1, 2, true}, {"1", 2, 2, true}, {"1", 5, 2, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "bossType " << row.bossType << ", seed " << row.seed);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena(row.bossType, 20.0f);
        // Slot 4 is missing from the list because it belongs to the dark wave itself; the other
        // moves are held back.
        for (int32_t held : {0, 1, 2, 3, 5}) boss->m_cooldowns[held] = 100.0f;
        g_random.Seed(row.seed);
        boss->m_stateMachine.RequestState(B::kStateDarkWaveCharge);
        bool air = false, charged = false;
        ASSERT_TRUE(RunUntil([&] {
            const int32_t now = boss->GetState();
            if (now == B::kStateDarkWaveCharge) charged = true;
            if (now == B::kStateAirDarkWave) air = true;
            // The run only counts as the return once the charge has been seen, since a boss may
            // show that state before its request is carried out.
            return charged && now == B::kStateRun;
        }, 60 * 6));
        EXPECT_EQ(Objects<Projectile>(Projectile::kObjectType).size(), row.balls);
        EXPECT_EQ(air, row.fromTheAir);
        EXPECT_EQ(boss->m_shotsLeft, 0);
        EXPECT_GT(boss->m_cooldowns[4], 0.0f);
    }
}

// The dodge springs back from a hero close ahead with its attack off, and lands with it on again.
TEST_F(BlackOstrelGroundTest, TheDodgeSpringsBackWithItsAttackOff) {
    for (const char* bossType : {"0", "1"}) {
        SCOPED_TRACE(bossType);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena(bossType, 5.0f);
        // With the taunt and the jump series held back, a hero 5 ahead leaves the dodge as the
        // ranged attack's answer. It sets slot 1 to 6 seconds for the first variant and to 4 for
        // the second.
        for (int32_t held : {2, 3}) boss->m_cooldowns[held] = 100.0f;
        ASSERT_TRUE(boss->TryRangedAttack());
        EXPECT_EQ(Requested(boss), B::kStateDodge);
        EXPECT_FLOAT_EQ(boss->m_cooldowns[1], std::string(bossType) == "0" ? 6.0f : 4.0f);
        const float x0 = boss->GetEnemyPosition().x;
        Frames(3);
        ASSERT_EQ(boss->GetState(), B::kStateDodge);
        // The attack shape is switched off for the spring and must be on again after landing. If
        // it stayed off, the boss's later contact attacks would do nothing.
        EXPECT_FALSE(boss->m_combat.m_pAttackShape->m_bActive);
        EXPECT_TRUE(boss->IsFacingRight()) << "it faces the hero and springs backwards";
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateDodge; }, 120));
        EXPECT_LT(boss->GetEnemyPosition().x, x0 - 2.0f);
        EXPECT_TRUE(boss->m_combat.m_pAttackShape->m_bActive);
    }
}

// ---- The rider ----

class BlackOstrelRiderTest : public BlackOstrelGroundTest {
protected:
    void TearDown() override {
        Campaign(0);
        BlackOstrelGroundTest::TearDown();
    }
    // The plains' rider with its turtle standing 4.8 to its left.
    B* Rider(float heroX) {
        // The campaign is set before Arena builds the boss, which makes key "0" the plains' rider.
        // That variant does not bring a turtle by itself, so one is created here.
        Campaign(2);
        B* boss = Arena("0", heroX);
        boss->CreateTurtle(0);
        // Standing on the floor as the turtle's own fixture builds it (the kit's banks would sink it).
        BlackOstrelTurtle* turtle = boss->GetTurtle();
        const qzVec3 at(turtle->GetEnemyPosition().x, kFloorTop + 1.05f, 0.0f);
        // Body and entity each hold a position, so both are moved. With only one of them changed
        // they would disagree on the next step.
        turtle->m_pBody->SetPosition(at);
        turtle->SetPosition(at);
        Frames(1);
        return boss;
    }
    // Moves the boss in body and entity alike and replaces its velocity, so the only motion left
    // is the vertical one the test asks for.
    void Place(B* boss, const qzVec3& at, float vy) {
        boss->m_pBody->SetPosition(at);
        boss->SetPosition(at);
        boss->m_pBody->AsCharacter()->SetVelocity(0.0f, vy, 0.0f);
    }
};

// Only falling, at or below the stand point and near it in x does the boss settle on the turtle.
TEST_F(BlackOstrelRiderTest, ItLandsOnTheTurtleOnlyFallingAtOrBelowItsStandPoint) {
    // Each failing row breaks one condition: rising, above the point, more than about 3.2 aside,
    // or never having been above the point during the jump. At 3.1 aside and exactly level it
    // still lands.
    const struct {
        const char* name;
        float dx, dy, vy;
        float peak;  // the highest it came, above the stand point
        bool lands;
    } rows[] = {
        {"falling just below", 0.5f, -0.1f, -5.0f, 1.0f, true},  {"falling at the point", 3.1f, 0.0f, -1.0f, 0.0f, true},
        {"still rising", 0.0f, -0.1f, 5.0f, 1.0f, false},         {"above the point", 0.0f, 0.5f, -5.0f, 1.0f, false},
        {"too far aside", 3.3f, -0.1f, -5.0f, 1.0f, false},       {"never as high", 0.0f, -0.5f, -5.0f, -0.2f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Rider(20.0f);
        BlackOstrelTurtle* turtle = boss->GetTurtle();
        ASSERT_NE(turtle, nullptr);
        const qzVec3 stand = boss->GetTurtleStandPoint();
        Place(boss, stand + qzVec3(row.dx, row.dy, 0.0f), row.vy);
        // The peak is kept as an absolute height, so the row's value is added to the stand point.
        // A peak of -0.2 describes a jump that stayed under the turtle's back and must not end on
        // top of it.
        boss->m_jumpPeak = stand.y + row.peak;
        EXPECT_EQ(boss->TryLandOnTurtle(), row.lands);
        // The turtle's flag and the boss's own view of riding must agree with the returned result,
        // also when the landing is refused.
        EXPECT_EQ(turtle->m_mounted, row.lands);
        EXPECT_EQ(boss->IsRiding(), row.lands);
    }
    // A remount launched from beside the turtle comes down on it and rides.
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    B* boss = Rider(20.0f);
    boss->m_stateMachine.RequestState(B::kStateRemount);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateRemount);
    EXPECT_EQ(boss->m_remountCount, 1);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateRemount; }, 180));
    EXPECT_EQ(boss->GetState(), B::kStateMountedRun);
    EXPECT_TRUE(boss->IsRiding());
}

// Below half health the first mounted taunt leaves cd10 ready, so the next taunt may follow at once; at half
// health or more, or for the second, cd10 is spent.
TEST_F(BlackOstrelRiderTest, BelowHalfHealthTheFirstMountedTauntLeavesTheLeapReady) {
    // At 40 percent the first taunt leaves slot 10 at 0 and sets the laughed flag; the second one
    // spends the full 12 seconds. At exactly 50 percent the cooldown is spent too, and the flag
    // stays clear.
    const struct {
        float healthRatio;
        bool laughed;
        float cd10;
        bool laughedAfter;
    } rows[] = {{0.4f, false, 0.0f, true}, {0.4f, true, 12.0f, true}, {0.5f, false, 12.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "health " << row.healthRatio << ", laughed " << row.laughed);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Rider(-20.0f);
        BlackOstrelTurtle* turtle = boss->GetTurtle();
        ASSERT_TRUE(turtle->IsAvailable());
        // The boss is seated by writing the flag and the state instead of jumping on, so the
        // single frame below starts from a known ride.
        turtle->m_mounted = true;
        turtle->FaceLeft();  // riding left, right of the view's centre: toward the arena's middle
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.healthRatio;
        boss->m_laughedOnTurtle = row.laughed;
        boss->m_stateMachine.m_state = B::kStateMountedRun;
        boss->m_stateMachine.m_requestPending = false;
        const float centre = m_env->m_camera ? m_env->m_camera->GetTarget().x : 0.0f;
        // The boss is put 5 right of the camera's target while riding left. With the direction and
        // every cooldown suitable, the taunt must start in the very next frame.
        Place(boss, qzVec3(centre + 5.0f, boss->GetEnemyPosition().y, 0.0f), 0.0f);
        for (float& cooldown : boss->m_cooldowns) cooldown = 0.0f;
        Frames(1);
        EXPECT_EQ(boss->GetState(), B::kStateMountedTaunt);
        EXPECT_NEAR(boss->m_cooldowns[10], row.cd10, 1.0f / 60.0f + 1e-4f);
        EXPECT_EQ(boss->m_laughedOnTurtle, row.laughedAfter);
    }
}

// The mounted dirt slash taunts after the fight's first one only.
TEST_F(BlackOstrelRiderTest, OnlyTheFirstMountedDirtSlashEndsInATaunt) {
    B* boss = Rider(20.0f);
    // The same boss is used for both rounds on purpose: m_slashTaunted is set by the first slash,
    // stays set, and turns the second one into a plain return to the run.
    for (int32_t after : {B::kStateTaunt, B::kStateRun}) {
        boss->m_stateMachine.RequestState(B::kStateMountedDirtSlash);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateMountedDirtSlash);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateMountedDirtSlash; }, 120));
        EXPECT_EQ(boss->GetState(), after);
        EXPECT_TRUE(boss->m_slashTaunted);
    }
}

// ---- Intros, fight start and defeat ----

// The tower rider on its flying shell: the pattern's steps and the clod rain with its slam.
class BlackOstrelTowerRiderTest : public BlackOstrelRiderTest {
protected:
    // The tower rider, mounted, in its crossed-arms state with its turtle flying as a shell for run seconds.
    B* CrossedArms(float heroX, uint8_t step, float run) {
        Campaign(2);
        B* boss = Arena("2", heroX);
        BlackOstrelTurtle* turtle = boss->GetTurtle();
        EXPECT_NE(turtle, nullptr);
        // This helper returns a value, so the fatal assertion macros cannot be used in it. The
        // failed expectation is recorded, and the early return avoids following a null turtle.
        if (!turtle) return boss;
        turtle->m_mounted = false;
        SetState(turtle, BlackOstrelTurtle::kStateFlyingShell, run);
        turtle->m_riseTween.m_t = 1.0f;  // risen: the shell is available
        SetState(boss, B::kStateShellRide, 0.5f);
        // The step is written after the ride state has been put in place, and the next frame's
        // decision starts from it.
        boss->m_ridePattern = step;
        return boss;
    }
    // Works for the boss and the turtle alike and runs no entry code. Current and previous time
    // get the same value, so the next frame does not see a jump from zero to the given time, and
    // an old request is dropped.
    template <typename T>
    static void SetState(T* object, int32_t state, float time) {
        object->m_stateMachine.m_state = state;
        object->m_stateMachine.m_timeInState = time;
        object->m_stateMachine.m_prevTimeInState = time;
        object->m_stateMachine.m_requestPending = false;
    }
    std::vector<DirtProjectile*> Clods() const { return Live<DirtProjectile>(); }
};

// The five steps wait for the shell's run time: two jump thrusts (the first early with a hero close below), the
// clod rain, the dark-wave glide and the shell ride, which starts the pattern again; a hero close in front draws
// the strike at once.
TEST_F(BlackOstrelTowerRiderTest, ThePatternsStepsWaitForTheShellsRunTime) {
    // The same step is tried on both sides of its limit where the wait matters: the rain does not
    // start at 2.9 seconds of shell flight and does at 3.1. The strike at a hero 4 away leaves the
    // step unchanged, so the pattern goes on from where it was.
    const struct {
        const char* name;
        uint8_t step;
        float run, heroX;
        int32_t state;  // -1: none yet, the arms stay crossed
        uint8_t nextStep;
    } rows[] = {
        {"a hero close below: the first thrust early", 0, 1.3f, 2.0f, B::kStateTowerJumpThrust, 1},
        {"no hero close: the first thrust waits", 0, 1.3f, 20.0f, -1, 0},
        {"a long run: the first thrust anyway", 0, 3.1f, 20.0f, B::kStateTowerJumpThrust, 1},
        {"the rain waits for three seconds", 1, 2.9f, 20.0f, -1, 1},
        {"the rain", 1, 3.1f, 20.0f, B::kStateMountedSummon, 2},
        {"the second thrust", 2, 3.1f, 20.0f, B::kStateTowerJumpThrust, 3},
        {"the glide", 3, 1.6f, 20.0f, B::kStateDarkWaveGlide, 4},
        {"the shell ride starts the pattern again", 4, 1.6f, 20.0f, B::kStateShellRun, 0},
        {"a hero close in front draws the strike", 1, 1.1f, 4.0f, B::kStateDigSlash, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = CrossedArms(row.heroX, row.step, row.run);
        Frames(1);
        // After one frame the new state may be either requested or already entered, so a pending
        // request is preferred and the current state taken otherwise. If the arms stay crossed,
        // the current state is still the ride.
        const int32_t requested = Requested(boss);
        EXPECT_EQ(requested >= 0 ? requested : boss->GetState(), row.state < 0 ? int32_t(B::kStateShellRide) : row.state);
        EXPECT_EQ(boss->m_ridePattern, row.nextStep);
    }
}

// The rain calls 28 clods down in a sweep over the arena, each falling slowly as the boss's own; the slam throws
// them off, drops four rows of two clods a side that pass the boss's own strikes, and returns to the crossed arms.
TEST_F(BlackOstrelTowerRiderTest, TheRainCallsItsClodsAndTheSlamThrowsThemAndDropsFourRows) {
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    B* boss = CrossedArms(20.0f, 1, 3.1f);
    boss->m_stateMachine.RequestState(B::kStateMountedSummon);
    std::vector<DirtProjectile*> rain;
    ASSERT_TRUE(RunUntil([&] {
        // Clods are noted as they appear, so the list is complete when the slam begins. It later
        // separates the rain from the rows, which belong to the same class.
        for (DirtProjectile* clod : Clods()) {
            if (std::find(rain.begin(), rain.end(), clod) == rain.end()) rain.push_back(clod);
        }
        return boss->GetState() == B::kStateMountedSlam;
    }, 60 * 5));
    ASSERT_EQ(rain.size(), 28u);
    for (DirtProjectile* clod : rain) {
        // While it falls, each clod belongs to the boss and has its own weak gravity of about 5,
        // far less than the boss's.
        ASSERT_TRUE(clod->HasOwner());
        EXPECT_LT(clod->GetBody()->m_gravity.y, -4.99f);
        EXPECT_GT(clod->GetBody()->m_gravity.y, -5.02f) << "a slow fall";
        EXPECT_LE(std::fabs(clod->GetBody()->GetVelocity().x), 1.6f + 1e-4f) << "a drift within its spread";
    }
    // The slam throws the rain off partway through, so the test waits until 0.55 seconds into the
    // state before it checks for lost owners and upward speeds of 40 or more.
    ASSERT_TRUE(RunUntil([&] { return boss->m_stateMachine.GetStateTime() > 0.55f; }, 60));
    for (DirtProjectile* clod : rain) {
        EXPECT_FALSE(clod->HasOwner()) << "thrown off by the slam";
        EXPECT_GE(clod->GetBody()->GetVelocity().y, 40.0f);
    }
    boss->KillDirtClods();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateMountedSlam; }, 60 * 4));
    EXPECT_EQ(boss->GetState(), B::kStateShellRide);
    std::vector<DirtProjectile*> rows;
    // What is alive and was not part of the rain must come from the slam: four rows with two clods
    // on each of two sides make 16.
    for (DirtProjectile* clod : Clods()) {
        if (std::find(rain.begin(), rain.end(), clod) == rain.end()) rows.push_back(clod);
    }
    ASSERT_EQ(rows.size(), 16u) << "four rows of two a side";
    for (DirtProjectile* clod : rows) {
        // Flag 0x1000 is the one the boss refuses in states 93 and 94, so its own falling rows
        // cannot hurt it there.
        EXPECT_TRUE(clod->m_combat.GetAttackHitInfo().desc.flags & 0x1000u);
        EXPECT_FLOAT_EQ(clod->GetBody()->GetVelocity().y, -4.0f);
    }
}

// The glide: out to 15.6 beyond the arena's centre on the side the shell hovers toward, then 12.8 back toward the
// centre while the boss fires its five angled waves; the glide done and the shots spent, the arms cross again.
TEST_F(BlackOstrelTowerRiderTest, TheGlideGoesOutThenBackWhileFiringFiveWaves) {
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    B* boss = CrossedArms(20.0f, 3, 0.0f);
    BlackOstrelTurtle* turtle = boss->GetTurtle();
    ASSERT_NE(turtle, nullptr);
    // The glide goes toward the side the shell is hovering to, so the direction is fixed here and
    // the first target is known to lie right of the centre.
    turtle->m_hoverDirection = 1.0f;
    boss->m_stateMachine.RequestState(B::kStateDarkWaveGlide);
    Frames(1);
    const float centre = boss->m_arenaCentre.x;
    EXPECT_NEAR(turtle->m_glideTarget.x, centre + 15.6f, 1e-3f);
    EXPECT_TRUE(boss->IsFacingLeft());
    size_t waves = 0, live = 0;
    float secondGlide = 0.0f;
    ASSERT_TRUE(RunUntil([&] {
        const size_t now = Live<Projectile>().size();
        // Only increases of the live count are added, so waves that vanish during the glide do not
        // reduce the total.
        if (now > live) waves += now - live;
        live = now;
        // Any target other than the first one is the second glide's. Starting from 15.6 it goes
        // 12.8 back and ends about 2.8 right of the centre; the tolerance allows for the first
        // glide stopping slightly off its goal.
        if (turtle->m_glideTarget.x != centre + 15.6f) secondGlide = turtle->m_glideTarget.x;
        return boss->GetState() != B::kStateDarkWaveGlide;
    }, 60 * 15));
    EXPECT_EQ(boss->GetState(), B::kStateShellRide);
    EXPECT_EQ(waves, 5u);
    EXPECT_NEAR(secondGlide, centre + 15.6f - 12.8f, 0.5f) << "back toward the centre, from where the first ended";
}

class BlackOstrelFlightTest : public BlackOstrelGroundTest {
protected:
    // The meteor, its resting form and the explosion have their own banks, which the ground tests
    // do without.
    void SetUp() override {
        BlackOstrelGroundTest::SetUp();
        WriteBank(fixture::kMeteorBank, fixture::MeteorRecipe());
        WriteBank(fixture::kMeteoriteBank, fixture::MeteoriteRecipe());
        WriteBank(fixture::kDemoExplosionBank, fixture::DemoExplosionBank());
    }
    // The tower rival hovering 4 above the floor at x, the arena centred at 0.
    B* Flier(float x) {
        // Arena leaves the boss parked on the floor with gravity on. It is then lifted 4 units and
        // its acceleration cleared, so it hovers until a flight state takes over. Key "2" in
        // campaign 0 makes it the third variant.
        B* boss = Arena("2", -8.0f);
        boss->m_arenaCentre = qzVec3(0.0f, kFloorTop, 0.0f);
        boss->m_pBody->SetPosition(qzVec3(x, kFloorTop + 4.0f, 0.0f));
        boss->SetPosition(qzVec3(x, kFloorTop + 4.0f, 0.0f));
        boss->m_pBody->AsCharacter()->SetAcceleration(qzVec3());
        return boss;
    }
};

// Two volleys of seven feathers leave as the wings open; the straight-down one leaves 2.4 below the lowered
// centre at 33 a second, turned rather than flipped.
TEST_F(BlackOstrelFlightTest, TheWingsShedTwoVolleysOfSevenFeathers) {
    B* boss = Flier(0.0f);
    boss->m_stateMachine.RequestState(B::kStateWings);
    Frames(1);
    // The position is read after the state has been entered, so it is the centre the feathers
    // really start from.
    const qzVec3 at = boss->GetEnemyPosition();
    ASSERT_TRUE(RunUntil([&] { return Live<Projectile>().size() >= 7; }, 30)) << boss->GetState() << " " << Live<Projectile>().size();
    const std::vector<Projectile*> first = Live<Projectile>();
    ASSERT_EQ(first.size(), 7u);
    const Projectile* down = first[6];
    EXPECT_NEAR(down->GetPosition().x, at.x, 0.05f);
    // Feathers just shed, unmoved: the straight one 2.4 below the level pair, the diagonal 1.2 below it.
    EXPECT_NEAR(first[5]->GetPosition().y - down->GetPosition().y, 2.4f, 0.05f);
    EXPECT_NEAR(first[0]->GetPosition().y - down->GetPosition().y, 1.2f, 0.05f);
    EXPECT_NEAR(first[4]->GetPosition().x - first[5]->GetPosition().x, -6.4f, 0.05f);
    EXPECT_NEAR(down->m_startVelocity.y, -33.0f, 1e-3f);
    EXPECT_FALSE(down->IsFlippedVertical()) << "turned, not flipped";
    EXPECT_TRUE(first[0]->IsFlippedVertical());
    EXPECT_TRUE(first[2]->IsFacingLeft());
    EXPECT_EQ(B::kFeathers[5].velocity.x, 33.0f);
    // Reaching 14 within half a second needs the second volley while the first seven are still in
    // the stage.
    ASSERT_TRUE(RunUntil([&] { return Live<Projectile>().size() >= 14; }, 30));
    EXPECT_TRUE(boss->m_airPhase);
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdleAir; }, 120));
}

// The call drops six meteors: the last two stay as meteorites; the second falls from the right, 1.6 right of the
// centre.
TEST_F(BlackOstrelFlightTest, TheMeteorCallDropsSixMeteorsByItsTable) {
    B* boss = Flier(0.0f);
    boss->m_stateMachine.RequestState(B::kStateAirSummon);
    std::vector<Meteor*> meteors;
    std::vector<float> startX;
    ASSERT_TRUE(RunUntil([&] {
        for (Meteor* meteor : Live<Meteor>()) {
            if (std::find(meteors.begin(), meteors.end(), meteor) != meteors.end()) continue;
            meteors.push_back(meteor);
            // The start is recorded the first time a meteor is seen, before it has flown far.
            // Index i in both lists is therefore the i-th meteor of the call.
            startX.push_back(meteor->GetPosition().x);
        }
        return meteors.size() >= 6;
    }, 60 * 5)) << boss->GetState() << " " << meteors.size();
    EXPECT_TRUE(meteors[1]->IsFacingLeft());
    EXPECT_NEAR(startX[1], 1.6f + Meteor::kStartBehind, 1.0f) << "from behind its landing spot";
    // Meteors 0 to 3 break up, 4 and 5 stay behind as meteorites.
    for (size_t i = 0; i < meteors.size(); ++i) EXPECT_EQ(meteors[i]->m_becomesMeteorite, i >= 4) << "meteor " << i;
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWingsRetract; }, 60 * 3));
}

// On the fifth leg a meteor still present holds the call back; without a dive timer the flight folds its wings as
// soon as the sixth leg is done. Without a meteor the fifth leg calls them.
TEST_F(BlackOstrelFlightTest, AMeteorLeftOnTheFifthLegHoldsTheCallAndTheSixthLegEndsTheFlight) {
    for (bool meteorLeft : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "meteor left " << meteorLeft);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Flier(-14.4f);
        boss->m_airPhase = true;
        boss->m_stateMachine.RequestState(B::kStateIdleAir);
        Frames(1);
        // Pattern and action are written after the flight state has been entered, so the test
        // starts on the fifth leg without flying the first four.
        boss->m_ridePattern = 5;
        boss->m_nextAction = 12;
        // The marker lies at 40, far outside the flight path: it is the presence of a meteor that
        // holds the call back, not its distance.
        if (meteorLeft) Marker(OBJECTTYPE_METEOR_PROJECTILE, 40.0f);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateIdleAir; }, 60 * 4));
        if (meteorLeft) {
            EXPECT_EQ(boss->GetState(), B::kStateWingsRetract);
            EXPECT_EQ(boss->m_ridePattern, 6);
        } else {
            EXPECT_EQ(boss->GetState(), B::kStateAirSummon);
            // Calling the meteors also starts the dive timer. In the other case there is none, and
            // the flight ends after the sixth leg.
            EXPECT_GT(boss->m_diveTimer, 1.4f);
        }
    }
}

class BlackOstrelSceneTest : public BlackOstrelGroundTest {
protected:
    // The current game state and the progress flags outlive a test, so both are saved here and
    // restored before the base fixture is taken down. The plains are chosen so that the reward and
    // the stage bit have a stage to refer to.
    void SetUp() override {
        BlackOstrelGroundTest::SetUp();
        m_savedState = qzWorldManager::s_currentState;
        m_savedProgress = SaveManager::Get()->GetActiveRecord().uProgressFlags;
        qzWorldManager::s_currentState = GAMESTATE_PLAINS;
    }
    void TearDown() override {
        qzWorldManager::s_currentState = m_savedState;
        SaveManager::Get()->GetActiveRecord().uProgressFlags = m_savedProgress;
        BlackOstrelGroundTest::TearDown();
    }
    int32_t m_savedState = 0;
    uint32_t m_savedProgress = 0;
};

TEST_F(BlackOstrelSceneTest, TheFightStartsAtFullHealthWithItsRewardAndFirstCooldownsByVariant) {
    constexpr float kNot = -1.0f;  // a cooldown the row leaves alone
    // The nine columns stand for slots 0 to 5 and 9 to 11, mapped by the slots table below. Only
    // the rider rows give the last three a value; elsewhere the start must leave them alone.
    const struct {
        uint32_t campaign;
        const char* bossType;
        bool stageBeaten;
        float cd[9];  // cd0, cd1, cd2, cd3, cd4, cd5, cd9, cd10, cd11
    } rows[] = {
        {0, "0", false, {0.5f, 4.0f, 4.5f, 8.0f, 8.0f, 18.0f, kNot, kNot, kNot}},
        {0, "1", true, {0.5f, 4.0f, 4.5f, 8.0f, 8.0f, 18.0f, kNot, kNot, kNot}},
        {0, "2", false, {0.5f, 1.25f, 3.5f, 5.0f, 2.0f, 17.0f, kNot, kNot, kNot}},
        {2, "0", false, {0.5f, 4.0f, 5.0f, 8.0f, 3.0f, 18.0f, 4.0f, 12.0f, 5.0f}},
        {2, "2", false, {0.5f, 1.25f, 60.0f, 5.0f, 3.0f, 17.0f, 4.0f, 12.0f, 5.0f}},
    };
    const int32_t slots[9] = {0, 1, 2, 3, 4, 5, 9, 10, 11};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "campaign " << row.campaign << ", bossType " << row.bossType);
        Campaign(row.campaign);
        SaveManager::Get()->GetActiveRecord().uProgressFlags = row.stageBeaten ? tqEnv::GetStageBit(GAMESTATE_PLAINS) : 0u;
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Arena(row.bossType, 10.0f);
        // Cooldowns at 100, health at 3 and a reward of 7 are all values that the fight's start
        // does not produce itself, so each one it should write can be told from one it skipped.
        for (float& cooldown : boss->m_cooldowns) cooldown = 100.0f;
        boss->m_combat.m_health = 3.0f;
        SessionManager::Get()->m_pendingBossReward = 7;
        boss->m_stateMachine.RequestState(B::kStateFightStart);
        Frames(1);
        // The start state hands over to the run within the same frame, so a single step shows both
        // its effects and its end.
        EXPECT_EQ(boss->GetState(), B::kStateRun);
        EXPECT_FLOAT_EQ(boss->m_combat.m_health, boss->m_combat.m_maxHealth);
        EXPECT_FLOAT_EQ(boss->m_spawnPoint->m_objectValues[0], 1.0f) << "a retry skips the intro";
        const uint32_t reward = uint32_t(MoneyValueOfObject(OBJECTTYPE_BLACK_OSTREL_BOSS, boss->m_spawnPoint));
        ASSERT_GT(reward, 0u);
        EXPECT_EQ(SessionManager::Get()->m_pendingBossReward, row.stageBeaten ? 0u : reward);
        for (int32_t i = 0; i < 9; ++i) {
            const float expected = row.cd[i] == kNot ? 100.0f : row.cd[i];
            // A cooldown may already have run for one frame, so the tolerance is one frame and a
            // little rounding.
            EXPECT_NEAR(boss->m_cooldowns[slots[i]], expected, 1.0f / 60.0f + 1e-4f) << "cd" << slots[i];
        }
    }
    Campaign(0);
}

// A boss whose fight started once goes from its intro to the fight (or the rider to its turtle jump) after a
// second, without a line; a fresh one runs the whole road to the fight.
TEST_F(BlackOstrelSceneTest, TheIntroLeadsToTheFightAndAMetBossSkipsItsDialogue) {
    // The road is the exact list of states from the intro on. A met rival stays in the intro for
    // about a second, the plains' rider for 0.9, and the riders then go to their own states 80 and
    // 82 instead of the laugh.
    const struct {
        uint32_t campaign;
        const char* bossType;
        bool met;
        float introTime;  // of a met boss
        std::vector<int32_t> road;
    } rows[] = {
        {0, "0", true, 1.0f, {B::kStateIntro, B::kStateLaugh, B::kStateMusic, B::kStateFightStart, B::kStateRun}},
        {0, "1", true, 1.0f, {B::kStateIntro, B::kStateLaugh, B::kStateMusic, B::kStateFightStart, B::kStateRun}},
        {2, "0", true, 0.9f, {B::kStateIntro, 80}},
        {2, "2", true, 1.0f, {B::kStateIntro, 82}},
        {0, "0", false, 0.0f, {B::kStateIntro, B::kStateLaugh, B::kStateMusic, B::kStateFightStart, B::kStateRun}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "campaign " << row.campaign << ", bossType " << row.bossType << ", met "
                                          << row.met);
        Campaign(row.campaign);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        LoadDialogue({{"DEF_BQ_Plains_BossIntro_01", "Not you again."}});
        qzSpawnPoint* node = MakeKeyedPoint({{"bossType", row.bossType}});
        // The value has to be on the node before the boss is constructed from it, as that is when
        // the boss decides whether to skip its intro.
        if (row.met) node->m_objectValues[0] = 1.0f;
        auto* boss = new B(m_env.get(), node, qzVec3(0.0f, kFloorTop + 0.05f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        AddBossPlayer(qzVec3(-8.0f, kFloorTop + 0.05f, 0.0f));
        const enemy_fixture::StateTrace& trace = Trace(boss);
        bool talked = false, barAtHalfSecond = false;
        ASSERT_TRUE(RunUntil([&] {
            talked = talked || Talking();
            if (Talking()) Press({kPadA});
            // The bar is looked at a little later than half a second into the music, so that the
            // frame which binds it has surely passed.
            if (boss->GetState() == B::kStateMusic && boss->m_stateMachine.GetStateTime() > 0.55f) {
                barAtHalfSecond = BoundBossHealth() == &boss->m_combat.m_health;
            }
            return trace.From(B::kStateIntro).size() >= row.road.size();
        }, 60 * 30));
        EXPECT_EQ(trace.From(B::kStateIntro), row.road);
        EXPECT_EQ(talked, !row.met) << "only a fresh boss speaks";
        const auto at = std::find(trace.states.begin(), trace.states.end(), int32_t(B::kStateIntro)) - trace.states.begin();
        ASSERT_LT(size_t(at) + 1, trace.times.size());
        if (row.met) {
            // The trace keeps the time of each entry, so the time between the intro's entry and
            // the following one is the time spent in the intro.
            EXPECT_NEAR(trace.times[at + 1] - trace.times[at], row.introTime, 2.0f / 60.0f) << "its time in the intro";
        }
        if (row.road.back() == B::kStateRun) {
            EXPECT_TRUE(barAtHalfSecond) << "the bar is bound half a second into the music";
        }
        if (Talking()) DialogueManager::Get().SkipToEnd();
        DialogueManager::Get().Close();
        // Rows share the dialogue manager. Closing it and clearing the loaded flag lets the next
        // row begin with its own lines and no open conversation.
        m_dialogueLoaded = false;
    }
    Campaign(0);
}

// Built with its feet on the floor, the rival stands there again when its intro and its parked state put it back
// where it was built, however far it had gone.
TEST_F(BlackOstrelSceneTest, TheIntroAndTheParkedStatePutItBackOnItsFeet) {
    auto* boss = new B(m_env.get(), MakeKeyedPoint({{"bossType", "0"}}), qzVec3(0.0f, kFloorTop, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    AddBossPlayer(qzVec3(-8.0f, kFloorTop + 0.05f, 0.0f));
    Frames(1);
    Park(boss);
    // Half a second on the floor lets the body settle. The height measured then is the reference
    // for both states, so the test does not need to know the boss's exact size.
    Frames(30);
    const float standing = boss->GetEnemyPosition().y;
    ASSERT_GT(standing, kFloorTop + 1.0f) << "its centre stands half its height above the floor";
    for (int32_t state : {int32_t(B::kStateIntro), int32_t(B::kStateParked)}) {
        SCOPED_TRACE(::testing::Message() << "state " << state);
        // The boss is moved 6 aside and 5 up before each request. The 20 frames that follow would
        // show it sinking or falling if it were put back at the wrong height.
        const qzVec3 away(6.0f, kFloorTop + 5.0f, 0.0f);
        boss->m_pBody->SetPosition(away);
        boss->SetPosition(away);
        boss->m_stateMachine.RequestState(state);
        Frames(20);
        EXPECT_NEAR(boss->GetEnemyPosition().y, standing, 0.05f) << "on the floor, not through it";
        if (state == B::kStateIntro) {
            EXPECT_NEAR(boss->GetEnemyPosition().x, 0.0f, 0.05f);
        }
    }
}

// In the alchemist's campaign the plains' rival waits further on with the arcanist in its place: the camera pans
// right to them and back, the arcanist walks off once the line is done, and the rival runs back to its point
// before it laughs; the arcanist is gone when the fight starts.
TEST_F(BlackOstrelSceneTest, TheArcanistsScenePansToTheRivalAndBackBeforeTheFight) {
    Campaign(1);
    // This scene needs an arena with a view that can move, so the room is 80 wide around a start
    // at 0 and the camera has space to pan right.
    LoadKitArena({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)}, {enemy_fixture::Solid(-40, -2, 40, 22)},
                 qzVec3(0.0f, 8.0f, 0.0f));
    LoadDialogue({{"DEF_BQ_Plains_BossIntro_01", "You brought a scholar?"},
                  {"DEF_BQ_Plains_BossIntro2_01", "Now it's just us."}});
    auto* boss = new B(m_env.get(), MakeKeyedPoint({{"bossType", "0"}}), qzVec3(0.0f, kFloorTop, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    AddBossPlayer(qzVec3(-12.0f, kFloorTop + 0.05f, 0.0f));
    const float spawnX = boss->GetEnemyPosition().x;
    const enemy_fixture::StateTrace& trace = Trace(boss);
    qzGameCamera* camera = m_env->m_camera;
    ASSERT_NE(camera, nullptr);
    const float cameraStart = camera->GetTarget().x;
    // The two extremes start from values the first reading replaces or keeps correctly: the
    // highest from the camera's start, the lowest from a number far above any position.
    float panned = cameraStart, leastInReturn = 1e9f, arcanistStart = 0.0f;
    NPC* arcanist = nullptr;
    bool metAtItsPlace = false;
    ASSERT_TRUE(RunUntil([&] {
        const int32_t state = boss->GetState();
        // Places are checked on the first sight of this state, before anybody walks. The rival
        // stands 12.8 right of its point and the arcanist 4.8 left of the rival, that is 8 right
        // of the point.
        if (state == B::kStateArcanist && !arcanist) {
            arcanist = boss->m_arcanistNpc;
            // Ends the wait at once when no arcanist was created, and the assertion below reports
            // it instead of a time-out.
            if (!arcanist) return true;
            arcanistStart = arcanist->GetPosition().x;
            metAtItsPlace = std::fabs(boss->GetEnemyPosition().x - (spawnX + 12.8f)) < 0.1f &&
                            std::fabs(arcanistStart - (boss->GetEnemyPosition().x - 4.8f)) < 0.1f;
        }
        // A line is completed only after some of it has been revealed, and the button then moves
        // the dialogue on.
        if (Talking() && DialogueManager::Get().GetRevealedCount() > 0.0f) DialogueManager::Get().SkipToEnd();
        if (Talking()) Press({kPadA});
        panned = std::fmax(panned, camera->GetTarget().x);
        if (state == B::kStateArcanistLeaves) leastInReturn = std::fmin(leastInReturn, camera->GetTarget().x);
        // The laugh alone does not end the wait; the arcanist must also have moved right from its
        // starting place.
        return state == B::kStateLaugh && arcanist && arcanist->GetPosition().x > arcanistStart;
    }, 60 * 30)) << ::testing::PrintToString(trace.states);
    ASSERT_NE(arcanist, nullptr) << "the arcanist came";
    EXPECT_TRUE(metAtItsPlace) << "the rival 12.8 right of its point, the arcanist 4.8 left of it";
    EXPECT_EQ(arcanist->m_objectType, uint32_t(OBJECTTYPE_NPC_PASSERBY));
    EXPECT_EQ(trace.From(B::kStateArcanist),
              (std::vector<int32_t>{B::kStateArcanist, B::kStateArcanistLine, B::kStateArcanistLeaves, B::kStateLaugh}));
    EXPECT_GT(panned, cameraStart + 5.0f) << "the camera panned right";
    EXPECT_GE(leastInReturn, cameraStart - 1e-3f) << "and came back no further than where it began";
    EXPECT_NEAR(camera->GetTarget().x, cameraStart, 0.5f);
    EXPECT_LE(boss->GetEnemyPosition().x, spawnX + 0.5f) << "the rival ran back to its point";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRun; }, 60 * 10));
    EXPECT_EQ(boss->m_arcanistNpc, nullptr);
    EXPECT_TRUE(Live<NPC>().empty()) << "the arcanist is gone at the fight start";
    Campaign(0);
}

// Beaten, the plains' and the map's rival jump away and run off before the stage ends; the tower's stays
// injured unless a name code runs, when it leaves the same way. The stage ends only from 52.
TEST_F(BlackOstrelSceneTest, TheDefeatedRivalJumpsAwayAndRunsOffBeforeTheStageEnds) {
    // The road is compared in full, so an extra or missing state fails. The third variant stays
    // injured in the tower, and with the name code active it takes the same way out as the others.
    const struct {
        const char* bossType;
        bool nameCode;
        std::vector<int32_t> road;
    } rows[] = {
        {"0", false, {B::kStateDying, B::kStateDefeated, B::kStateJumpRise, B::kStateRunOff, B::kStateStageComplete}},
        {"1", false, {B::kStateDying, B::kStateDefeated, B::kStateJumpRise, B::kStateRunOff, B::kStateStageComplete}},
        {"2", false, {B::kStateDying, B::kStateDefeated, B::kStateInjuredTower}},
        {"2", true, {B::kStateDying, B::kStateDefeated, B::kStateJumpRise, B::kStateRunOff, B::kStateStageComplete}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "bossType " << row.bossType << ", name code " << row.nameCode);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        // The name code is kept in the session, so it is set for each row, also to off, and
        // cleared again once the wait is over.
        SessionManager::Get()->SetNameCode(1, row.nameCode);
        B* boss = Arena(row.bossType, 6.0f);
        boss->m_victoryWait = false;  // the fixture's hero strikes no victory pose
        boss->m_dropsEssence = false;
        boss->m_stateMachine.RequestState(B::kStateRun);
        Frames(1);
        const enemy_fixture::StateTrace& trace = Trace(boss);
        // 100 damage is more than any variant's health. The hit carries 0x1000, which the boss
        // must remember in m_killedByFlagged.
        HitInfo lethal = Hit(1, 0x1000, boss->GetEnemyPosition() + qzVec3(1.0f, 0.0f, 0.0f), -1.0f, 100.0f);
        boss->m_combat.ApplyHit(boss->GetHitResponse(lethal), lethal);
        EXPECT_TRUE(boss->m_killedByFlagged);
        bool earlyEnd = false;
        ASSERT_TRUE(RunUntil([&] {
            // A request to end the stage seen in any other state than the last is remembered,
            // because by the end of the wait the state would no longer show it.
            if (m_env->m_bStageCompleteRequest && boss->GetState() != B::kStateStageComplete) earlyEnd = true;
            return m_env->m_bStageCompleteRequest || trace.From(B::kStateDying).size() >= row.road.size();
        }, 60 * 60));
        SessionManager::Get()->SetNameCode(1, false);
        EXPECT_FALSE(earlyEnd);
        EXPECT_EQ(trace.From(B::kStateDying), row.road);
        if (row.road.back() == B::kStateStageComplete) {
            EXPECT_TRUE(RunUntil([&] { return m_env->m_bStageCompleteRequest; }, 60 * 10));
        } else {
            // For the injured rival the road ends without a request, so a further second is run to
            // see that none follows.
            Frames(60);
            EXPECT_FALSE(m_env->m_bStageCompleteRequest);
        }
        m_env->m_bStageCompleteRequest = false;
    }
}

// The tower's and the rider's outros: injured, then the final door, the walk off or the leap away. The stage
// ends only from the outro's last state, once every hero has walked off (or the line after the leap is over).
TEST_F(BlackOstrelSceneTest, TheOutrosEndTheStageOnlyFromTheirLastState) {
    // The outros start directly from the defeated state. The third variant goes through the final
    // door, the plains' rider walks off and the tower's rider leaps away, and only the first two
    // wait for the heroes to walk.
    const struct {
        uint32_t campaign;
        const char* bossType;
        std::vector<int32_t> road;
    } rows[] = {
        {0, "2", {B::kStateDefeated, B::kStateInjuredTower, B::kStateFinalDoor, B::kStateDoneAfterWalk}},
        {2, "0", {B::kStateDefeated, B::kStateInjuredRider, B::kStateRiderWalkOff, B::kStateDoneAfterWalk}},
        {2, "2", {B::kStateDefeated, B::kStateInjuredRider, B::kStateLeapAway}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "campaign " << row.campaign << ", bossType " << row.bossType);
        Campaign(row.campaign);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        LoadDialogue({{"DEF_BQ_Tower_BossOutro_01", "Next time."},
                      {"DEF_BQ_Plains_BossIntro2_01", "Take it."},
                      {"DEF_BQ_Tower_BossOutro_02", "Farewell."}});
        B* boss = Arena(row.bossType, -6.0f);
        // The fixture owns the player, so this pointer stays usable through the row and is fetched
        // again after the next Arena.
        Player* hero = m_players.back().get();
        boss->m_victoryWait = false;
        boss->m_stateMachine.RequestState(B::kStateDefeated);
        const enemy_fixture::StateTrace& trace = Trace(boss);
        bool earlyEnd = false, walkedOff = false;
        ASSERT_TRUE(RunUntil([&] {
            if (Talking()) DialogueManager::Get().SkipToEnd();
            const int32_t state = boss->GetState();
            if (m_env->m_bStageCompleteRequest && state != row.road.back()) earlyEnd = true;
            if (state == B::kStateFinalDoor || state == B::kStateRiderWalkOff) {
                // A hero counts as walked off by either sign, the walk-off field or a forced step
                // to the right. The result is kept, since the field is back at zero by the end.
                walkedOff = walkedOff || hero->m_walkOff != 0 || hero->HasForced(Player::kForcedRight);
                // The fixture's hero stands still: it is carried past the line the walk would reach.
                if (boss->m_stateMachine.GetStateTime() > 3.2f) hero->SetPosition(boss->m_arenaCentre + qzVec3(30.0f, 0.0f, 0.0f));
            }
            return m_env->m_bStageCompleteRequest;
        }, 60 * 40)) << ::testing::PrintToString(trace.states);
        EXPECT_FALSE(earlyEnd);
        EXPECT_EQ(trace.From(B::kStateDefeated), row.road);
        if (row.road.back() == B::kStateDoneAfterWalk) {
            EXPECT_TRUE(walkedOff) << "the heroes are walked right";
            EXPECT_EQ(hero->m_walkOff, 0) << "a hidden hero stops walking";
        }
        hero->m_walkOff = 0;
        m_env->m_bStageCompleteRequest = false;
        if (Talking()) DialogueManager::Get().SkipToEnd();
        DialogueManager::Get().Close();
        m_dialogueLoaded = false;
    }
    Campaign(0);
}

// The tower's intro: the enchantress's lightning, her line, then a feint in which a strike (even one that would
// end the fight) only throws the rival down; the health it took is back once the bar fills.
TEST_F(BlackOstrelSceneTest, AStrikeInTheTowerFeintOnlyFellsTheRivalAndItsHealthReturns) {
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    LoadDialogue({{"DEF_BQ_Tower_BossIntro1_01", "You."},
                  {"DEF_BQ_Tower_BossIntro2_01", "Serve me."},
                  {"DEF_BQ_Tower_BossIntro3_01", "Never."}});
    B* boss = Arena("2", -6.0f);
    boss->m_stateMachine.RequestState(B::kStateIntro);
    const enemy_fixture::StateTrace& trace = Trace(boss);
    bool struck = false, felled = false, fightHealthChecked = false;
    ASSERT_TRUE(RunUntil([&] {
        if (Talking()) DialogueManager::Get().SkipToEnd();
        const int32_t state = boss->GetState();
        // The strike is made once, shortly after the feint has been entered. Its 100 damage would
        // end a normal fight, so surviving it shows that the feint limits the loss.
        if (state == B::kStateFeint && !struck && boss->m_stateMachine.GetStateTime() > 0.1f) {
            struck = true;
            HitInfo lethal = Hit(1, 0, boss->GetEnemyPosition() - qzVec3(1.0f, 0.0f, 0.0f), 1.0f, 100.0f);
            boss->m_combat.ApplyHit(boss->GetHitResponse(lethal), lethal);
            EXPECT_GT(boss->m_combat.m_health, 0.0f) << "the feint never ends the fight";
        }
        felled = felled || (state == B::kStateFeint && boss->m_pAnim->IsSequence("death"));
        // Health is held at 1 through the rest of the feint, so that the full value found during
        // the music can only come from a refill.
        if (state == B::kStateFeint) boss->m_combat.m_health = 1.0f;  // a weaker strike's mark
        if (state == B::kStateMusic && boss->m_stateMachine.GetStateTime() > 0.55f && !fightHealthChecked) {
            fightHealthChecked = true;
            EXPECT_FLOAT_EQ(boss->m_combat.m_health, boss->m_combat.m_maxHealth);
        }
        return state == B::kStateRun;
    }, 60 * 40)) << ::testing::PrintToString(trace.states);
    EXPECT_TRUE(felled) << "the strike throws the rival into its fake defeat";
    EXPECT_TRUE(fightHealthChecked);
    // The whole road is compared. The feint's leap goes through the ordinary jump state before the
    // laugh, and from there the intro continues as in the other fights.
    EXPECT_EQ(trace.From(B::kStateIntro),
              (std::vector<int32_t>{B::kStateIntro, B::kStateTowerLightning, B::kStateTowerLine, B::kStateFeint,
                                    B::kStateFeintRecover, B::kStateFeintRecovered, B::kStateFeintLeap,
                                    B::kStateJumpRise, B::kStateLaugh, B::kStateMusic, B::kStateFightStart,
                                    B::kStateRun}));
}

// The map encounter's hidden intro: the enchantress visits the armoured hero; the alchemist's companion speaks,
// walks off right during the rival's last lines, and is gone once the fight starts.
TEST_F(BlackOstrelSceneTest, TheMapEncountersGuestsComeAndGoByCampaign) {
    // In campaign 0 the enchantress comes and leaves before the rival's intro. In campaign 1 the
    // companion speaks first, the intro comes next, and the companion walks off between the
    // rival's lines.
    const struct {
        uint32_t campaign;
        std::vector<int32_t> road;
    } rows[] = {
        {0, {B::kStateEnchantressVisit, B::kStateEnchantressLine, B::kStateEnchantressLeaves, B::kStateIntro,
             B::kStateLaugh}},
        {1, {B::kStateMona, B::kStateMonaLine, B::kStateIntro, B::kStateCompanionLeaves, B::kStateLastIntroLine,
             B::kStateLaugh}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "campaign " << row.campaign);
        Campaign(row.campaign);
        SaveManager::Get()->GetActiveRecord().uProgressFlags = 0;
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        LoadDialogue({{"DEF_BQ_Map_EncIntro_01", "Look."},
                      {"DEF_BQ_Map_BossIntro_01", "You again."},
                      {"DEF_BQ_Map_BossIntro_08", "Go home."},
                      {"DEF_BQ_Map_BossIntro_09", "Now then."}});
        WriteBank("NPCs/plagueMona.anb", fixture::RivalActorBank());
        AddBossPlayer(qzVec3(-8.0f, kFloorTop + 0.05f, 0.0f));
        B* boss = Build({{"bossType", "1"}});
        ASSERT_TRUE(boss->m_hiddenIntro);
        const enemy_fixture::StateTrace& trace = Trace(boss);
        NPC* companion = nullptr;
        float companionAtLeave = 0.0f, companionAtLaugh = 0.0f;
        ASSERT_TRUE(RunUntil([&] {
            if (Talking()) DialogueManager::Get().SkipToEnd();
            // The boss drops its own pointer to the companion when the fight starts, so the test
            // keeps a copy. After that the copy is only compared with null and no longer followed,
            // as the companion itself is gone.
            if (boss->m_monaNpc) companion = boss->m_monaNpc;
            if (companion && boss->GetState() == B::kStateCompanionLeaves && companionAtLeave == 0.0f) {
                companionAtLeave = companion->GetPosition().x;
            }
            if (companion && boss->GetState() == B::kStateLaugh) companionAtLaugh = companion->GetPosition().x;
            return boss->GetState() == B::kStateRun;
        }, 60 * 40)) << ::testing::PrintToString(trace.states);
        const std::vector<int32_t> seen = trace.From(row.road.front());
        ASSERT_GE(seen.size(), row.road.size());
        // Just the beginning of the trace is compared, since the wait runs on past the laugh into
        // the fight.
        EXPECT_EQ(std::vector<int32_t>(seen.begin(), seen.begin() + long(row.road.size())), row.road);
        EXPECT_EQ(companion != nullptr, row.campaign == 1);
        if (companion) {
            // 12.5 times 1.2 is 15, so the companion must have come at least that far between the
            // start of its walk and the laugh.
            EXPECT_GT(companionAtLaugh, companionAtLeave + 12.5f * 1.2f) << "it walked off right";
            EXPECT_EQ(boss->m_monaNpc, nullptr) << "gone at the fight start";
        }
        if (Talking()) DialogueManager::Get().SkipToEnd();
        DialogueManager::Get().Close();
        m_dialogueLoaded = false;
    }
    Campaign(0);
}

// The hub scene from the zero vector plays at "bq_bust_in": it runs from the first line to the acolyte's by its
// lines, and "start" during the hop shortens the hop to the climb.
TEST_F(BlackOstrelSceneTest, TheHubSceneBurstsInAtItsPointAndStartShortensTheHop) {
    for (bool skip : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "start pressed " << skip);
        fixture::LevelNodeDesc point;
        point.name = "bq_bust_in";
        // Level nodes are given in pixels with y pointing down. 64 becomes 6.4 units across and
        // -16 becomes 1.6 up, which is where the scene must begin although it is asked for at the
        // zero vector.
        point.x = 16.0f * 4.0f;
        point.y = -16.0f * 1.0f;
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)}, {point});
        WriteBank(fixture::kDarkAcolyteActorBank, fixture::DarkAcolyteActorRecipe());
        fixture::AnbRecipe puffBank;
        puffBank.images = {fixture::SolidAnbImage(8, 8, 0xff202020u)};
        puffBank.sequences = {fixture::StillAnbSequence("omniPoof", 3, {})};
        WriteBank("effects/poofsDark.anb", puffBank);
        LoadDialogue({"DEF_BQ_Hub_Intro_01", "DEF_BQ_Hub_Enter_01", "DEF_BQ_Hub_Enchantress_01",
                      {"DEF_BQ_Hub_Truth_01", "angry"}, "DEF_BQ_Hub_Acolyte_01"});
        AddBossPlayer(qzVec3(-8.0f, kFloorTop + 0.05f, 0.0f));
        B* boss = B::SpawnForScene(m_env.get(), qzVec3());
        EXPECT_NEAR(boss->GetEnemyPosition().x, 6.4f, 0.01f) << "at the named point (64 pixels)";
        const enemy_fixture::StateTrace& trace = Trace(boss);
        qzEntityRef alive;
        // The rival deletes itself with the scene. The reference turns null then, and the wait
        // checks it before it uses the plain pointer.
        qzEntityRef::Set(&alive, boss);
        float hopTime = 0.0f;
        std::vector<qzVec3> puffs;
        std::vector<float> puffDelays;
        size_t darkPieces = 0;
        ASSERT_TRUE(RunUntil([&] {
            if (Talking()) DialogueManager::Get().SkipToEnd();
            if (!alive.Get()) return true;
            // The burst is read once, in the first frame or two of the state, while its puffs
            // still stand where they were created. The kind and type filters leave out effects
            // that do not belong to it.
            if (boss->GetState() == B::kStateHubBurstIn && boss->m_stateMachine.m_framesInState <= 1 && puffs.empty()) {
                for (AnimEffect* puff : Live<AnimEffect>()) {
                    if (puff->m_kind != 24) continue;
                    puffs.push_back(puff->GetPosition());
                    puffDelays.push_back(puff->m_delay);
                }
                for (Debris* piece : Live<Debris>()) darkPieces += piece->m_type == 76 ? 1 : 0;
            }
            if (boss->GetState() == B::kStateHubLeave) {
                hopTime = boss->m_stateMachine.GetStateTime();
                // The button is pressed 0.2 seconds into the hop and only until the boss has taken
                // note of it. The hop then lasts 2 seconds instead of 3.25, and the rest of the
                // road is the same in both rounds.
                if (skip && hopTime > 0.2f && !boss->m_skipClimb) Press({kPadStart});
            }
            return boss->IsDead();
        }, 60 * 60)) << ::testing::PrintToString(trace.states);
        EXPECT_EQ(trace.From(B::kStateHubWait),
                  (std::vector<int32_t>{B::kStateHubWait, B::kStateHubBurstIn, B::kStateHubEnter, B::kStateHubLightning,
                                        B::kStateHubEnchantress, B::kStateHubEnchantressLeaves, B::kStateHubTruth,
                                        B::kStateHubLeave, B::kStateHubClimb, B::kStateHubAcolyte}));
        EXPECT_NEAR(hopTime, skip ? 2.0f : 3.25f, 2.0f / 60.0f) << "the hop's length";
        // The burst's nine dark puffs: one in each cell of a 3 x 3 grid (2.4 by 1.6) around the point 1.6 up.
        ASSERT_EQ(puffs.size(), 9u);
        std::set<std::pair<int, int>> cells;
        for (size_t k = 0; k < puffs.size(); ++k) {
            const float dx = puffs[k].x - 6.4f, dy = puffs[k].y - (1.6f + 1.6f);
            // Rounding gives the cell a puff belongs to, and what is left over is its random
            // offset. A puff 2.7 right of the centre falls in column 1 with 0.3 left over, within
            // the half unit allowed. Nine different cells mean one puff in each.
            const int i = int(std::lround(dx / 2.4f)), j = int(std::lround(dy / 1.6f));
            EXPECT_LE(std::fabs(dx - 2.4f * float(i)), 0.5f + 1e-3f);
            EXPECT_LE(std::fabs(dy - 1.6f * float(j)), 0.5f + 1e-3f);
            cells.insert({i, j});
            EXPECT_GE(puffDelays[k], 0.0f);
            EXPECT_LE(puffDelays[k], 0.3f);
        }
        EXPECT_EQ(cells.size(), 9u);
        EXPECT_EQ(darkPieces, 30u) << "the dark burst where it comes through";
        // The boss is only marked dead when the wait ends. One more frame removes it, after which
        // the pointer must not be used.
        Frames(1);
        EXPECT_EQ(alive.Get(), nullptr) << "the rival leaves with the scene";
        if (Talking()) DialogueManager::Get().SkipToEnd();
        DialogueManager::Get().Close();
        m_dialogueLoaded = false;
    }
}

// The demo's tables: every intro line the rival starts, and its fight themes as looping music.
TEST(BlackOstrelDemoData, TheDemoHoldsTheRivalsIntroLinesAndItsThemesAsMusic) {
    // The rival's rows are added to the demo's table in the same way the demo gets them, and then
    // each variant's key must be found there with its "DEF_" prefix. A missing row would leave an
    // intro without its first line.
    fixture::StringTableRecipe table = fixture::DemoDialogueRecipe();
    fixture::AddRivalDialogue(table);
    for (int32_t variant = 0; variant < 5; ++variant) {
        const std::string row = std::string("DEF_") + B::IntroKey(variant);
        EXPECT_NE(std::find(table.rows.begin(), table.rows.end(), row), table.rows.end()) << row;
    }
    const fixture::SoundProjectRecipe sound = fixture::DemoSoundProjectRecipe();
    for (int32_t variant = 0; variant < 5; ++variant) {
        // The variant table holds an index into the project's events; at() raises an error for an
        // index outside the list instead of reading past it.
        const fixture::SoundProjectRecipe::Event& theme = sound.events.at(size_t(B::kVariants[variant].music));
        EXPECT_EQ(theme.group, 0u) << "the music group, variant " << variant;
        EXPECT_TRUE(theme.loops);
    }
}

using BlackOstrelBossDeathTest = BlackOstrelBossTest;

// The statement runs in a process of its own, so the failed assertion ends that process and not
// the test program. The second variant has no turtle from construction, which makes the first call
// valid and the second one the case under test.
TEST_F(BlackOstrelBossDeathTest, ASecondTurtleEndsTheProgram) {
    B* boss = Build({{"bossType", "1"}});
    boss->CreateTurtle(0);
    EXPECT_DEATH(boss->CreateTurtle(1), "m_pTurtle == NULL");
}

}  // namespace black_ostrel_boss_test
