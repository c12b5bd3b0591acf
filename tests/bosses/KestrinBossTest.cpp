/*
 * Plays through Kestrin's fight: the arrival, the fire summon, throwing and catching his
 * boomerang, knockback, the dive kick and the defeat. Most tests start him already in the fight,
 * set his health, position or facing directly, and then either call one method and read the state
 * it requests or run updates until a state arrives. Whether he makes a first-visit entrance
 * depends on the dialogue flags in the shared save record and on the stage mode, so both must be
 * set before he is built. The last test uses no shortcut into the fight and lets a stage's own
 * spawn node create him.
 */
#include "bosses/KestrinBoss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/KestrinBoomerang.h"
#include "enemies/OrbitProjectile.h"
#include "fixture/qzDemoEventWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzKestrinBanks.h"
#include "fixture/qzMagicBallBanks.h"
#include "objects/ItemPickup.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace kestrin_boss_test {

using B = KestrinBoss;
// The room's sides and top; the solid walls start 1.6 inside the sides, at x -18.4 and 18.4.
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;
const qzVec3 kHome(4.0f, 0.05f, 0.0f);

class KestrinBossTest : public BossFixture {
protected:
    // The save record is a singleton that outlives a test, so the dialogue flags are cleared here;
    // a leftover intro bit would skip the entrance.
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kKestrinBank, fixture::KestrinRecipe());
        for (const auto& bank : fixture::MagicBallBanks()) WriteBank(bank.first, bank.second);
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());  // his parting gems
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = 0;
        Arena();
    }
    // One room 40 x 24 (the view's size) on a floor at y 0, walled beyond its sides.
    void Arena(int32_t mode = 0) {
        // Mode 0 keeps the current environment, so a caller that needs a new one for mode 0 must
        // rebuild it first.
        if (mode != 0) RebuildEnv(mode);
        LoadKitArena({},
                     {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f), enemy_fixture::Solid(-44.0f, -4.0f, kLeft + 1.6f, 40.0f),
                      enemy_fixture::Solid(kRight - 1.6f, -4.0f, 44.0f, 40.0f)},
                     {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = kHome) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss in his fight, boomerang in hand, standing at home.
    B* Fighting(qzSpawnPoint* point = nullptr) {
        // Set before Build, because a boss made without this bit would start up in the air for his
        // entrance. The assignment replaces all the other dialogue flags too.
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = B::kIntroSeenBit;
        B* boss = Build(point);
        boss->RequestState(B::kStateFightStart);
        Frames(2);
        return boss;
    }
    KestrinBoomerang* Boomerang(const qzVec3& at) {
        auto* boomerang = new KestrinBoomerang(m_env.get(), at, qzVec3(1.5f, -0.1f, 0.0f), false);
        qzEntity::AddChildFront(m_env->GetRootEntity(), boomerang);
        return boomerang;
    }
    // With flags 2 the knockback is expected to go by the origin and not by the direction, so rows
    // that pass 2 also pass an origin.
    static HitInfo Hit(float damage, float directionX = 1.0f, uint32_t flags = 0, const qzVec3& origin = qzVec3()) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = 2;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.desc.flags = flags;
        hit.origin = origin;
        return hit;
    }
    static int32_t Sound(const char* name) { return NamedSoundEvents::Id(name); }
};

