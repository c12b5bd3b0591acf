#include "bosses/BoltBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bosses/BossFixture.h"
#include "combat/Projectile.h"
#include "fixture/qzBoltBossBanks.h"
#include "fixture/qzClimbGameBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "support/qzUnlockWatch.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace bolt_boss_test {

using B = BoltBoss;
const qzVec3 kHome(6.0f, 0.05f, 0.0f);

class BoltBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::BoltBossBanks()) WriteBank(bank.first.c_str(), bank.second);
        fixture::AnbRecipe bolt;
        bolt.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        bolt.sequences.push_back({"lightningBolt", {{0, 0.1f, {}}}, {}});
        WriteBank(B::kBoltBank, bolt);
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
        m_savedState = qzWorldManager::s_currentState;
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = 0;
        Campaign(0);
        Arena();
    }
    void TearDown() override {
        qzWorldManager::s_currentState = m_savedState;
        BossFixture::TearDown();
    }
    // One 40 x 24 room from (-20, 0) on a floor at y 0, walled at its sides.
    void Arena(int32_t mode = 0) {
        if (mode != 0) RebuildEnv(mode);
        LoadKitArena({},
                     {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f), enemy_fixture::Solid(-44.0f, -4.0f, -18.4f, 40.0f),
                      enemy_fixture::Solid(18.4f, -4.0f, 44.0f, 40.0f)},
                     {enemy_fixture::Solid(-20.0f, 0.0f, 20.0f, 24.0f)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    B* Build(qzSpawnPoint* point = nullptr) {
        auto* boss = new B(m_env.get(), point, kHome);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    B* Fighting() {
        B* boss = Build();
        boss->RequestState(B::kStateFightStart);
        Frames(2);
        // Landed at home before its first choice.
        boss->m_decisionTimer = 10.0f;
        boss->m_meleeCooldown = 10.0f;
        Frames(30);
        return boss;
    }
    static HitInfo Hit(int32_t kind, float fromX) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = qzVec3(fromX, 1.0f, 0.0f);
        return hit;
    }
    std::vector<Projectile*> Shots() const { return Live<Projectile>(); }

    int32_t m_savedState = 0;
};

TEST_F(BoltBossTest, HitsAreRefusedOrBlockedByStateKindAndSide) {
    B* boss = Fighting();
    boss->FaceLeft();
    const struct {
        const char* what;
        int32_t state;
        int32_t kind;
        float fromX;
        uint32_t response;
    } rows[] = {
        {"mid-teleport", B::kStateTeleport, 2, 0.0f, 0},
        {"sword in front while walking", B::kStateWalk, 5, 0.0f, B::kBlockResponse},
        {"own lightning", B::kStateGuard, 12, 0.0f, B::kOwnLightningResponse},
        {"kind 2 while walking", B::kStateWalk, 2, 12.0f, B::kBlockResponse},
        {"kind 10 in the parry", B::kStateParry, 10, 12.0f, B::kBlockResponse},
        {"the storm", B::kStateStorm, 2, 0.0f, B::kBlockResponse},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        boss->m_stateMachine.m_state = row.state;
        EXPECT_EQ(boss->GetHitResponse(Hit(row.kind, row.fromX)), row.response);
    }
    boss->m_stateMachine.m_state = B::kStateWalk;
    EXPECT_NE(boss->GetHitResponse(Hit(5, 12.0f)), B::kBlockResponse) << "from behind";
    boss->m_stateMachine.m_state = B::kStateGuard;
    EXPECT_NE(boss->GetHitResponse(Hit(2, 0.0f)), B::kBlockResponse);
    boss->m_combat.m_bIgnoreHits = 1;
    EXPECT_EQ(boss->GetHitResponse(Hit(2, 0.0f)), 0u) << "dying";
}

TEST_F(BoltBossTest, ItsOwnBoltInTheStrikeFlashesItAndSendsTwoShortWavesWithoutDamage) {
    B* boss = Fighting();
    boss->RequestState(B::kStateStrike);
    Frames(1);
    for (Projectile* shot : Shots()) shot->DetachAndDelete();
    const float health = boss->m_combat.m_health;
    HitInfo bolt = Hit(12, 0.0f);
    boss->m_combat.ReceiveHit(0, bolt);
    EXPECT_TRUE(boss->m_pAnim->IsSequence("lightningStrikeFlash"));
    EXPECT_EQ(Shots().size(), 2u);
    EXPECT_FLOAT_EQ(boss->m_combat.m_health, health);
}

TEST_F(BoltBossTest, AHeldFlashStaysOnItsBlackStepUntilRestartedWithoutHold) {
    B* boss = Fighting();
    boss->StartFlash(true);
    Frames(30);
    EXPECT_EQ(boss->m_flashStep, 3);
    EXPECT_TRUE(boss->m_flashHold);
    boss->StartFlash(false);
    Frames(6);
    EXPECT_GT(boss->m_flashStep, 0);
    Frames(30);
    EXPECT_EQ(boss->m_flashStep, 0) << "the flash ran its steps once more and ended";
    EXPECT_LE(boss->m_flashTimer, 0.0f);
}

TEST_F(BoltBossTest, TheIntroductionTakesItsPathByFormSkipModeAndStage) {
    const struct {
        const char* what;
        uint32_t campaign;
        uint32_t dialogueFlags;
        float record;
        int32_t mode;
        bool boltStage;
        std::vector<int32_t> states;
    } rows[] = {
        {"first form, intro seen, in its stage", 0, B::kIntroSeenBit, 0.0f, 0, true,
         {B::kStateWait, B::kStateDarken, B::kStateIntroStrike, B::kStateSpeech, B::kStateRobeOff}},
        {"first form elsewhere", 0, B::kIntroSeenBit, 0.0f, 0, false,
         {B::kStateWait, B::kStateIntroStrike, B::kStateSpeech, B::kStateRobeOff}},
        {"a challenge", 0, 0, 0.0f, 3, true, {B::kStateWait, B::kStateRobeOff}},
        {"second form met before", 2, 0, 1.0f, 0, false, {B::kStateWait, B::kStateRobeOff}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RebuildEnv(row.mode);
        Arena();
        // A new stage starts from the demo slot: the campaign and flags come after it.
        Campaign(row.campaign);
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = row.dialogueFlags;
        qzWorldManager::s_currentState = row.boltStage ? GAMESTATE_ENCOUNTER_BOLT : 0;
        qzSpawnPoint point;
        point.m_objectValues[0] = row.record;
        B* boss = Build(&point);
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRobeOff; }, 60 * 12));
        EXPECT_EQ(trace.From(B::kStateWait), row.states);
        EXPECT_FALSE(Talking()) << "no intro line";
        boss->DetachAndDelete();
        m_traces.clear();
    }
}

