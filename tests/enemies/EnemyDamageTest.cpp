/*
 * Checks what an enemy does from the moment it is hit until its loot falls: the answer to a hit,
 * the damage taken, knockback, effects, and what a death leaves behind. Most tests call one step
 * of that path directly on a bare TestEnemy, so no real blow is needed; only the last one takes
 * placed enemies into their dying state. Hit builds the blow, Make the enemy, and Build the stage.
 * The stage mode is read when a stage is built, so a test changes m_stageMode first and calls
 * Build after it.
 */
#include "enemies/Enemy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "combat/DeathDrop.h"
#include "combat/Knockback.h"
#include "enemies/EnemyFixture.h"
#include "enemies/PerchFlyer.h"
#include "enemies/TestEnemy.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzEssenceBanks.h"
#include "heroes/LeechOrb.h"
#include "objects/FlyingGem.h"
#include "objects/ItemPickup.h"
#include "objects/PlagueEssence.h"
#include "objects/TreasurePickup.h"
#include "player/PlayerSave.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzParticleEffectComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace enemy_damage_test {

using enemy_fixture::TestEnemy;

// By default a rightward hit of kind 1 that belongs to no player, as index -1 says. OnDamaged,
// OnKilled and AdjustDamage are given a named variable, and AdjustDamage writes its result back
// into it.
HitInfo Hit(float damage, uint32_t flags = 0, int32_t kind = 1, int32_t playerIndex = -1) {
    HitInfo hit;
    hit.desc.damage = damage;
    hit.desc.flags = flags;
    hit.desc.attackKind = kind;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    hit.playerIndex = playerIndex;
    return hit;
}

class EnemyDamageTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
        // This counter is static and outlives the fixture, so it is kept here and put back in
        // TearDown; otherwise hits made in one test would bring the achievement closer in another.
        m_savedHits = Enemy::s_achievementHits;
        // The queue may not exist, in which case m_savedNotify keeps its 1 and TearDown has
        // nothing to restore.
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) m_savedNotify = queue->m_enabled;
        Build();
    }
    void TearDown() override {
        Enemy::s_achievementHits = m_savedHits;
        // A challenge stage's definition turns achievements off until the title's refresh.
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->m_enabled = m_savedNotify;
        EnemyFixture::TearDown();
    }
    uint8_t m_savedNotify = 1;
    // A stage of the current mode with one level point that the spawn pass leaves alone: an amphibian's record,
    // money value 10.
    void Build() {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_AMPHIBIAN_ENEMY, 0, 1);
        // The removed mode keeps the point in the level without an enemy spawning from it, so
        // Points()[0] is free to be handed to the enemies from Make.
        node.spawnKind = tqEnv::kSpawnMode_Removed;
        LoadLevel({node}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    }
    // Adds an enemy at (0, 1) without running a frame. With withRecord it gets the stage's one
    // level point, so two such enemies share it. The object type is set in both cases, but the
    // type alone brings no money.
    TestEnemy* Make(uint32_t flags = 0, bool withRecord = false) {
        auto* enemy = new TestEnemy(m_env.get(), withRecord ? Points()[0] : nullptr, qzVec3(0, 1, 0), flags);
        enemy->m_objectType = OBJECTTYPE_AMPHIBIAN_ENEMY;
        qzEntity::AddChild(m_env->GetRootEntity(), enemy);
        return enemy;
    }
    // A seed whose first draw, modulo 20, is the roll.
    static uint32_t SeedForRoll(uint32_t roll) {
        // Tries seeds from 1 upward until one fits. The roll must be below 20, or the search never
        // ends.
        for (uint32_t seed = 1;; ++seed) {
            qzRandom probe(seed);
            if (probe.Next() % 20u == roll) return seed;
        }
    }

    uint32_t m_savedHits = 0;
};

