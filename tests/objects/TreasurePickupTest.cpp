/*
 * Checks gems two ways: thrown by the spawn functions straight into a running environment, or
 * built from a level node that carries keys. Gems are read back from the root entity's children,
 * collected by calling OnCollected on a fixture player, and judged by what reached the player
 * (money, tokens) and the active save record (treasure words). The random generator and the save
 * record outlive a single gem, so the tests that depend on them seed or clear them first. Loading
 * a level or rebuilding the environment comes before fetching gems, and gem pointers are fetched
 * again after each load.
 */
#include "objects/TreasurePickup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/BattleManager.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/GemSpawn.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "support/qzLogCapture.h"

namespace treasure_pickup_test {

class TreasurePickupTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        // The gem bank is written to the folder before the level loads, so it is already there
        // when gems are built.
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
        LoadLevel({}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    }
    // Every gem under the root, in list order.
    std::vector<TreasurePickup*> Gems() const {
        std::vector<TreasurePickup*> gems;
        // The root also holds entities that are not gems, which the cast filters out. A killed gem
        // stays in the list until marked children are deleted, so dead ones are skipped as well.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* gem = dynamic_cast<TreasurePickup*>(child); gem && !gem->IsDead()) gems.push_back(gem);
        });
        return gems;
    }
    // Worth of each live gem, worked out from its kind and kept in list order, so a test can
    // compare the order of spawning as well as the amounts.
    std::vector<uint16_t> GemValues() const {
        std::vector<uint16_t> values;
        for (const TreasurePickup* gem : Gems()) values.push_back(TreasurePickup::ValueOfKind(gem->m_kind));
        return values;
    }
    void KillGems() {
        // Gems() returns a separate vector, so killing does not disturb a walk over the child
        // list. The marked children are deleted afterwards, and gem pointers taken earlier must
        // not be used again.
        for (TreasurePickup* gem : Gems()) gem->Kill();
        m_env->GetRootEntity()->DeleteMarkedChildren();
    }
    // A level of one gem node on the floor, its first frame run.
    void PlaceGem(uint16_t type, std::vector<fixture::LevelPropertyDesc> keys) {
        LoadLevel({enemy_fixture::Node(type, 0, 1, std::move(keys))}, {enemy_fixture::Solid(-40, -2, 40, 0)});
        Frames(1);
    }
    // The save keeps one 32-bit word per treasure group, and the environment's current group picks
    // the word. A test must therefore read it while the level that set the group is loaded.
    uint32_t TreasureWord() const {
        return SaveManager::Get()->GetActiveRecord().rTreasureFlags[m_env->m_treasureGroup];
    }
};

TEST_F(TreasurePickupTest, AValueIsSplitIntoGemsLargestFirst) {
    // Largest first: 377 - 200 leaves 177, three 50s leave 27, a 20 leaves 7, a 5 leaves 2, and
    // two 1s finish it.
    SpawnGemsForValue(377, 0, m_env.get(), qzVec3(0, 2, 0), 1.0f, qzVec3());
    EXPECT_EQ(GemValues(), (std::vector<uint16_t>{200, 50, 50, 50, 20, 5, 1, 1}));
    KillGems();
    SpawnGemsForValue(0, 0, m_env.get(), qzVec3(0, 2, 0), 1.0f, qzVec3());
    EXPECT_TRUE(Gems().empty());

    // The random form returns the number of gems made, not their worth, and their sum may fall
    // short of the value asked: here 3 yields a single gem worth 1.
    EXPECT_EQ(SpawnRandomGemsForValue(3, m_env.get(), qzVec3(0, 2, 0), 1.0f, 0, 0.0f), 1u);
    EXPECT_EQ(GemValues(), (std::vector<uint16_t>{1}));
    KillGems();
    EXPECT_EQ(SpawnRandomGemsForValue(0, m_env.get(), qzVec3(0, 2, 0), 1.0f, 4, 0.0f), 0u);
    EXPECT_TRUE(Gems().empty());
}

TEST_F(TreasurePickupTest, AThrowDrawsItsSpeedsInTheOrderGiven) {
    // After Seed(1) the first two draws are 575746804 and 519702369: side 1 gives vx = 575746804 % 7 + 1.5 =
    // 4.5 and vy = 519702369 % 8 + 20 = 21.
    g_random.Seed(1);
    TreasurePickup* gem = SpawnOneGem(m_env.get(), 0, qzVec3(0, 2, 0), 1.0f, 0, qzVec3());
    EXPECT_FLOAT_EQ(gem->m_launchVelocity.x, 4.5f);
    EXPECT_FLOAT_EQ(gem->m_launchVelocity.y, 21.0f);
    // Seeded again so that the fixed throw meets the same two draws. Had it used them, the speeds
    // would be -4.5 and 21, not -2 and 24.
    g_random.Seed(1);
    gem = SpawnOneGem(m_env.get(), 0, qzVec3(0, 2, 0), -1.0f, kGemFixedThrow, qzVec3());
    EXPECT_FLOAT_EQ(gem->m_launchVelocity.x, -2.0f);
    EXPECT_FLOAT_EQ(gem->m_launchVelocity.y, 24.0f);
    // A local generator with the same seed is moved on by two draws, and its third must equal the
    // next global draw. The two agree if the throw took exactly two draws, which keeps later
    // random results the same whichever throw is used.
    EXPECT_EQ(qzRandomInt(), [] {
        qzRandom r(1);
        r.Next();
        r.Next();
        return r.Next();
    }()) << "the fixed throw still makes its two draws";
}