// The four rows separate the two things that skip the entrance, a seen intro and a challenge
// stage, from one that must not: a dialogue manager that is not up yet.
TEST_F(KestrinBossTest, TheFirstVisitDropsInWhileTheHeroesWalkAndALaterOneWaitsAtHome) {
    const struct {
        const char* what;
        uint32_t dialogueFlags;
        int32_t mode;
        bool drop;
        bool managerUp;  // the dialogue manager already set up when he arrives (its table is in the data either way)
    } rows[] = {
        {"first visit", 0, 0, true, true},
        {"first visit, the manager not set up yet", 0, 0, true, false},
        {"intro seen", B::kIntroSeenBit, 0, false, true},
        {"challenge stage", 0, 3, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs its own mode, 0 included, and Arena() alone would keep the environment of
        // the row before.
        RebuildEnv(row.mode);
        Arena();
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = row.dialogueFlags;
        LoadDialogue({B::kIntroLine});
        // Loading and then closing leaves the line's table in the data with the manager down.
        if (!row.managerUp) DialogueManager::Get().Close();
        // The hero must be there before the boss, since the boss's arrival is what moves him back
        // for the walk in.
        boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-6.0f, 0.05f, 0.0f));
        B* boss = Build();
        enemy_fixture::StateTrace& trace = Trace(boss);
        // On a first visit he starts 6.4 to the left of home and 20 above it, at about (-2.4,
        // 20.05).
        const qzVec3 start = row.drop ? kHome + qzVec3(-6.4f, 20.0f, 0.0f) : kHome;
        EXPECT_FLOAT_EQ(boss->GetPosition().x, start.x);
        EXPECT_FLOAT_EQ(boss->GetPosition().y, start.y);
        // The hero is set 7.8 further left, from -6 to -13.8, to have room to walk in.
        EXPECT_FLOAT_EQ(hero->GetPosition().x, row.drop ? -13.8f : -6.0f);
        if (row.drop) {
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntroDrop; }, 10));
            // Thirty updates are 0.5 s, still within the 0.8 s walk; thirty more make 1 s, past
            // its end.
            Frames(30);
            EXPECT_TRUE(hero->HasForced(Player::kForcedRight)) << "the heroes walk in";
            Frames(30);
            EXPECT_FALSE(hero->HasForced(Player::kForcedRight)) << "for 0.8 s";
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntroTalk; }, 60));
            EXPECT_NEAR(boss->GetPosition().x, kHome.x, 0.01f);
            ASSERT_TRUE(RunUntil([&] { return Talking(); }, 70));
            Frames(60);
            EXPECT_EQ(boss->GetState(), B::kStateIntroTalk) << "the line holds him";
            // Ends the line that was holding him, so that he can go on to ready up.
            DialogueManager::Get().SkipToEnd();
        } else {
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateReadyUp; }, 120));
            EXPECT_FALSE(Talking());
            // With no line to wait for, the talk state must still last about 0.9 s. The trace
            // holds just that state and the next, and the difference of the last two entry times
            // is the time spent in it.
            const std::vector<int32_t> order = trace.From(B::kStateIntroTalk);
            ASSERT_EQ(order.size(), 2u);
            EXPECT_NEAR(trace.times.back() - trace.times[trace.times.size() - 2], 0.9f, 0.05f);
        }
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateStance; }, 240));
        EXPECT_EQ(trace.From(B::kStateReadyUp), (std::vector<int32_t>{B::kStateReadyUp, B::kStateFightStart, B::kStateStance}));
        EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health);
        // Holds for every row, so reaching the fight marks the intro as seen even where it was
        // skipped.
        EXPECT_TRUE(SaveManager::Get()->GetActiveRecord().uDialogueFlags & B::kIntroSeenBit);
        EXPECT_TRUE(boss->m_hasBoomerang);
        // The manager is a singleton too, so it is closed and the fixture's flag cleared before
        // the next row loads its dialogue.
        DialogueManager::Get().Close();
        m_dialogueLoaded = false;
    }
}

TEST_F(KestrinBossTest, AHitLeavingFortyPercentCallsTheFireOnceAndHitsThenAreBlocked) {
    AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
    B* boss = Fighting();
    // Health is written directly, so no hit reaction gets in the way of the summon. Exactly 40 %
    // already counts as low enough.
    boss->m_combat.m_health = 8.0f;  // 40 % of 20
    Frames(2);
    ASSERT_EQ(boss->GetState(), B::kStateFireSummon);
    // Hits are blocked only while he summons; once he is back in his stance the same hit must get
    // another response.
    EXPECT_EQ(boss->GetHitResponse(Hit(1.0f)), uint32_t(B::kBlockResponse));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateStance; }, 300));
    EXPECT_TRUE(boss->m_summonActive);
    int orbs = 0;
    for (OrbitProjectile* orb : boss->m_summons) {
        ASSERT_NE(orb, nullptr);
        EXPECT_FLOAT_EQ(orb->m_angularSpeed, 6.0f);
        ++orbs;
    }
    EXPECT_EQ(orbs, 5);
    EXPECT_NE(boss->GetHitResponse(Hit(1.0f)), uint32_t(B::kBlockResponse));
    // The orbs follow him wherever he goes.
    boss->SetPosition(boss->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_FLOAT_EQ(boss->m_summons[0]->m_orbitCentre.x, boss->GetPosition().x);
    // Now at 10 %, far below the limit, so a second summon would start if it were not limited to
    // one.
    boss->m_combat.m_health = 2.0f;
    // A decision timer of 5 s keeps him from choosing another move during the 30 updates, so
    // leaving the stance could only come from the summon.
    boss->m_decisionTimer = 5.0f;
    Frames(30);
    EXPECT_EQ(boss->GetState(), B::kStateStance) << "once a fight";
}