TEST_F(EnemyDamageTest, ResponsesToHits) {
    // TestEnemy has 3 health. An accepted hit answers 0x41; 0x4 joins it when the enemy would
    // survive or hit flag 0x1 is set, and 0x100 when the enemy has a spark flag. A damage of 1
    // with spark flag 0x400 thus gives 0x41 + 0x4 + 0x100 = 0x145. An answer of 0 refuses the hit,
    // as for kind 36 unless it kills.
    const struct {
        const char* what;
        float damage;
        uint32_t hitFlags;
        int32_t kind;
        uint32_t enemyFlags;
        uint32_t response;
    } rows[] = {
        {"damage equal to health", 3.0f, 0, 1, 0, 0x41},
        {"the same with hit flag 0x1", 3.0f, 0x1, 1, 0, 0x45},
        {"more than health, spark flag 0x800", 5.0f, 0, 1, 0x800, 0x141},
        {"damage 0", 0.0f, 0, 1, 0, 0x45},
        {"below health, spark flag 0x400", 1.0f, 0, 1, 0x400, 0x145},
        {"attack kind 36, not lethal", 1.0f, 0, 36, 0, 0},
        {"attack kind 36, lethal", 3.0f, 0, 36, 0, 0x41},
        {"attack kind 29 under enemy flag 0x80000", 3.0f, 0, 29, 0x80000, 0},
    };
    for (const auto& row : rows) {
        TestEnemy* enemy = Make(row.enemyFlags);
        EXPECT_EQ(enemy->GetHitResponse(Hit(row.damage, row.hitFlags, row.kind)), row.response) << row.what;
        enemy->DetachAndDelete();
    }
    TestEnemy* dying = Make();
    dying->RequestState(Enemy::kStateDying);
    // The request takes effect in a frame, so without this one the enemy would not yet be dying.
    Frames(1);
    EXPECT_EQ(dying->GetHitResponse(Hit(1.0f)), 0u) << "a dying enemy takes no hits";

    TestEnemy* enemy = Make();
    HitInfo zero = Hit(0.0f);
    enemy->OnDamaged(zero);
    EXPECT_FLOAT_EQ(enemy->m_hurtTimer, 0.0f) << "no flash for no damage";
    HitInfo one = Hit(1.0f);
    enemy->OnDamaged(one);
    EXPECT_FLOAT_EQ(enemy->m_hurtTimer, 1.0f / 3.0f);
    // Two plays for two OnDamaged calls: the hit of 0 is heard although it does not flash.
    EXPECT_EQ(Plays(191), 2);
}

TEST_F(EnemyDamageTest, FixedDamageAndMaxHealthDamage) {
    // Enemy flag 0x4000 turns certain hits into fixed damage: 2 for kind 31, 1 for kinds 18 and 10
    // and for hit flag 0x1000000. Hit flag 0x200 deals the full 3 health with or without that flag
    // and outranks the 2 of kind 31. Other hits keep their 7, a number no fixed result shares.
    const struct {
        uint32_t enemyFlags;
        int32_t kind;
        uint32_t hitFlags;
        float damage;
    } rows[] = {
        {0x4000, 31, 0, 2.0f},         {0x4000, 31, 0x200, 3.0f}, {0x4000, 18, 0, 1.0f},      {0x4000, 10, 0, 1.0f},
        {0x4000, 4, 0x1000000, 1.0f},  {0x4000, 4, 0, 7.0f},      {0, 31, 0, 7.0f},           {0, 1, 0x200, 3.0f},
    };
    for (const auto& row : rows) {
        TestEnemy* enemy = Make(row.enemyFlags);
        HitInfo hit = Hit(7.0f, row.hitFlags, row.kind);
        enemy->AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, row.damage) << "kind " << row.kind << " flags 0x" << std::hex << row.enemyFlags;
        enemy->DetachAndDelete();
    }
}

