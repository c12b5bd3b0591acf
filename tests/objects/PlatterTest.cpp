/*
 * Checks what a platter throws when it is broken: the loot kind its constructor settles on, the
 * pickups or bomb that come out, and the player the bomb is credited to. A test builds one with
 * Make, which can hang a LOOTDROP key on a spawn point, then strikes it with a Sword hit or calls
 * DropLoot directly, and reads the outcome through Items and Bombs. Clear empties the stage
 * between rounds. The save record's cycle word, the world state and g_random live outside the
 * fixture and sway the result.
 */
#include "objects/Platter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/Bomb.h"
#include "fixture/qzTrapBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "save/SaveSlotFields.h"
#include "qzHashString.h"
#include "qzLevelProperty.h"
#include "qzSpawnPoint.h"

namespace platter_test {

class PlatterTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // Both banks are written before BuildStage, so they are in place by the time a platter or
        // the bomb it throws asks for one.
        WriteBank(fixture::kPlatterBank, fixture::PlatterRecipe());
        WriteBank(fixture::kDemoBombBank, fixture::DemoBombBank());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
        m_env->m_culling = 0;
    }
    void TearDown() override {
        // The active record is reached through the SaveManager singleton, so a cycle word of 1
        // left behind by one test could turn a later test's loot into bombs.
        SaveSlotFields::CycleWord(SaveManager::Get()->GetActiveRecord()) = 0;
        HeroStageFixture::TearDown();
    }
    Platter* Make(int32_t kind = Platter::kLoot_Random, const char* lootDrop = nullptr, bool special = false) {
        qzSpawnPoint* point = nullptr;
        if (lootDrop) {
            // The point takes a raw pointer into this one-element list. When m_keys grows, its
            // inner vectors are moved and keep their heap buffers, so pointers handed out earlier
            // stay valid.
            m_keys.push_back({{qzHashString("LOOTDROP"), lootDrop}});
            m_points.emplace_back(new qzSpawnPoint());
            point = m_points.back().get();
            point->m_properties = m_keys.back().data();
            point->m_propertyCount = 1;
        }
        auto* platter = new Platter(m_env.get(), point, qzVec3(10.0f, 0.0f, 0.0f), kind, special);
        qzEntity::AddChild(m_env->GetRootEntity(), platter);
        return platter;
    }
    // A hit as a player's sword deals it: kind 1 with the breaking flag 0x80 and a short flash.
    static HitInfo Sword(int32_t playerIndex, int32_t kind = 1, uint32_t flags = 0x80) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.desc.stunTime = 0.1f;
        hit.playerIndex = playerIndex;
        return hit;
    }
    // Kinds come out in the order of the object list and are compared as whole vectors, so a magic
    // chicken has to give 3 before 5.
    std::vector<int32_t> Items() const {
        std::vector<int32_t> kinds;
        for (ItemPickup* item : Objects<ItemPickup>(OBJECTTYPE_PICKUP)) kinds.push_back(item->m_itemType);
        return kinds;
    }
    std::vector<Bomb*> Bombs() const { return Objects<Bomb>(Bomb::kObjectType); }
    // The step after the kills lets the environment drop the dead objects, so that the next count
    // does not include them.
    void Clear() {
        for (ItemPickup* item : Objects<ItemPickup>(OBJECTTYPE_PICKUP)) item->Kill();
        for (Bomb* bomb : Bombs()) bomb->Kill();
        Step();
    }

    std::vector<std::vector<qzLevelProperty>> m_keys;
    std::vector<std::unique_ptr<qzSpawnPoint>> m_points;
};

TEST_F(PlatterTest, TheLootTableNamesEightKindsAndWhatEachThrows) {
    ASSERT_EQ(sizeof(Platter::kLoot) / sizeof(Platter::kLoot[0]), 8u);
    EXPECT_STREQ(Platter::kLoot[Platter::kLoot_Bomb].name, "BOMB");
    EXPECT_STREQ(Platter::kLoot[Platter::kLoot_HealthUpgrade].name, "HEALTHUPGRADE");
    EXPECT_EQ(Platter::kLoot[Platter::kLoot_HealthUpgrade].plain[0].item, 8);
    EXPECT_EQ(Platter::kLoot[Platter::kLoot_ChickenMagic].doubledCount, 4);
    EXPECT_EQ(Platter::kLoot[Platter::kLoot_ChickenMagic].doubled[3].item, 5);
    EXPECT_FLOAT_EQ(Platter::kLoot[Platter::kLoot_ChickenMagic].doubled[3].vx, 12.0f);
}