// The return value and the number caught are separate results. With boomerangs at 1 and 8 units he
// catches the near one yet reports failure, because the far one is still flying; with none in the
// level he catches nothing and reports success.
TEST_F(KestrinBossTest, ACatchTakesEveryBoomerangWithinThreeAndSucceedsWhenNoneIsLeft) {
    // The reach includes its limit: 3.0 is caught, 3.2 is not.
    const struct {
        const char* what;
        std::vector<float> offsets;  // boomerangs this far right of him
        bool holds;
        int caught;
    } rows[] = {
        {"none left in the level", {}, true, 0},
        {"one just within reach", {3.0f}, true, 1},
        {"one out of reach", {3.2f}, false, 0},
        {"one near, one far", {1.0f, 8.0f}, false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arena();
        AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
        B* boss = Fighting();
        for (float dx : row.offsets) Boomerang(boss->GetPosition() + qzVec3(dx, 0.0f, 0.0f));
        const size_t before = Live<KestrinBoomerang>().size();
        // Plays are compared with the count before the catch, so earlier rows do not add to this
        // one.
        const int sounds = Plays(Sound("EFFECT_KESTRIN_BOOMERANG_CATCH"));
        EXPECT_EQ(boss->CatchBoomerang(), row.holds);
        // Gives the caught boomerangs one update to leave the level before they are counted.
        Frames(1);
        EXPECT_EQ(before - Live<KestrinBoomerang>().size(), size_t(row.caught));
        EXPECT_EQ(Plays(Sound("EFFECT_KESTRIN_BOOMERANG_CATCH")) - sounds, row.caught);
    }
}

// The throw is tied to an animation frame that stays current for several updates, so without a
// guard each of them would throw another boomerang.
TEST_F(KestrinBossTest, AThrowFrameLastingSeveralUpdatesThrowsOneBoomerang) {
    AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
    B* boss = Fighting();
    // Facing left makes the expected direction -1.5, which a throw that ignored his facing would
    // miss.
    boss->FaceLeft();
    boss->SetPosition(qzVec3(4.0f, 8.0f, 0.0f));  // at the top of his jump
    boss->RequestState(B::kStateThrow);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateJumpFall; }, 120));
    const auto thrown = Live<KestrinBoomerang>();
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_FLOAT_EQ(thrown[0]->m_dir.x, -1.5f) << "along his facing";
    EXPECT_FLOAT_EQ(thrown[0]->m_dir.y, -0.1f);
    EXPECT_FALSE(boss->m_hasBoomerang);
    EXPECT_EQ(Plays(Sound("EFFECT_KESTRIN_BOOMERANG")), 1);
}

// In the middle of the room a hit pushes him along its direction or, with flags 2, away from its
// origin: at x 2 an origin at x 5 sends him left although the direction points right. Near an edge
// neither matters. At x -15 an origin at x -10 would push him further out, but he must still go
// right.
TEST_F(KestrinBossTest, NearTheArenaEdgeEveryHitKnocksHimTowardTheCentre) {
    const struct {
        float x;
        HitInfo hit;
        float knockX;
    } rows[] = {
        {14.4f, Hit(1.0f, 1.0f), -15.0f},
        {-15.0f, Hit(1.0f, -1.0f), 15.0f},
        {-15.0f, Hit(1.0f, 1.0f, 2, qzVec3(-10.0f, 0.0f, 0.0f)), 15.0f},
        {2.0f, Hit(1.0f, 1.0f), 15.0f},
        {2.0f, Hit(1.0f, -1.0f), -15.0f},
        {2.0f, Hit(1.0f, 1.0f, 2, qzVec3(5.0f, 0.0f, 0.0f)), -15.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "at x " << row.x << ", direction " << row.hit.desc.direction.x);
        Arena();
        AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
        B* boss = Fighting();
        boss->SetPosition(qzVec3(row.x, kHome.y, 0.0f));
        // OnDamaged takes a hit it may change, and the row is const.
        HitInfo hit = row.hit;
        boss->OnDamaged(hit);
        // Read with no update in between, so gravity has not yet reduced the 30 upward and the hit
        // state is still only requested.
        const qzVec3 v = boss->m_pBody->AsCharacter()->GetVelocity();
        EXPECT_FLOAT_EQ(v.x, row.knockX);
        EXPECT_FLOAT_EQ(v.y, 30.0f);
        EXPECT_EQ(boss->RequestedState(), B::kStateGetHit);
    }
}