TEST_F(EnemyDamageTest, KnockbackFromTheHitsPositionOrAlongItsDirection) {
    // Hit flag 0x2 makes the hit's position decide and its direction count for nothing: in the
    // second row the hit comes from the right while pointing right, and the enemy still goes left.
    // Without the flag it is the reverse, as the third row shows. Enemy flags 0x1 give a speed of
    // 30, and 0x201 give 50.
    const struct {
        uint32_t hitFlags;
        float originDx;  // the hit's x less the enemy's
        float directionX;
        uint32_t enemyFlags;
        float velocity;
    } rows[] = {
        {0x2, 0.0f, -1.0f, 0x1, 30.0f},   // exactly at the enemy's x: pushes right
        {0x2, 0.5f, 1.0f, 0x1, -30.0f},   // from the right: pushes left
        {0x0, 0.5f, 1.0f, 0x201, 50.0f},  // along the direction, strong
        {0x0, -0.5f, -1.0f, 0x1, -30.0f},
    };
    for (const auto& row : rows) {
        TestEnemy* enemy = Make(row.enemyFlags);
        auto* knockback = new Knockback();
        // The component is wired to this enemy's body and environment before the hit reaches it.
        // Its velocity is read straight after OnDamaged, with no frame run in between.
        knockback->m_pPhysics = enemy->m_pBody;
        knockback->m_pEnv = m_env.get();
        enemy->AddComponent(knockback, true);
        HitInfo hit = Hit(1.0f, row.hitFlags);
        hit.origin = qzVec3(enemy->GetPosition().x + row.originDx, 1.0f, 0.0f);
        hit.desc.direction = qzVec3(row.directionX, 0.0f, 0.0f);
        enemy->OnDamaged(hit);
        EXPECT_FLOAT_EQ(knockback->m_velocity, row.velocity) << "hit flags 0x" << std::hex << row.hitFlags;
        enemy->DetachAndDelete();
    }
}

TEST_F(EnemyDamageTest, TheFoodRoll) {
    // In a stage, roll 0 of 20 drops item 5, rolls 1 to 5 drop item 4 and rolls 6 to 19 drop
    // nothing, so the rows sit on both sides of each border. A challenge drops nothing even on
    // roll 0, unless the cause holds 0x8, and then it is item 4 instead of 5.
    const struct {
        uint32_t roll;
        int32_t mode;
        uint32_t cause;
        int32_t item;  // -1: none
    } rows[] = {
        {0, kGameStateMode_Stage, 0, 5},     {1, kGameStateMode_Stage, 0, 4},     {5, kGameStateMode_Stage, 0, 4},
        {6, kGameStateMode_Stage, 0, -1},    {19, kGameStateMode_Stage, 0, -1},   {0, kGameStateMode_Challenge, 0, -1},
        {0, kGameStateMode_Challenge, 0x8, 4},
    };
    for (const auto& row : rows) {
        m_stageMode = row.mode;
        Build();
        TestEnemy* enemy = Make();
        enemy->m_deathCause = row.cause;
        // Seeded right before the drop, because the food roll must be the first number drawn after
        // it.
        g_random.Seed(SeedForRoll(row.roll));
        enemy->DropLoot(1.0f, false);
        const std::vector<ItemPickup*> items = OfClass<ItemPickup>("ItemPickup");
        ASSERT_EQ(items.size(), row.item < 0 ? 0u : 1u) << "roll " << row.roll << " mode " << row.mode;
        if (row.item >= 0) {
            EXPECT_EQ(items[0]->m_itemType, row.item) << "roll " << row.roll;
            EXPECT_FLOAT_EQ(items[0]->m_launchVelocity.x, 1.5f);
            EXPECT_FLOAT_EQ(items[0]->m_launchVelocity.y, 24.0f);
        }
    }
}