TEST_F(BoltBossTest, TheFirstFormPaysTwoThousandForACleanFightAndTheSecondNothing) {
    const struct {
        const char* what;
        uint32_t campaign;
        float heroHealth;
        uint8_t hit;
        uint8_t healed;
        uint32_t gems;
    } rows[] = {
        {"clean", 0, 1.0f, 0, 0, B::kCleanRing},
        {"hurt once", 0, 1.0f, 1, 0, B::kPlainRing},
        {"healed", 0, 1.0f, 0, 1, B::kPlainRing},
        {"below half health", 0, 0.4f, 0, 0, B::kPlainRing},
        {"second form", 3, 1.0f, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arena();
        Campaign(row.campaign);
        boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-6.0f, 0.05f, 0.0f));
        B* boss = Fighting();
        hero->m_combat.m_health = hero->m_combat.m_maxHealth * row.heroHealth;
        SessionManager::Get()->m_stageRecords[0].m_hitTaken = row.hit;
        SessionManager::Get()->m_stageRecords[0].m_healed = row.healed;
        boss->RequestState(B::kStateGone);
        Frames(2);
        EXPECT_EQ(GemMoney(), row.gems);
        SessionManager::Get()->m_stageRecords[0].m_hitTaken = 0;
        SessionManager::Get()->m_stageRecords[0].m_healed = 0;
    }
}