TEST_F(TreasurePickupTest, WhatAGemIsWorthDependsOnTheGameMode) {
    const struct {
        int32_t mode;
        // Amounts in the order they were paid, so an unexpected second payment fails the row too;
        // an empty list means no money was paid.
        std::vector<uint32_t> money;
        int32_t tokens;
    } rows[] = {
        {kGameStateMode_Stage, {200}, 0},
        {kGameStateMode_Battle, {1}, 0},
        {kGameStateMode_Battleground, {}, 1},
    };
    for (const auto& row : rows) {
        RebuildEnv(row.mode);
        enemy_fixture::FixturePlayer* player = AddPlayer(qzVec3(10, 1, 0));
        // Kind 5 is worth 200 in a stage, yet the same gem pays 1 in a battle and a token instead
        // of money in a battleground.
        TreasurePickup* gem = SpawnOneGem(m_env.get(), 5, qzVec3(0, 2, 0), 1.0f, kGemHover, qzVec3());
        EXPECT_TRUE(gem->OnCollected(player));
        EXPECT_EQ(player->money, row.money) << "mode " << row.mode;
        EXPECT_EQ(player->m_tokenCount, row.tokens) << "mode " << row.mode;
    }
    // Goes on with the player and environment of the last row, so the battleground row has to stay
    // last.
    enemy_fixture::FixturePlayer* player = m_players.back().get();
    player->m_tokenCount = 5;
    SpawnOneGem(m_env.get(), 0, qzVec3(0, 2, 0), 1.0f, kGemHover, qzVec3())->OnCollected(player);
    EXPECT_EQ(player->m_tokenCount, 5) << "at most 5 tokens";
}

TEST_F(TreasurePickupTest, OnceTheBattleIsOverRestingGemsVanish) {
    RebuildEnv(kGameStateMode_Battle);
    BattleManager& manager = *BattleManager::Get();  // the versus environment's
    TreasurePickup* gem = SpawnOneGem(m_env.get(), 2, qzVec3(0, 2, 0), 1.0f, kGemHover, qzVec3());
    EXPECT_TRUE(gem->m_flags & Pickup::kFlagLimitFall) << "falls at most 34 in the versus battle";
    Frames(5);
    // The gem has to be at rest before the round is ended, since it is the resting gem's reaction
    // that is tested.
    ASSERT_EQ(gem->GetState(), Pickup::kStateRest);
    // The round's state is written directly, so no battle has to be played to its end.
    manager.m_round.m_state = BattleManager::kStateOver;
    Frames(2);
    EXPECT_EQ(gem->GetState(), Pickup::kStateCollect) << "it vanishes with its collect animation";
}

TEST_F(TreasurePickupTest, ATakenGemWithATreasureIdIsRememberedAndNotBuiltAgain) {
    const struct {
        const char* id;
        uint32_t word;  // the group's treasure word once taken
        bool rebuilt;
    } rows[] = {{"3", 0x8u, false}, {"31", 0x80000000u, false}, {"32", 0u, true}, {"-1", 0u, true}};
    // The id is a bit number in the group's word: 3 sets 1 << 3 = 0x8 and 31 sets the top bit. Ids
    // 32 and -1 lie outside the 32 bits, so the gem still pays its 50 but nothing is remembered
    // and it is built again.
    for (const auto& row : rows) {
        // A cleared record keeps one row's bit out of the next; otherwise the 0x8 of id 3 would
        // still be in the word checked for id 31.
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        PlaceGem(OBJECTTYPE_DIAMOND_SMALL, {{"TREASUREID", row.id}});
        ASSERT_EQ(Gems().size(), 1u) << row.id;
        EXPECT_EQ(Gems()[0]->m_kind, 4);
        enemy_fixture::FixturePlayer* player = AddPlayer(qzVec3(10, 1, 0));
        EXPECT_TRUE(Gems()[0]->OnCollected(player));
        EXPECT_EQ(player->money, (std::vector<uint32_t>{50})) << row.id;
        EXPECT_EQ(TreasureWord(), row.word) << "id " << row.id;
        // The same node is loaded again with the record left as the collection made it, so a set
        // bit is what keeps the gem away.
        PlaceGem(OBJECTTYPE_DIAMOND_SMALL, {{"TREASUREID", row.id}});
        EXPECT_EQ(Gems().size(), row.rebuilt ? 1u : 0u) << "id " << row.id;
    }
}