// From y 10 the hero must be between 2.4 and 4.8 units ahead, both limits included; 2.0 is too
// near and 5.0 too far. The same hero fails when the boss faces away or is only at y 8.
TEST_F(KestrinBossTest, ADiveKickNeedsHimHighFacingAndTheHeroWithinItsSpan) {
    const struct {
        float heroX, bossY;
        bool faceRight, dives;
    } rows[] = {
        {3.0f, 10.0f, true, true},  {2.4f, 10.0f, true, true}, {4.8f, 10.0f, true, true}, {2.0f, 10.0f, true, false},
        {5.0f, 10.0f, true, false}, {3.0f, 10.0f, false, false}, {3.0f, 8.0f, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "hero " << row.heroX << " ahead, boss at y " << row.bossY);
        Arena();
        AddBossPlayer(qzVec3(row.heroX, 0.05f, 0.0f));
        B* boss = Fighting();
        boss->SetPosition(qzVec3(0.0f, row.bossY, 0.0f));
        if (row.faceRight) boss->FaceRight();
        else boss->FaceLeft();
        EXPECT_EQ(boss->TryDiveKick(), row.dives);
        // The return value and the requested state must agree, so a refused dive may not leave a
        // request behind.
        EXPECT_EQ(boss->RequestedState() == B::kStateDiveKick, row.dives);
    }
}

TEST_F(KestrinBossTest, HisDefeatDisarmsTheBoomerangSendsTheOrbsOffAndLeavesGemsAndTheScroll) {
    const struct {
        const char* what;
        bool scrollCollected;
    } rows[] = {{"scroll still lying", false}, {"scroll collected", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arena();
        // The spawn point's SONG key is 5, and the save record keeps that scroll as bit 5, so
        // setting it means this very scroll has been collected.
        SaveManager::Get()->GetActiveRecord().uSongScrollsCollected = row.scrollCollected ? (1u << 5) : 0u;
        AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
        qzSpawnPoint* point = MakeKeyedPoint({{"SONG", "5"}});
        B* boss = Fighting(point);
        // Low health brings on the summon first, so that there are orbs circling him when he dies.
        boss->m_combat.m_health = 8.0f;
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateStance && boss->m_summonActive; }, 300));
        KestrinBoomerang* boomerang = Boomerang(boss->GetPosition() + qzVec3(10.0f, 6.0f, 0.0f));
        HitInfo lethal = Hit(100.0f);
        // Goes through the combat component, so the damage of 100 kills him the way a hit in play
        // would.
        boss->m_combat.ReceiveHit(0, lethal);
        Frames(2);
        ASSERT_EQ(boss->GetState(), B::kStateDying);
        EXPECT_EQ(boomerang->GetState(), KestrinBoomerang::kStateDisarmed);
        EXPECT_FALSE(boss->m_summonActive);
        for (OrbitProjectile* orb : Live<OrbitProjectile>()) EXPECT_TRUE(orb->IsLaunched());
        // The environment's defeat flag is up from his death until he leaves, when it must be back
        // to 0.
        EXPECT_EQ(m_env->m_bossDefeated, 1);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateBeaten; }, 900));
        const uint32_t gemsBefore = GemMoney();
        // The leave state is requested directly, so this test does not depend on the heroes'
        // approach or the closing line.
        boss->RequestState(B::kStateLeave);
        // Counted as they are thrown: his death hop may have taken him far out of view, where they are soon culled.
        Frames(1);
        EXPECT_EQ(GemMoney() - gemsBefore, 300u);
        bool scroll = false;
        for (ItemPickup* pickup : Live<ItemPickup>()) scroll = scroll || pickup->m_itemType == B::kSongScrollItem;
        EXPECT_EQ(scroll, !row.scrollCollected);
        EXPECT_EQ(m_env->m_bossDefeated, 0);
    }
}