TEST_F(EnemyDamageTest, OnlyTheFirstEnemyOfANodeDropsItsMoneyAndEachKillCountsForItsKiller) {
    TestEnemy* first = Make(0, true);
    // Built on the same level point as the first, which is what makes the second drop find the
    // money already taken.
    TestEnemy* second = Make(0, true);
    first->m_lastAttacker = 1;
    first->DropLoot(1.0f, false);
    EXPECT_EQ(GemMoney(), 10u) << "an amphibian's money value";
    EXPECT_EQ(SessionManager::Get()->m_stageRecords[1].m_defeats, 1);
    second->DropLoot(1.0f, false);
    EXPECT_EQ(GemMoney(), 10u) << "the node's money is gone";
    TestEnemy* noRecord = Make();
    noRecord->DropLoot(1.0f, false);
    EXPECT_EQ(GemMoney(), 10u) << "no record, no tracker: no money";
    // The other two enemies were given no attacker, and their deaths must not be credited to
    // player 0.
    EXPECT_EQ(SessionManager::Get()->m_stageRecords[0].m_defeats, 0);
}

TEST_F(EnemyDamageTest, AReapersHitsLeechAndAVersusDeathInADeathAreaDropsOneBag) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;
    SessionManager::Get()->m_sceneFlag = 1;
    TestEnemy* enemy = Make();
    enemy->m_combat.m_maxHealth = enemy->m_combat.m_health = 5.0f;
    // The hit names player 0, and the record was set to player type 2 beforehand; the orbs come
    // out of OnDamaged itself, with no frame run.
    HitInfo hit = Hit(9.0f, 0, 1, 0);
    enemy->OnDamaged(hit);
    EXPECT_FLOAT_EQ(enemy->m_leechDamage, 1.0f);
    const std::vector<LeechOrb*> orbs = OfClass<LeechOrb>("LeechOrb");
    ASSERT_EQ(orbs.size(), 4u) << "two passes of two";
    for (const LeechOrb* orb : orbs) EXPECT_EQ(orb->m_kind, 1);
    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;

    m_stageMode = kGameStateMode_Battle;
    Build();
    TestEnemy* fallen = Make();
    // With this cause the versus death pays no gems, only a single bag of amount 1. The enemy
    // after it has no cause set and shows the usual 50.
    fallen->m_deathCause = Enemy::kCauseDeathArea;
    fallen->DropLoot(1.0f, false);
    const std::vector<FlyingGem*> bags = OfClass<FlyingGem>("FlyingGem");
    EXPECT_EQ(GemMoney(), 0u);
    ASSERT_EQ(bags.size(), 1u);
    EXPECT_EQ(bags[0]->m_amount, 1);
    TestEnemy* struck = Make();
    struck->DropLoot(1.0f, false);
    EXPECT_EQ(GemMoney(), 50u) << "any other versus death: 50 in gems";
}

TEST_F(EnemyDamageTest, ACardHitPoofsOnceOverTheSpriteMeasuredInWorldUnits) {
    TestEnemy* enemy = Make();
    // 100 health keeps both card hits from killing, so the second one meets an enemy that is still
    // alive and already carries the effect.
    enemy->m_combat.m_health = enemy->m_combat.m_maxHealth = 100.0f;
    Frames(1);
    HitInfo card = Hit(1.0f, 0, 37);
    enemy->OnDamaged(card);
    qzParticleEffectComponent* poof = enemy->m_pCardEffect;
    ASSERT_NE(poof, nullptr);
    // A quarter of the frame's height, which is one pixel: a tenth of a unit.
    EXPECT_FLOAT_EQ(poof->m_localOffset.y, 0.25f * enemy->m_pAnim->GetImageSize().y * qzAnimComponent::kPropertyScale);
    HitInfo again = Hit(1.0f, 0, 37);
    enemy->OnDamaged(again);
    // The same pointer after the second hit shows that the first effect was kept and not replaced.
    EXPECT_EQ(enemy->m_pCardEffect, poof) << "carded once";
}