// Beaten by a ground spark (the stage record's event byte), its defeat unlocks the spark's achievement; beaten any
// other way it does not.
TEST_F(BoltBossTest, ADefeatByAGroundSparkUnlocksItsAchievement) {
    // An earlier fight in another mode may have switched the queue off for the run.
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    const uint8_t enabled = queue->m_enabled;
    queue->m_enabled = 1;
    for (uint8_t spark : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(spark));
        qzUnlockWatch watch(64);
        Arena();
        Campaign(0);
        B* boss = Fighting();
        SessionManager::Get()->m_stageRecords[0].m_eventBytes[2] = spark;
        boss->RequestState(B::kStateDefeated);
        Frames(2);
        const std::vector<uint32_t>& unlocked = qzUnlockWatch::Unlocked();
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), B::kGroundSparkAchievement), spark);
        SessionManager::Get()->m_stageRecords[0].m_eventBytes[2] = 0;
    }
    queue->m_enabled = enabled;
}

TEST_F(BoltBossTest, AHeroStraightAboveNeverDrawsTheThrustButOneInFrontDoes) {
    const struct {
        const char* what;
        qzVec3 hero;
        int32_t next;
    } rows[] = {
        {"straight above", kHome + qzVec3(0.0f, 10.0f, 0.0f), B::kStateStrike},
        {"close in front", kHome + qzVec3(-3.0f, 0.0f, 0.0f), B::kStateThrust},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arena();
        AddBossPlayer(row.hero);
        B* boss = Fighting();
        boss->FaceLeft();
        boss->m_meleeCooldown = 0.0f;
        boss->m_decisionTimer = 0.0f;
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateWalk; }, 60));
        EXPECT_EQ(trace.states.back(), row.next);
        m_traces.clear();
    }
}

TEST_F(BoltBossTest, ThePlanWrapsAtFiveInTheSecondFormAndTheAlchemistsWindComesOnce) {
    Arena();
    Campaign(2);
    B* boss = Fighting();
    boss->m_patternIndex = 4;
    boss->Choose();
    EXPECT_EQ(boss->m_patternIndex, 0) << "entries 5 and 6 are never used";

    Arena();
    Campaign(1);
    boss = Fighting();
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.7f;
    boss->m_patternIndex = 2;
    boss->Choose();
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateWind);
    EXPECT_EQ(boss->m_patternIndex, 2) << "the alchemist's wind leaves the plan where it was";
    ASSERT_TRUE(RunUntil([&] { return boss->IsWindOn(); }, 60 * 5));
    const float first = boss->m_wind.m_direction.x;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalk; }, 60 * 5));
    boss->Choose();
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateStrike) << "the wind is on: the plan goes on";
    boss->RequestState(B::kStateWind);
    Frames(1);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateWind; }, 60 * 5));
    EXPECT_EQ(boss->m_wind.m_direction.x, -first) << "a later wind only turns it";
}

TEST_F(BoltBossTest, ATeleportSeriesShowsFourSpotsAndFiresABallFromEach) {
    B* boss = Fighting();
    for (Projectile* shot : Shots()) shot->DetachAndDelete();
    boss->m_teleportsLeft = 3;
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->RequestState(B::kStateTeleport);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFall; }, 60 * 5));
    EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), int32_t(B::kStateTeleport)), 4);
    EXPECT_EQ(Shots().size(), 4u);
    // Out of the last jump its weight comes back: it falls to the floor and walks on.
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalk; }, 60 * 3)) << "state " << boss->GetState();
}

TEST_F(BoltBossTest, FirstFormBoltsStopAtTheGroundAndSecondFormBoltsPassThrough) {
    for (uint32_t campaign : {0u, 2u}) {
        SCOPED_TRACE(campaign);
        Arena();
        Campaign(campaign);
        B* boss = Fighting();
        for (Projectile* shot : Shots()) shot->DetachAndDelete();
        boss->DropLightningBolt();
        ASSERT_EQ(Shots().size(), 1u);
        uint32_t category = 0, mask = 0;
        ASSERT_NE(Shots().front()->m_pPhysics, nullptr);
        Shots().front()->m_pPhysics->GetFilter(category, mask);
        EXPECT_EQ(mask, campaign == 0 ? 1u : 0u);
    }
}

}  // namespace bolt_boss_test
