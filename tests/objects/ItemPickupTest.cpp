#include "objects/ItemPickup.h"

#include <gtest/gtest.h>

#include "hud/BloodSkulls.h"
#include "objects/HeroStageFixture.h"
#include "objects/PickupMagnet.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace item_pickup_test {

class ItemPickupTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        ItemPickup::s_liveSkullCount = 0;
        ItemPickup::s_finalSkullShown = false;
    }
    void TearDown() override {
        HeroStageFixture::TearDown();
        ItemPickup::s_liveSkullCount = 0;
        ItemPickup::s_finalSkullShown = false;
        ItemPickup::s_stageHealthUpgrade = false;
    }
    void Build(std::vector<fixture::LevelNodeDesc> nodes = {}) {
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        BuildStage(level);
        Step();
    }
    ItemPickup* Make(int32_t kind, qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(2, 2, 0)) {
        auto* item = new ItemPickup(m_env.get(), point, at, kind);
        qzEntity::AddChild(m_env->GetRootEntity(), item);
        return item;
    }
    player_test::TestPlayer* Hero() {
        player_test::TestPlayer* hero = AddHero(qzVec3(-20, 0, 0));
        hero->m_maxMagic = 100;
        hero->m_magic = 0;
        return hero;
    }
    static SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
    std::vector<ItemPickup*> Items() const { return Objects<ItemPickup>(OBJECTTYPE_PICKUP); }
};

TEST_F(ItemPickupTest, MagicJarsFollowTheCampaign) {
    const struct { uint32_t hero; int32_t state; int32_t kind; int magic; } cases[] = {
        {0, GAMESTATE_PLAINS, 4, 5}, {1, GAMESTATE_PLAINS, 6, 10}, {2, GAMESTATE_PLAINS, 135, 12},
        {2, 37, 4, 5},  // the reaper's powers are off in a sepia flashback
    };
    Build();
    player_test::TestPlayer* hero = Hero();
    for (const auto& c : cases) {
        Save().uPlayerType = c.hero;
        qzWorldManager::s_currentState = c.state;
        hero->m_magic = 0;
        ItemPickup* jar = Make(4);
        EXPECT_EQ(jar->m_itemType, c.kind) << "hero " << c.hero;
        EXPECT_TRUE(jar->OnCollected(hero));
        EXPECT_EQ(hero->m_magic, c.magic) << "hero " << c.hero;
        jar->Kill();
    }
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
}

TEST_F(ItemPickupTest, KindEffects) {
    Build();
    player_test::TestPlayer* hero = Hero();
    Make(99);
    Step();
    EXPECT_TRUE(Items().empty()) << "the guest artifact is never seen";

    Make(101)->OnCollected(hero);
    EXPECT_EQ(Save().uKeyItemFlags, 2u);
    Make(65)->OnCollected(hero);
    EXPECT_EQ(Save().uMealsToServe, 1u);
    Make(20)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerUpgrades, 2u);
    EXPECT_EQ(hero->m_upgrades & 2u, 2u);
    Make(141)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerUpgrades, 2u) << "the risk power-up is not saved";
    EXPECT_EQ(hero->m_upgrades & 4u, 4u);
    Make(12)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerArmor, 3u);
    EXPECT_EQ(hero->m_armour, 3);
    EXPECT_EQ(Save().uArmorCollected & 4u, 4u);
    Make(48)->OnCollected(hero);
    Make(49)->OnCollected(hero);
    Make(47)->OnCollected(hero);
    EXPECT_EQ(Save().rChaliceContents[0], 2u);
    EXPECT_EQ(Save().rChaliceContents[1], 3u) << "both full: the third ichor is lost";
}

TEST_F(ItemPickupTest, OwnedReaperRelicNeverLiesInTheStageButADropGrantsAgain) {
    Save().uPlayerType = 2;
    Save().uSubWeaponCollected = 1u << 13;  // the sickle, slot 13
    Build({Node(OBJECTTYPE_MAGIC_SMALL, 0, 0, {}, tqEnv::kSpawnMode_Removed)});
    ItemPickup* placed = Make(146, Points()[0]);
    EXPECT_TRUE(placed->IsDead());
    ItemPickup* dropped = Make(146);
    EXPECT_FALSE(dropped->IsDead());
    player_test::TestPlayer* hero = Hero();
    hero->m_magic = 0;
    EXPECT_TRUE(dropped->OnCollected(hero));
    EXPECT_EQ(hero->m_magic, 20) << "granted again";
    EXPECT_TRUE(Save().uSubWeaponCollected & (1u << 13));
}