TEST_F(EnemyDamageTest, AnEssenceOrbGoneFirstIsNeitherWaitedForNorReleased) {
    for (const auto& bank : fixture::EssenceBanks()) WriteBank(bank.first.c_str(), bank.second);
    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_PLAGUE;
    TestEnemy* enemy = Make();
    enemy->m_dropsEssence = true;
    enemy->SpawnEssence();
    PlagueEssence* orb = enemy->GetEssence();
    ASSERT_NE(orb, nullptr);
    enemy->m_stateMachine.RequestState(20);
    // 160 frames are about 2.7 s: past the plain death delay but short of the one with an orb. The
    // same question is therefore answered no here and yes below, with one frame between them and
    // the orb gone.
    Frames(160);
    EXPECT_FALSE(enemy->HasDeathDelayElapsed(PLAYERTYPE_PLAGUE)) << "the orb's delay is not over";
    orb->Kill();
    Frames(1);
    EXPECT_EQ(enemy->GetEssence(), nullptr);
    // The enemy has dropped its pointer to the orb by now, so releasing must cope with having
    // none.
    enemy->ReleaseEssence();
    EXPECT_TRUE(enemy->HasDeathDelayElapsed(PLAYERTYPE_PLAGUE)) << "the plain delay counts once the orb is gone";
    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
}

TEST_F(EnemyDamageTest, TheThirtiethHitOfItsKindUnlocksAchievementSeven) {
    Enemy::s_achievementHits = 0;
    TestEnemy* enemy = Make();
    enemy->m_combat.m_health = enemy->m_combat.m_maxHealth = 1000.0f;
    for (int i = 1; i <= 29; ++i) {
        HitInfo hit = Hit(1.0f, 0x80000);
        enemy->OnDamaged(hit);
    }
    // A hit without flag 0x80000 follows the 29 that have it. If it counted, it would be the
    // thirtieth and the list would no longer be empty.
    HitInfo plain = Hit(1.0f);
    enemy->OnDamaged(plain);
    // The unlock shows up in the list only after an environment update, so one is run before each
    // check, including the one that expects nothing.
    m_env->Update(kStep);
    EXPECT_TRUE(Unlocked().empty());
    HitInfo thirtieth = Hit(1.0f, 0x80000);
    enemy->OnDamaged(thirtieth);
    m_env->Update(kStep);
    EXPECT_EQ(Unlocked(), (std::vector<uint32_t>{7}));
}

TEST_F(EnemyDamageTest, AKilledEnemysCausesAndDeathEffect) {
    TestEnemy* enemy = Make();
    HitInfo hit = Hit(5.0f, 0x4000 | 0x10000, 10, 0);
    hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    hit.desc.hitType = 5;
    enemy->OnKilled(hit);
    // The two hit flags, kind 10 and hit type 5 together leave four cause bits, 0x3C. In the
    // battle below the same two flags with kind 1 leave none.
    EXPECT_EQ(enemy->m_deathCause, 0x8u | 0x4u | 0x10u | 0x20u);
    EXPECT_FLOAT_EQ(enemy->m_lootDirection, -1.0f);
    // OnKilled only asks for the new state; the change itself is still pending because no frame
    // has run.
    EXPECT_TRUE(enemy->m_stateMachine.m_requestPending);

    m_stageMode = kGameStateMode_Battle;
    Build();
    TestEnemy* versus = Make();
    HitInfo versusHit = Hit(5.0f, 0x4000 | 0x10000);
    versus->OnKilled(versusHit);
    EXPECT_EQ(versus->m_deathCause, 0u) << "no money or item death in a versus battle";
}