TEST_F(PlatterTest, ASwordBreaksItAndItThrowsTheFoodOfItsLootDrop) {
    const struct {
        const char* lootDrop;
        bool doubled;
        std::vector<int32_t> items;
    } rows[] = {{"CARROT", false, {2}},
                {"CHICKEN", true, {3, 3}},
                {"CHICKENMAGIC", false, {3, 5}},
                {"CHICKENPOTION", false, {3}},  // the armoured hero's campaign: a plain chicken
                {"HEALTHUPGRADE", false, {8}},
                {"PEAR", false, {1}}};  // an unknown name keeps the creator's kind (apple here)
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lootDrop);
        Platter* platter = Make(Platter::kLoot_Apple, row.lootDrop);
        // Set by hand after construction to select the doubled throw: CHICKEN then gives two
        // pickups of kind 3.
        platter->m_double = row.doubled;
        Step();
        HitInfo hit = Sword(0);
        EXPECT_EQ(platter->m_combatCore.ReceiveHit(0, hit) & 0x21u, 0x21u);
        Step();
        EXPECT_FALSE(IsListed(platter));
        EXPECT_EQ(Items(), row.items);
        Clear();
    }
    EXPECT_EQ(Plays(Platter::kSoundBreak), 6);
}

TEST_F(PlatterTest, ALevelPlatterDrawsAppleCarrotChickenOrBombEachOneInFour) {
    // After a seed of 1 the first draw is 575746804: 0 in four, an apple.
    Platter* first = Make();
    Step();
    g_random.Seed(1);
    first->DropLoot();
    EXPECT_EQ(Items(), std::vector<int32_t>{1});
    Clear();
    int counts[4] = {};
    // 200 draws at one in four give 50 of each, and the band of 20 accepts 30 to 70. The standard
    // deviation is about 6, so an even draw lies well inside it.
    for (int i = 0; i < 200; ++i) {
        Platter* platter = Make();
        platter->DropLoot();
        // Pickup kinds 1 to 3 land on indexes 0 to 2. A bomb is another object type that Items
        // does not see, so index 3 is filled from Bombs.
        for (int32_t item : Items()) ++counts[item - 1];  // apple 1, carrot 2, chicken 3
        counts[3] += int(Bombs().size());
        platter->Kill();
        Clear();
    }
    for (int count : counts) EXPECT_NEAR(count, 50, 20);
}

TEST_F(PlatterTest, InANewGamePlusCycleAnOrdinaryPlatterHoldsABomb) {
    SaveSlotFields::CycleWord(SaveManager::Get()->GetActiveRecord()) = 1;
    EXPECT_EQ(Make(Platter::kLoot_Apple, "CARROT")->m_lootKind, Platter::kLoot_Bomb) << "LOOTDROP is not read";
    EXPECT_EQ(Make(Platter::kLoot_ChickenMagic)->m_lootKind, Platter::kLoot_ChickenMagic);
    EXPECT_EQ(Make(Platter::kLoot_Apple, nullptr, true)->m_lootKind, Platter::kLoot_Apple) << "special";
    // These four states keep the apple although the cycle word is still 1. State 41 below gets the
    // bomb, so the exemption does not simply run on from 40 upward.
    for (int32_t state : {37, 40, 90, 152}) {
        qzWorldManager::s_currentState = state;
        EXPECT_EQ(Make(Platter::kLoot_Apple)->m_lootKind, Platter::kLoot_Apple) << "state " << state;
    }
    qzWorldManager::s_currentState = 41;
    EXPECT_EQ(Make(Platter::kLoot_Apple)->m_lootKind, Platter::kLoot_Bomb);
}

TEST_F(PlatterTest, TheBombBelongsToThePlayerWhoBrokeThePlatterOrToNoOne) {
    // A hit with player index -1 comes from no player, and the bomb has to carry that -1 on rather
    // than fall back to player 0.
    for (int32_t player : {2, -1}) {
        SCOPED_TRACE(player);
        Platter* platter = Make(Platter::kLoot_Apple, "BOMB");
        Step();
        HitInfo hit = Sword(player);
        platter->m_combatCore.ReceiveHit(0, hit);
        Step(10);
        ASSERT_FALSE(IsListed(platter));
        const std::vector<Bomb*> bombs = Bombs();
        ASSERT_EQ(bombs.size(), 1u);
        EXPECT_EQ(bombs[0]->m_combat.GetAttackPlayerIndex(), player);
        Clear();
    }
}

TEST_F(PlatterTest, AttackKindFourRegistersButBreaksNothing) {
    Platter* platter = Make(Platter::kLoot_Apple);
    Step();
    HitInfo hit = Sword(0, 4, 0);
    // The result is the same 0x21 that a breaking hit gives, so it cannot tell whether the platter
    // broke. The health can: the hit carries 1 damage, yet 30 steps later the health is still 1.
    EXPECT_EQ(platter->m_combatCore.ReceiveHit(0, hit), 0x21u);
    Step(30);
    EXPECT_TRUE(IsListed(platter));
    EXPECT_FLOAT_EQ(platter->m_combatCore.m_health, 1.0f);
    EXPECT_TRUE(Items().empty());
}

}  // namespace platter_test