TEST_F(ItemPickupTest, SongScrollRecordsItsBitOnlyForOneToSixtyThree) {
    const struct { const char* song; uint64_t bits; } cases[] = {
        {"6", 1ull << 6}, {"63", 1ull << 63}, {"0", 0}, {"64", 0}, {"-1", 0}, {"200", 0}, {"x", 0},
    };
    for (const auto& c : cases) {
        Save().uSongScrollsCollected = 0;
        Build({Node(OBJECTTYPE_SONG_SCROLL, 0, 0, {{"SONG", c.song}}, tqEnv::kSpawnMode_Removed)});
        player_test::TestPlayer* hero = Hero();
        ItemPickup* scroll = Make(29, Points()[0]);
        EXPECT_EQ(scroll->m_objectType, static_cast<uint32_t>(OBJECTTYPE_SONG_SCROLL));
        EXPECT_TRUE(scroll->m_noAttract);
        EXPECT_TRUE(scroll->OnCollected(hero));
        EXPECT_EQ(Save().uSongScrollsCollected, c.bits) << "SONG " << c.song;
        m_heroes.clear();
    }
}

TEST_F(ItemPickupTest, NameCode232PaysForASongAndRecordsNothing) {
    Build({Node(OBJECTTYPE_SONG_SCROLL, 0, 0, {{"SONG", "6"}}, tqEnv::kSpawnMode_Removed)});
    SessionManager::Get()->SetNameCode(232, true);
    player_test::TestPlayer* hero = Hero();
    const uint32_t before = Save().uPlayerMoney;
    Make(29, Points()[0])->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerMoney - before, 500u);
    EXPECT_EQ(Save().uSongScrollsCollected, 0u);
}

TEST_F(ItemPickupTest, AFullBagRefusesASinglePotionAMaxPotionOverfills) {
    Build();
    player_test::TestPlayer* hero = Hero();
    const struct { uint32_t hero; uint32_t bigBag; uint32_t capacity; } cases[] = {{1, 0, 5}, {1, 1, 10}, {3, 0, 10}};
    for (const auto& c : cases) {
        Save().uPlayerType = c.hero;
        Save().uMealsToServe = c.bigBag;
        Save().uPlayerPotion = c.capacity - 1;
        EXPECT_TRUE(Make(59)->OnCollected(hero));
        EXPECT_EQ(Save().uPlayerPotion, c.capacity);
        ItemPickup* refused = Make(62);
        EXPECT_FALSE(refused->OnCollected(hero)) << "capacity " << c.capacity;
        EXPECT_EQ(Save().uPlayerPotion, c.capacity);
        Step();
        EXPECT_EQ(refused->GetState(), Pickup::kStateShakePop);
    }
    EXPECT_EQ(Plays(ItemPickup::kSoundRefused), 3);
    ItemPickup* max = Make(60);
    max->m_value = 250;
    EXPECT_TRUE(max->OnCollected(hero));
    EXPECT_EQ(Save().uPlayerPotion, 12u) << "value 250 adds 2, past the capacity";
    Make(60)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerPotion, 10u) << "value 0 fills the bag to its capacity";
}

TEST_F(ItemPickupTest, UpgradesStopAtTheirMaximum) {
    Build();
    player_test::TestPlayer* hero = Hero();
    Save().uPlayerHealthUpgrade = 5;
    Save().uPlayerMagicUpgrade = 6;
    for (int i = 0; i < 3; ++i) {
        Make(8)->OnCollected(hero);
        Make(9)->OnCollected(hero);
    }
    EXPECT_EQ(Save().uPlayerHealthUpgrade, 6u);
    EXPECT_EQ(Save().uPlayerMagicUpgrade, 7u);
    EXPECT_TRUE(ItemPickup::s_stageHealthUpgrade);
    Save().uPlayerType = 2;
    Save().uPlayerMagicUpgrade = 2;
    for (int i = 0; i < 3; ++i) Make(139)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerMagicUpgrade, 3u) << "darkness stops at 3";
}

TEST_F(ItemPickupTest, TheEightiethBloodSkullTakesTheFinalLookUntilItGoes) {
    Save().uPlayerType = 2;
    // 30 + 30 + 19 = 79 saved in other stages; none in this one.
    Save().rStageCollectables[1] = 0x3fffffffu;
    Save().rStageCollectables[2] = 0x3fffffffu;
    Save().rStageCollectables[3] = 0x0007ffffu;
    ASSERT_EQ(CountBloodSkulls(Save()), 79u);
    Build({Node(OBJECTTYPE_VOROZER_SKULL_PICKUP, 0, 0, {}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_VOROZER_SKULL_PICKUP, 20, 0, {}, tqEnv::kSpawnMode_Removed)});
    ItemPickup* first = Make(134, Points()[0]);
    EXPECT_EQ(first->m_finalSkull, 1);
    EXPECT_EQ(ItemPickup::s_liveSkullCount, 1);
    ItemPickup* second = Make(134, Points()[1]);
    EXPECT_EQ(second->m_finalSkull, 0) << "one final look at a time";
    first->Kill();
    Step();
    EXPECT_FALSE(ItemPickup::s_finalSkullShown) << "destroying it frees the look";
    EXPECT_EQ(ItemPickup::s_liveSkullCount, 1);
}