TEST_F(EnemyDamageTest, EnemiesThatDieThroughADeathDropMarkItWithTheirTypeRecordAndCause) {
    WriteBank(fixture::kDemoAnglerFishBank, fixture::DemoAnglerFishBank());
    WriteBank(fixture::kDemoRevealPoofBank, fixture::DemoRevealPoofBank());
    WriteBank(fixture::kDemoBigFishBank, fixture::DemoBigFishBank());
    WriteBank(fixture::kDemoBubbleDragonBank, fixture::DemoBubbleDragonBank());
    WriteBank(fixture::kDemoFlyingStomperBank, fixture::DemoFlyingStomperBank());
    WriteBank(fixture::kDemoGryphonBank, fixture::DemoGryphonBank());
    constexpr uint32_t kPerchFlyer = 0;  // the king's summoned flyer: no level node, no object type
    const struct {
        uint32_t type;
        std::vector<fixture::LevelPropertyDesc> keys;
        int32_t dropKind;
        bool darkJackpot;
    } rows[] = {
        {OBJECTTYPE_ANGLER_FISH, {}, DeathDrop::kDropNone, false},
        {OBJECTTYPE_BIG_FISH, {}, DeathDrop::kDropNone, false},
        {OBJECTTYPE_BUBBLE_DRAGON, {}, 1, false},
        {OBJECTTYPE_FLYING_STOMPER, {}, 1, false},
        {OBJECTTYPE_GRYPHON_ENEMY, {}, 3, false},
        {OBJECTTYPE_GRYPHON_ENEMY, {{"DARK", "1"}}, 3, true},
        {kPerchFlyer, {}, 3, false},
    };
    // The first row holds both causes: the essence marks a bomb drop and keeps the underwater mark
    // off, which kind 10 sets when it stands alone. The row without a cause is the only one where
    // a dark gryphon's jackpot may appear.
    const struct {
        uint32_t cause;
        uint8_t bomb, underwater;
    } causes[] = {{Enemy::kCauseEssence | Enemy::kCauseKind10, 1, 0}, {Enemy::kCauseKind10, 0, 1}, {0, 0, 0}};
    for (const auto& row : rows) {
        for (const auto& cause : causes) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << (row.darkJackpot ? " dark" : "") << ", cause "
                                            << cause.cause);
            Enemy* enemy = nullptr;
            if (row.type == kPerchFlyer) {
                // This flyer has no node to load, so it is added to whatever level the previous
                // row left and followed by its own pointer. Its spawn point is compared with the
                // drop's like the others'.
                enemy = new PerchFlyer(m_env.get(), m_camera->GetViewRect().m_centre);
                qzEntity::AddChild(m_env->GetRootEntity(), enemy);
            } else {
                fixture::LevelNodeDesc node = enemy_fixture::Node(uint16_t(row.type), 0, 2, row.keys);
                node.spawnKind = 3;
                LoadLevel({node}, {enemy_fixture::Solid(-40, -2, 40, 0)});
                Frames(1);
                const std::vector<Enemy*> placed = Objects<Enemy>(row.type);
                ASSERT_EQ(placed.size(), 1u);
                enemy = placed[0];
                ASSERT_NE(enemy->m_spawnPoint, nullptr);
            }
            // The cause has to be in place before the dying state is entered, because the drop
            // takes its marks from it then.
            enemy->m_deathCause = cause.cause;
            enemy->RequestState(Enemy::kStateDying);
            Frames(1);
            DeathDrop* drop = nullptr;
            // Keeps the first DeathDrop found among the components and passes over later ones.
            enemy->GetComponents().ForEach([&](qzComponent* c) { drop = drop ? drop : dynamic_cast<DeathDrop*>(c); });
            ASSERT_NE(drop, nullptr);
            EXPECT_EQ(drop->m_dropKind, row.dropKind);
            EXPECT_EQ(drop->m_objectType, row.type);
            EXPECT_EQ(drop->m_spawnPoint, enemy->m_spawnPoint);
            EXPECT_EQ(drop->m_bombDrop, cause.bomb);
            EXPECT_EQ(drop->m_underwater, cause.underwater);
            EXPECT_EQ(drop->m_jackpot, row.darkJackpot && cause.cause == 0 ? 1 : 0);
        }
    }
}

}  // namespace enemy_damage_test