// Mode 3 is the challenge stage. There he must stay beaten and silent, so the loop runs its full
// 1200 updates; in mode 0 it ends as soon as he leaves.
TEST_F(KestrinBossTest, BeatenHeWaitsForTheHeroesThenSpeaksAndLeavesButNotOnAChallengeStage) {
    for (int32_t mode : {0, 3}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        Arena(mode);
        LoadDialogue({B::kDefeatLine});
        boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
        B* boss = Fighting();
        HitInfo lethal = Hit(100.0f);
        boss->m_combat.ReceiveHit(0, lethal);
        bool talked = false;
        for (int i = 0; i < 60 * 20 && boss->GetState() != B::kStateLeave; ++i) {
            // The hero gets its own update before the room's, since the boss waits for the heroes
            // before he speaks.
            hero->Update(enemy_fixture::kStep);
            Frames(1);
            if (Talking()) {
                talked = true;
                // Skips the line, which would otherwise hold him back from leaving.
                DialogueManager::Get().SkipToEnd();
            }
        }
        EXPECT_EQ(talked, mode == 0);
        EXPECT_EQ(boss->GetState(), mode == 0 ? B::kStateLeave : B::kStateBeaten);
        DialogueManager::Get().Close();
        m_dialogueLoaded = false;
    }
}

}  // namespace kestrin_boss_test

namespace kestrin_boss_test {

// Runs one whole encounter on the fixture's level, from the spawn to the gems. SetUp has cleared
// the dialogue flags, so this counts as a first visit and he makes his entrance; no dialogue is
// loaded, so no line holds him.
TEST_F(KestrinBossTest, InTheKitsEncounterRoomHeDropsInThrowsCatchesAndLeavesGems) {
    namespace room = fixture::demo_event;
    fixture::LevelDesc level = fixture::DemoKestrinEncounterLevel();
    // The fixture's hero stands in for the one the stage's start would make.
    std::vector<fixture::LevelNodeDesc> nodes;
    for (const fixture::LevelNodeDesc& node : level.spawnNodes) {
        if (node.objectType != OBJECTTYPE_PLAYER) nodes.push_back(node);
    }
    level.spawnNodes = nodes;
    // These lists belong to the arena SetUp made, which the new stage replaces, so they are
    // emptied before it is built.
    m_traces.clear();
    m_players.clear();
    BuildStage(level, qzVec3(room::kRoomWidth * 0.5f, room::kFloorY + 8.0f, 0.0f));
    m_env->m_culling = 0;
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(room::kEncounterStartX, room::kFloorY + 0.05f, 0.0f));
    // The stage creates the boss itself, so he has to be awaited and then found by class name.
    ASSERT_TRUE(RunUntil([&] { return !OfClass<B>("KestrinBoss").empty(); }, 60));
    B* boss = OfClass<B>("KestrinBoss")[0];
    EXPECT_FLOAT_EQ(hero->GetPosition().x, room::kEncounterStartX - 7.8f) << "walked in from the left";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateStance; }, 600));
    EXPECT_NEAR(boss->GetPosition().x, room::kKestrinX, 0.01f);
    ASSERT_TRUE(RunUntil([&] { return !Live<KestrinBoomerang>().empty(); }, 600)) << "he throws";
    // Both conditions are needed: the boomerang is in his hand and none is left flying. Thirty
    // seconds allow for several missed catches.
    ASSERT_TRUE(RunUntil([&] { return boss->m_hasBoomerang && Live<KestrinBoomerang>().empty(); }, 60 * 30))
        << "and catches it again";
    HitInfo lethal = Hit(100.0f);
    boss->m_combat.ReceiveHit(0, lethal);
    // Taken after the lethal hit but before he leaves, so the difference is only what he throws on
    // leaving.
    const uint32_t gems = GemMoney();
    for (int i = 0; i < 60 * 20 && boss->GetState() != B::kStateLeave; ++i) {
        hero->Update(enemy_fixture::kStep);
        Frames(1);
    }
    // The loop stops in the very update that enters the leave state, so the gems below must
    // already have been thrown by then.
    ASSERT_EQ(boss->GetState(), B::kStateLeave);
    EXPECT_EQ(GemMoney() - gems, uint32_t(B::kGemValue)) << "thrown as he leaves";
}

}  // namespace kestrin_boss_test