TEST_F(TreasurePickupTest, ALevelsTreasureGroupOutsideTheSavesWordsIsRefusedAndGroupZeroKept) {
    const struct {
        const char* group;
        int32_t kept;
        bool logged;
    } rows[] = {{"3", 3, false}, {"4", 0, true}, {"-1", 0, true}, {"99999999999", 0, true}};
    // Group 3 is accepted and 4 is already too high. A refused group, whether too high, negative
    // or too large for 32 bits, leaves group 0 and a log line quoting the text of the key.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.group);
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        // The capture encloses just the level load, where the key is read.
        qzLogCapture::Start();
        PlaceGem(OBJECTTYPE_DIAMOND_SMALL, {{"TREASUREID", "5"}, {"TreasureGroup", row.group}});
        const std::string log = qzLogCapture::Stop();
        EXPECT_EQ(m_env->m_treasureGroup, row.kept);
        EXPECT_EQ(log.find(std::string("TreasureGroup \"") + row.group + "\"") != std::string::npos, row.logged) << log;
        ASSERT_EQ(Gems().size(), 1u);
        EXPECT_TRUE(Gems()[0]->OnCollected(AddPlayer(qzVec3(10, 1, 0))));
        // Id 5 is 1 << 5 = 0x20, looked up in the word of the group that was kept: word 3 for the
        // first row, word 0 for the others.
        EXPECT_EQ(TreasureWord(), 0x20u);
    }
}

TEST_F(TreasurePickupTest, TypeChoosesTheKindAndAnUnknownTypeIsKindZero) {
    const struct {
        const char* type;  // nullptr: no key
        int32_t kind;
    } rows[] = {{nullptr, 0}, {"3", 3}, {"5", 5}, {"6", 0}, {"-1", 0}};
    // Kinds run from 0 to 5, so 6 and -1 fall back to 0 just as a missing key does. The collect
    // sound must come from the table row of the kind finally chosen.
    for (const auto& row : rows) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.type) keys.push_back({"TYPE", row.type});
        PlaceGem(OBJECTTYPE_TREASURE_PICKUP, keys);
        ASSERT_EQ(Gems().size(), 1u);
        EXPECT_EQ(Gems()[0]->m_kind, row.kind) << (row.type ? row.type : "(none)");
        EXPECT_EQ(Gems()[0]->m_collectSound, TreasurePickup::kKinds[row.kind].collectSound);
    }
}

TEST_F(TreasurePickupTest, AGemWithTimeShowsOnceTheStageHasRunPastItAndItsBlinkCountsTheTimeAlreadyPast) {
    PlaceGem(OBJECTTYPE_TREASURE_PICKUP, {{"TIME", "5"}});
    TreasurePickup* gem = Gems().at(0);
    // The gem is due strictly after 5 s, so it must be hidden in each frame up to and including
    // that time.
    while (m_env->m_totalTime <= 5.0f) {
        ASSERT_EQ(gem->GetState(), TreasurePickup::kStateHidden) << "at " << m_env->m_totalTime << " s";
        ASSERT_FALSE(gem->m_pAnim->m_visible);
        Frames(1);
    }
    Frames(1);
    ASSERT_EQ(gem->GetState(), Pickup::kStateRest);
    EXPECT_TRUE(gem->m_pAnim->m_visible);
    EXPECT_TRUE(gem->m_expires);
    while (gem->m_pAnim->m_visible) Frames(1);
    // The wait ends at the first frame in which the blink hides the gem: 5 s due + 6 s at rest =
    // 11 s on the stage's clock.
    EXPECT_NEAR(m_env->m_totalTime, 11.0f, 1.0f / 30.0f) << "the blink starts 6 s after the gem was due";

    // Built when the stage has run 7 s (its node came into view late): shown at once, its blink 4 s later.
    LoadLevel({enemy_fixture::Node(OBJECTTYPE_TREASURE_PICKUP, 0, 1, {{"TIME", "5"}})}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    // The clock is moved after the load and before the first frame, so the gem already finds
    // itself 2 s late: 6 - 2 = 4 s remain, and the blink again falls at 11 s.
    m_env->m_totalTime = 7.0f;
    Frames(2);
    gem = Gems().at(0);
    ASSERT_EQ(gem->GetState(), Pickup::kStateRest);
    EXPECT_NEAR(gem->m_stateMachine.GetStateTime(), m_env->m_totalTime - 5.0f, 1.0f / 30.0f)
        << "the rest state's clock starts at the time past 5 s";
    while (gem->m_pAnim->m_visible) Frames(1);
    EXPECT_NEAR(m_env->m_totalTime, 11.0f, 1.0f / 30.0f);

    // A spawner's managed gem, due at once, lies its whole 8 s however long the stage has run.
    KillGems();
    m_env->m_totalTime = 30.0f;
    auto* managed = new TreasurePickup(m_env.get(), 0, nullptr, qzVec3(0, 1, 0));
    managed->StartManagedDrop();
    qzEntity::AddChild(m_env->GetRootEntity(), managed);
    Frames(3);
    ASSERT_EQ(managed->GetState(), Pickup::kStateRest);
    // Close to zero although the stage's clock reads 30 s. If that time were counted, the gem
    // would be past its blink as soon as it landed.
    EXPECT_LT(managed->m_stateMachine.GetStateTime(), 0.1f);
}

}  // namespace treasure_pickup_test