TEST_F(ItemPickupTest, TheMagnetPullsTwentyFourOfATypeAndNeverCollectibles) {
    Build();
    player_test::TestPlayer* hero = AddHero(qzVec3(0, 0, 0));
    std::vector<ItemPickup*> jars;
    for (int i = 0; i < 30; ++i) jars.push_back(Make(1, nullptr, qzVec3(1.0f + 0.2f * i, 1.0f, 0.0f)));
    std::vector<ItemPickup*> collectibles;
    for (int32_t kind : {29, 58, 134, 166, 171, 172}) collectibles.push_back(Make(kind, nullptr, qzVec3(1, 1, 0)));
    for (ItemPickup* item : jars) item->m_collectDelay = 0.0f;
    for (ItemPickup* item : collectibles) item->m_collectDelay = 0.0f;
    Step();
    PickupMagnet magnet(hero, 11.2f);
    magnet.m_timer = 1.0f;
    magnet.Update(kStep);
    int pulled = 0;
    for (ItemPickup* item : jars) pulled += item->IsStateRequested(Pickup::kStatePulled) ? 1 : 0;
    EXPECT_EQ(pulled, 24);
    for (ItemPickup* item : collectibles) EXPECT_FALSE(item->IsStateRequested(Pickup::kStatePulled)) << item->m_itemType;
}

TEST_F(ItemPickupTest, DeckedOutNeedsEveryItemOfTheHero) {
    Build();
    auto full = [](uint32_t hero) {
        SaveSlotRecord save;
        save.uPlayerType = hero;
        save.uPlayerHealthUpgrade = 6;
        save.uPlayerMagicUpgrade = hero == 2 ? 3 : 7;
        save.uArmorCollected = 0x3f;
        save.uPlayerUpgrades = 7;
        save.uSubWeaponCollected = hero == 2 ? 0xffe000u : 0x1ffeu;
        for (int slot = 13; slot <= 23; ++slot) save.rSubWeaponUpgradeLevel[slot] = 1;
        save.uDialogueFlags = hero == 2 ? 0x800000u : 0u;  // keeps the reaper's other achievement out
        return save;
    };
    const struct { uint32_t hero; uint32_t achievement; } cases[] = {{0, 3}, {2, 67}};
    for (const auto& c : cases) {
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(100);
        Save() = full(c.hero);
        Save().uPlayerHealthUpgrade = 5;
        ItemPickup::CheckCollectAchievements();
        EXPECT_TRUE(Unlocked().empty()) << "one short, hero " << c.hero;
        Save() = full(c.hero);
        ItemPickup::CheckCollectAchievements();
        ASSERT_EQ(Unlocked().size(), 1u) << "hero " << c.hero;
        EXPECT_EQ(Unlocked()[0], c.achievement);
    }
}

}  // namespace item_pickup_test

namespace item_pickup_test {

// The plains are stage index 0 (stage bit 0x1); the spawn pass gives each coin node its index (value A) and
// its collected mark (value B) from the save.
TEST_F(ItemPickupTest, ACoinCountsAndMarksItsStageBitOnceAndAReturnedSkullGivesItBack) {
    EXPECT_EQ(ItemPickup::StageIndexOf(GAMESTATE_PLAINS), 0);
    EXPECT_EQ(ItemPickup::StageIndexOf(25), 24) << "bit 0x1000000 is the last one";
    EXPECT_EQ(ItemPickup::StageIndexOf(GAMESTATE_BLANK), -1);
    Save().uPlayerType = 1;
    Build({Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 0, 0, {}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 20, 0, {}, tqEnv::kSpawnMode_Removed)});
    std::vector<qzSpawnPoint*> points = Points();
    ASSERT_FLOAT_EQ(points[1]->m_objectValues[0], 1.0f) << "the second coin of the stage";
    player_test::TestPlayer* hero = Hero();
    ItemPickup* coin = Make(58, points[1]);
    EXPECT_TRUE(coin->OnCollected(hero));
    EXPECT_EQ(coin->m_collectStyle, 1);
    EXPECT_EQ(Save().uCoinCollectables, 1u);
    EXPECT_EQ(Save().rStageCollectables[0], 0x2u);

    // A coin taken on an earlier visit shows "idleCollected": one sparkle, sound 286, nothing counted.
    points[0]->m_objectValues[1] = 1.0f;
    ItemPickup* old = Make(58, points[0]);
    EXPECT_TRUE(old->m_pAnim->IsSequence("idleCollected"));
    EXPECT_TRUE(old->OnCollected(hero));
    EXPECT_EQ(old->m_collectSound, ItemPickup::kSoundCollectedBefore);
    EXPECT_EQ(old->m_sparkleLevel, 1);
    EXPECT_EQ(Save().uCoinCollectables, 1u);

    Save().uPlayerType = 2;
    points[1]->m_objectValues[1] = 1.0f;
    ItemPickup* skull = Make(134, points[1]);
    skull->OnReturned(hero);
    EXPECT_FLOAT_EQ(points[1]->m_objectValues[1], 0.0f);
    EXPECT_EQ(Save().uCoinCollectables, 0u);
    EXPECT_EQ(Save().rStageCollectables[0], 0u);
}

}  // namespace item_pickup_test
