/*
 * Builds a small stage, creates pickups by kind number, hands them to a hero through OnCollected,
 * and then checks what changed in the save record, on the hero or in the item's sprite.
 * Expectations are mostly written as small case tables looped over inside one test. The tests
 * share process-wide state: the active save record, the static counters of ItemPickup and the
 * current game state of qzWorldManager. Because an item settles its kind, look and collected mark
 * while it is constructed, a test has to write the save and the game state before it makes the
 * item.
 */
#include "objects/ItemPickup.h"

#include <gtest/gtest.h>

#include "heroes/PlagueOstrel.h"
#include "heroes/VorozerOstrel.h"
#include "hud/BloodSkulls.h"
#include "hud/RelicHUD.h"
#include "objects/CrushState.h"
#include "objects/HeroStageFixture.h"
#include "objects/PickupMagnet.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "player/FriendlyCompanion.h"
#include "player/PlayerUtil.h"
#include "qzSpawnPoint.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace item_pickup_test {

// Static members of ItemPickup outlive a single test, so this fixture resets them around the stage
// that HeroStageFixture sets up and takes down.
class ItemPickupTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        ItemPickup::s_liveSkullCount = 0;
        ItemPickup::s_finalSkullShown = false;
    }
    // The statics are written after the base teardown, so whatever that teardown changes in them
    // is overwritten. s_stageHealthUpgrade is cleared here because UpgradesStopAtTheirMaximum
    // leaves it true.
    void TearDown() override {
        HeroStageFixture::TearDown();
        ItemPickup::s_liveSkullCount = 0;
        ItemPickup::s_finalSkullShown = false;
        ItemPickup::s_stageHealthUpgrade = false;
    }
    // Takes the nodes by value and moves them into the level, then runs one step so that the stage
    // is live before a test adds items. Tests find the nodes again through Points(), in the order
    // given here.
    void Build(std::vector<fixture::LevelNodeDesc> nodes = {}) {
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        BuildStage(level);
        Step();
    }
    // A null point stands for a dropped item and a non-null one for an item placed in the stage;
    // several rules depend on that difference. The item is attached to the root entity, and tests
    // remove it with Kill followed by Step instead of deleting it.
    ItemPickup* Make(int32_t kind, qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(2, 2, 0)) {
        auto* item = new ItemPickup(m_env.get(), point, at, kind);
        qzEntity::AddChild(m_env->GetRootEntity(), item);
        return item;
    }
    // The empty meter lets a test read the magic an item gives directly from m_magic, and the
    // maximum of 100 leaves room for the amounts tested. The hero starts 22 units to the left of
    // the default item position, so items are taken through the explicit OnCollected calls.
    player_test::TestPlayer* Hero() {
        player_test::TestPlayer* hero = AddHero(qzVec3(-20, 0, 0));
        hero->m_maxMagic = 100;
        hero->m_magic = 0;
        return hero;
    }
    // Returns a reference to the live record, so writing a field changes what the next item sees,
    // and assigning to Save() replaces the whole record.
    static SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
    std::vector<ItemPickup*> Items() const { return Objects<ItemPickup>(OBJECTTYPE_PICKUP); }
};

TEST_F(ItemPickupTest, MagicJarsFollowTheCampaign) {
    // A request for kind 4 is turned into the kind that suits the hero: hero 1 gets 6 and hero 2
    // gets 135, while hero 0 keeps 4. In state 37 hero 2 also keeps 4 and gains 5 instead of 12.
    const struct { uint32_t hero; int32_t state; int32_t kind; int magic; } cases[] = {
        {0, GAMESTATE_PLAINS, 4, 5}, {1, GAMESTATE_PLAINS, 6, 10}, {2, GAMESTATE_PLAINS, 135, 12},
        {2, 37, 4, 5},  // the reaper's powers are off in a sepia flashback
    };
    Build();
    player_test::TestPlayer* hero = Hero();
    for (const auto& c : cases) {
        // Hero type and game state must be set before Make, because m_itemType is already the
        // converted kind when the constructor returns.
        Save().uPlayerType = c.hero;
        qzWorldManager::s_currentState = c.state;
        hero->m_magic = 0;
        ItemPickup* jar = Make(4);
        EXPECT_EQ(jar->m_itemType, c.kind) << "hero " << c.hero;
        EXPECT_TRUE(jar->OnCollected(hero));
        EXPECT_EQ(hero->m_magic, c.magic) << "hero " << c.hero;
        jar->Kill();
    }
    // The current state is static, so it is put back for the tests that run later.
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
}

TEST_F(ItemPickupTest, KindEffects) {
    Build();
    player_test::TestPlayer* hero = Hero();
    // Kind 99 can be constructed, but one step later it is no longer among the stage's pickups.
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
    // Kind 20 has just put bit 2 in both the save and the hero. Kind 141 adds bit 4 to the hero
    // alone, so the saved word stays 2 while the hero's holds both bits.
    Make(141)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerUpgrades, 2u) << "the risk power-up is not saved";
    EXPECT_EQ(hero->m_upgrades & 4u, 4u);
    // Armour n is recorded as bit n - 1 of uArmorCollected: armour 3 gives 1 << 2 = 4.
    Make(12)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerArmor, 3u);
    EXPECT_EQ(hero->m_armour, 3);
    EXPECT_EQ(Save().uArmorCollected & 4u, 4u);
    // Kinds 48 and 49 store 2 and 3, their distance from the empty kind 46, in the first free
    // chalice slot. With both slots taken, kind 47 changes neither of them.
    Make(48)->OnCollected(hero);
    Make(49)->OnCollected(hero);
    Make(47)->OnCollected(hero);
    EXPECT_EQ(Save().rChaliceContents[0], 2u);
    EXPECT_EQ(Save().rChaliceContents[1], 3u) << "both full: the third ichor is lost";
}

TEST_F(ItemPickupTest, OwnedReaperRelicNeverLiesInTheStageButADropGrantsAgain) {
    // The ownership bit has to be in the save before the item exists, since a placed relic is
    // checked against it during construction.
    Save().uPlayerType = 2;
    Save().uSubWeaponCollected = 1u << 13;  // the sickle, slot 13
    Build({Node(OBJECTTYPE_MAGIC_SMALL, 0, 0, {}, tqEnv::kSpawnMode_Removed)});
    // The node is a plain magic node; the kind passed to Make decides that this is a relic. Having
    // a spawn point is what makes it count as placed, so it is dead at once, while the same kind
    // without a point survives.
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
    // The usable numbers are 1 to 63. 63 is the top bit of the 64-bit word, 64 would shift past
    // it, and 0, negative numbers and text that is no number leave the word at 0.
    const struct { const char* song; uint64_t bits; } cases[] = {
        {"6", 1ull << 6}, {"63", 1ull << 63}, {"0", 0}, {"64", 0}, {"-1", 0}, {"200", 0}, {"x", 0},
    };
    for (const auto& c : cases) {
        // Clearing the word lets the check below compare the whole of it, so a stray bit would
        // show up as well. The stage is rebuilt in each round because the song number is a key of
        // the node.
        Save().uSongScrollsCollected = 0;
        Build({Node(OBJECTTYPE_SONG_SCROLL, 0, 0, {{"SONG", c.song}}, tqEnv::kSpawnMode_Removed)});
        player_test::TestPlayer* hero = Hero();
        ItemPickup* scroll = Make(29, Points()[0]);
        EXPECT_EQ(scroll->m_objectType, static_cast<uint32_t>(OBJECTTYPE_SONG_SCROLL));
        EXPECT_TRUE(scroll->m_noAttract);
        ASSERT_NE(scroll->m_pCrushContact, nullptr);
        EXPECT_FALSE(scroll->m_pCrushContact->m_enabled) << "floating through the ground, it is never crushed";
        // A scroll with an unusable number is still taken: OnCollected returns true and merely
        // records no bit.
        EXPECT_TRUE(scroll->OnCollected(hero));
        EXPECT_EQ(Save().uSongScrollsCollected, c.bits) << "SONG " << c.song;
        // Removes this round's hero, since the next round adds its own.
        m_heroes.clear();
    }
}

TEST_F(ItemPickupTest, NameCode232PaysForASongAndRecordsNothing) {
    Build({Node(OBJECTTYPE_SONG_SCROLL, 0, 0, {{"SONG", "6"}}, tqEnv::kSpawnMode_Removed)});
    SessionManager::Get()->SetNameCode(232, true);
    player_test::TestPlayer* hero = Hero();
    // Money is compared as a difference, so the test doesn't depend on the amount a fresh record
    // starts with. Without the name code, song 6 would set bit 6 of uSongScrollsCollected; with it
    // the word stays 0.
    const uint32_t before = Save().uPlayerMoney;
    Make(29, Points()[0])->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerMoney - before, 500u);
    EXPECT_EQ(Save().uSongScrollsCollected, 0u);
    SessionManager::Get()->SetNameCode(232, false);  // a later scroll of the suite records its bit again
}

TEST_F(ItemPickupTest, AFullBagRefusesASinglePotionAMaxPotionOverfills) {
    Build();
    player_test::TestPlayer* hero = Hero();
    // Bit 0 of uMealsToServe is the bigger bag: it raises hero 1 from 5 to 10 potions, whereas
    // hero 3 holds 10 without it.
    const struct { uint32_t hero; uint32_t bigBag; uint32_t capacity; } cases[] = {{1, 0, 5}, {1, 1, 10}, {3, 0, 10}};
    for (const auto& c : cases) {
        Save().uPlayerType = c.hero;
        Save().uMealsToServe = c.bigBag;
        // One below capacity lets the first potion fit and the second be refused. For capacity 5
        // the count goes 4, 5 and then stays 5.
        Save().uPlayerPotion = c.capacity - 1;
        EXPECT_TRUE(Make(59)->OnCollected(hero));
        EXPECT_EQ(Save().uPlayerPotion, c.capacity);
        ItemPickup* refused = Make(62);
        EXPECT_FALSE(refused->OnCollected(hero)) << "capacity " << c.capacity;
        EXPECT_EQ(Save().uPlayerPotion, c.capacity);
        // The state is read after a step, which lets the refused item enter its shaking state
        // instead of being taken.
        Step();
        EXPECT_EQ(refused->GetState(), Pickup::kStateShakePop);
    }
    // One refusal in each of the three rounds gives three plays; the potions that fitted add none.
    EXPECT_EQ(Plays(ItemPickup::kSoundRefused), 3);
    ItemPickup* max = Make(60);
    // The bag still holds 10 from the last round, so 250 brings it to 12. The next kind 60 has
    // value 0 and sets the count to the capacity, which here lowers it from 12 to 10.
    max->m_value = 250;
    EXPECT_TRUE(max->OnCollected(hero));
    EXPECT_EQ(Save().uPlayerPotion, 12u) << "value 250 adds 2, past the capacity";
    Make(60)->OnCollected(hero);
    EXPECT_EQ(Save().uPlayerPotion, 10u) << "value 0 fills the bag to its capacity";
}

TEST_F(ItemPickupTest, UpgradesStopAtTheirMaximum) {
    Build();
    player_test::TestPlayer* hero = Hero();
    // Both counters start one below their limit. The first round raises them to 6 and 7, and the
    // other two rounds must leave them there.
    Save().uPlayerHealthUpgrade = 5;
    Save().uPlayerMagicUpgrade = 6;
    for (int i = 0; i < 3; ++i) {
        Make(8)->OnCollected(hero);
        Make(9)->OnCollected(hero);
    }
    EXPECT_EQ(Save().uPlayerHealthUpgrade, 6u);
    EXPECT_EQ(Save().uPlayerMagicUpgrade, 7u);
    EXPECT_TRUE(ItemPickup::s_stageHealthUpgrade);
    // Darkness upgrades use the same save field as magic upgrades, but for hero 2 the limit is 3
    // instead of 7. The field is therefore set back to 2 first.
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
    // Checks the hand-made bit masks before anything relies on them: one skull more or less would
    // move the final look to a different item.
    ASSERT_EQ(CountBloodSkulls(Save()), 79u);
    Build({Node(OBJECTTYPE_VOROZER_SKULL_PICKUP, 0, 0, {}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_VOROZER_SKULL_PICKUP, 20, 0, {}, tqEnv::kSpawnMode_Removed)});
    ItemPickup* first = Make(134, Points()[0]);
    // The 79 saved skulls and this live one make 80, so it takes the final look. The second skull
    // is refused it because s_finalSkullShown is already set.
    EXPECT_EQ(first->m_finalSkull, 1);
    EXPECT_EQ(ItemPickup::s_liveSkullCount, 1);
    ItemPickup* second = Make(134, Points()[1]);
    EXPECT_EQ(second->m_finalSkull, 0) << "one final look at a time";
    // The flag and the count are read after a step, when the killed skull has been destroyed. The
    // live count then drops from 2 to 1, for the second skull.
    first->Kill();
    Step();
    EXPECT_FALSE(ItemPickup::s_finalSkullShown) << "destroying it frees the look";
    EXPECT_EQ(ItemPickup::s_liveSkullCount, 1);
}

TEST_F(ItemPickupTest, TheMagnetPullsTwentyFourOfATypeAndNeverCollectibles) {
    Build();
    player_test::TestPlayer* hero = AddHero(qzVec3(0, 0, 0));
    std::vector<ItemPickup*> jars;
    // Thirty items of kind 1 stand in a row from x = 1 to x = 6.8, less than 7 units from the hero
    // and six more than the limit of 24.
    for (int i = 0; i < 30; ++i) jars.push_back(Make(1, nullptr, qzVec3(1.0f + 0.2f * i, 1.0f, 0.0f)));
    std::vector<ItemPickup*> collectibles;
    // These stand as near to the hero as the first item of the row, so distance is not what keeps
    // them from being pulled.
    for (int32_t kind : {29, 58, 134, 166, 171, 172}) collectibles.push_back(Make(kind, nullptr, qzVec3(1, 1, 0)));
    // A remaining collect delay could keep an item from being pulled and would blur the count, so
    // it is removed from both groups.
    for (ItemPickup* item : jars) item->m_collectDelay = 0.0f;
    for (ItemPickup* item : collectibles) item->m_collectDelay = 0.0f;
    Step();
    PickupMagnet magnet(hero, 11.2f);
    magnet.m_timer = 1.0f;
    magnet.Update(kStep);
    int pulled = 0;
    // Looks at requested states, because no step follows the magnet's update in which the items
    // could enter them.
    for (ItemPickup* item : jars) pulled += item->IsStateRequested(Pickup::kStatePulled) ? 1 : 0;
    EXPECT_EQ(pulled, 24);
    for (ItemPickup* item : collectibles) EXPECT_FALSE(item->IsStateRequested(Pickup::kStatePulled)) << item->m_itemType;
}

TEST_F(ItemPickupTest, DeckedOutNeedsEveryItemOfTheHero) {
    Build();
    // Builds a record that just meets the requirements. Mask 0x1ffe covers weapon slots 1 to 12
    // and 0xffe000 the relic slots 13 to 23. Armour mask 0x3f holds six armours; the seventh, bit
    // 0x40, is left out and so is not required.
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
        // The old watch is destroyed before the new one is constructed; a plain assignment would
        // construct the second while the first still existed. A fresh watch also keeps the first
        // hero's unlock out of the second hero's count.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(100);
        Save() = full(c.hero);
        // One health upgrade short of 6 is enough to hold the achievement back, although the rest
        // of the record is complete.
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
    // Stage indexes start at 0, so state 25 has index 24 and bit 1 << 24 = 0x1000000. A state that
    // is no stage gives -1, which must not be used as a shift or an array index.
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
    // The coin's index is 1, so its bit in the word of stage 0 is 1 << 1 = 2.
    EXPECT_EQ(Save().rStageCollectables[0], 0x2u);

    // A coin taken on an earlier visit shows "idleCollected": one sparkle, sound 286, nothing counted.
    points[0]->m_objectValues[1] = 1.0f;
    ItemPickup* old = Make(58, points[0]);
    EXPECT_TRUE(old->m_pAnim->IsSequence("idleCollected"));
    // Collecting it again still succeeds; just the look, the sound and the counting differ.
    EXPECT_TRUE(old->OnCollected(hero));
    EXPECT_EQ(old->m_collectSound, ItemPickup::kSoundCollectedBefore);
    EXPECT_EQ(old->m_sparkleLevel, 1);
    EXPECT_EQ(Save().uCoinCollectables, 1u);

    Save().uPlayerType = 2;
    // The mark is set by hand so that the skull starts out as collected. OnReturned then undoes
    // what the coin recorded above, since coins and skulls share the same save fields.
    points[1]->m_objectValues[1] = 1.0f;
    ItemPickup* skull = Make(134, points[1]);
    skull->OnReturned(hero);
    EXPECT_FLOAT_EQ(points[1]->m_objectValues[1], 0.0f);
    EXPECT_EQ(Save().uCoinCollectables, 0u);
    EXPECT_EQ(Save().rStageCollectables[0], 0u);
}

}  // namespace item_pickup_test

namespace item_pickup_test {

TEST_F(ItemPickupTest, TheRowPaletteAndTheSongScrollsCollectedLookColourTheSprite) {
    LoadPalettes();
    Save().uSongScrollsCollected = 1ull << 6;
    Build({Node(OBJECTTYPE_SONG_SCROLL, 0, 0, {{"SONG", "6"}}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_SONG_SCROLL, 20, 0, {{"SONG", "7"}}, tqEnv::kSpawnMode_Removed)});
    // If the palette were missing, a comparison with a null pointer could pass for the wrong
    // reason.
    ASSERT_NE(Palette(152), nullptr);
    // Rows 11 (the mage armour), 46 (the empty ichor), 139 (the darkness upgrade) name palettes 1, 133, 480.
    const struct { int32_t kind; int32_t palette; } cases[] = {{11, 1}, {46, 133}, {139, 480}};
    for (const auto& c : cases) {
        EXPECT_EQ(Make(c.kind)->m_pAnim->m_sprite.m_palette, Palette(c.palette)) << "kind " << c.kind;
    }
    EXPECT_NE(Make(1)->m_pAnim->m_sprite.m_palette, Palette(1)) << "the apple keeps its bank's colours";
    ItemPickup* chalice = Make(46);
    // Changing the kind of a living item must apply the palette again: the chalice goes from 133,
    // for kind 46, to 135.
    chalice->SetItemType(48);
    EXPECT_EQ(chalice->m_pAnim->m_sprite.m_palette, Palette(135)) << "a new kind takes its row's palette";

    EXPECT_EQ(Make(29, Points()[0])->m_pAnim->m_sprite.m_palette, Palette(152)) << "song 6 is collected";
    EXPECT_NE(Make(29, Points()[1])->m_pAnim->m_sprite.m_palette, Palette(152)) << "song 7 is not";
}

// Keys of a coin or a scroll that lies behind or in front of the playfield, against player 0's sprite depth.
TEST_F(ItemPickupTest, PlayfieldKeysSetTheDepthAndWhetherTheHeroMayTouch) {
    Save().uPlayerType = 1;
    Build({Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 0, 0, {{"BEHIND_PF", ""}}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 10, 0, {{"COLLECT_BEHIND", ""}}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 20, 0, {{"COLLECTINPF", ""}}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_SONG_SCROLL, 30, 0, {{"SONG", "6"}, {"COLLECTINPF", ""}}, tqEnv::kSpawnMode_Removed)});
    const std::vector<qzSpawnPoint*> points = Points();
    player_test::TestPlayer* hero = Hero();
    // The depth rules look at player 0, so the test is meaningful only if this hero holds that
    // place.
    ASSERT_EQ(PlayerUtil::GetPlayer(0), hero);
    // An item can be touched when the player category is in its physics mask; the depth alone
    // would not stop a contact.
    auto mayTouch = [](ItemPickup* item) { return (item->m_pPhysics->GetMaskBits() & Pickup::kPlayerCategory) != 0; };
    auto depth = [](ItemPickup* item) { return item->m_pAnim->m_localOffset.z; };

    // Depth 0.5 is neither the playfield's 0 nor the 9 behind it, so both kinds of restricted item
    // must refuse the hero. The coin with COLLECTINPF copies the 0.5.
    hero->GetAnim()->m_localOffset.z = 0.5f;
    EXPECT_FLOAT_EQ(depth(Make(58, points[0])), 11.0f);
    ItemPickup* behind = Make(58, points[1]);
    EXPECT_FLOAT_EQ(depth(behind), 9.0f);
    EXPECT_FALSE(mayTouch(behind)) << "the hero is not behind the playfield";
    EXPECT_FLOAT_EQ(depth(Make(58, points[2])), 0.5f) << "in front: the hero's depth";
    EXPECT_FALSE(mayTouch(Make(29, points[3]))) << "the hero is not at depth 0";

    hero->GetAnim()->m_localOffset.z = 9.0f;
    // The hero's depth is changed before a new item is made, because the touch mask is already
    // settled when Make returns.
    EXPECT_TRUE(mayTouch(Make(58, points[1]))) << "the hero walks behind the playfield";
    hero->GetAnim()->m_localOffset.z = 0.0f;
    EXPECT_TRUE(mayTouch(Make(29, points[3])));
}

// A coin a fishing point hands out is collected by its stage bit (the plains are stage 0); any other coin by
// its point's collected mark.
TEST_F(ItemPickupTest, AFishingPointsCoinIsCollectedByItsStageBit) {
    // Stage -1 and item 32 lie outside the table: a stage word has 32 bits, for items 0 to 31.
    // Both must report false instead of reading or shifting out of range.
    EXPECT_FALSE(IsStageCollectableSet(-1, 0, Save()));
    EXPECT_FALSE(IsStageCollectableSet(0, 32, Save()));
    Save().uPlayerType = 1;
    Build({Node(OBJECTTYPE_FISHING_POINT, 0, 0, {}, tqEnv::kSpawnMode_Removed),
           Node(OBJECTTYPE_PLAGUE_COIN_PICKUP, 20, 0, {}, tqEnv::kSpawnMode_Removed)});
    qzSpawnPoint* fishing = Points()[0];
    qzSpawnPoint* plain = Points()[1];
    // The item index is 3 in each row, so bit 3 is the one that matters. A fishing coin follows
    // that bit and ignores the mark, and bit 2 belongs to another coin; a plain coin follows the
    // mark and ignores the word.
    const struct { qzSpawnPoint* point; uint32_t stageWord; float mark; bool collected; } cases[] = {
        {fishing, 1u << 3, 0.0f, true}, {fishing, 0u, 1.0f, false}, {fishing, 1u << 2, 0.0f, false},
        {plain, 1u << 3, 0.0f, false},  {plain, 0u, 1.0f, true},
    };
    for (const auto& c : cases) {
        // Overwrites the values the spawn pass gave the point: the first is the item index, the
        // second the collected mark.
        c.point->m_objectValues[0] = 3.0f;
        c.point->m_objectValues[1] = c.mark;
        Save().rStageCollectables[0] = c.stageWord;
        ItemPickup* coin = Make(58, c.point);
        EXPECT_EQ(coin->m_pAnim->IsSequence("idleCollected"), c.collected)
            << (c.point == fishing ? "fishing" : "plain") << " word " << c.stageWord << " mark " << c.mark;
        coin->Kill();
        Step();
    }
}

TEST_F(ItemPickupTest, AReaperRelicFloatsInItsAuraAtItsUpgradeLevel) {
    Save().uPlayerType = 2;
    Build();
    const int32_t slot = GetRelicSlot(147);
    // The frame is not simply the level: level 1 shows frame 1, but level 2 shows frame 0 again.
    const struct { uint32_t level; uint32_t frame; } cases[] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto& c : cases) {
        Save().rSubWeaponUpgradeLevel[slot] = c.level;
        ItemPickup* relic = Make(147);
        EXPECT_EQ(relic->m_pAnim->GetFrameIndex(), c.frame) << "level " << c.level;
        ASSERT_NE(relic->m_pSecondAnim, nullptr);
        EXPECT_TRUE(relic->m_pSecondAnim->IsAnb("HUD/vorozerRelicIcons.anb"));
        EXPECT_TRUE(relic->m_pSecondAnim->IsSequence("aura"));
        // The aura's position is compared after a step, once it has followed the relic. It sits at
        // the same x and y and 0.76 further along z.
        Step();
        const qzVec3 behind = relic->m_pSecondAnim->m_position - relic->m_pAnim->m_position;
        EXPECT_NEAR(behind.z, 0.76f, 1e-5f);
        EXPECT_NEAR(behind.x, 0.0f, 1e-5f);
        EXPECT_NEAR(behind.y, 0.0f, 1e-5f);
        relic->Kill();
    }
    EXPECT_EQ(Make(1)->m_pSecondAnim, nullptr) << "only relics float in an aura";
}

TEST_F(ItemPickupTest, ASongScrollOrABloodSkullMakesTheCollectorsCompanionCheer) {
    fixture::AnbRecipe fairy;
    fairy.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    fairy.sequences = {{"idle", {{0, 0.1f, {}}}, {}}, {"excited", {{0, 0.1f, {}}}, {}}};
    // The companion's sprite bank must exist before CreateCompanion is called. One tiny frame for
    // each of the two sequences is enough here.
    WriteBank("NPCs/tolvinFairy.anb", fairy);
    Build({Node(OBJECTTYPE_VOROZER_SKULL_PICKUP, 0, 0, {}, tqEnv::kSpawnMode_Removed)});
    SessionManager::Get()->m_sessionValues[FriendlyCompanion::kSwitchValue] = 1;
    player_test::TestPlayer* hero = Hero();
    hero->CreateCompanion(hero->GetPosition(), false);
    FriendlyCompanion* companion = hero->GetCompanion();
    ASSERT_NE(companion, nullptr);
    Make(1)->OnCollected(hero);
    EXPECT_EQ(companion->m_cheerTimer, 0.0f) << "an apple is nothing to cheer about";
    Make(29)->OnCollected(hero);
    EXPECT_FLOAT_EQ(companion->m_cheerTimer, 1.6f);
    // Reset so that the 1.6 read after the skull can't be left over from the scroll.
    companion->m_cheerTimer = 0.0f;
    Save().uPlayerType = 2;
    Make(134, Points()[0])->OnCollected(hero);
    EXPECT_FLOAT_EQ(companion->m_cheerTimer, 1.6f);
}

TEST_F(ItemPickupTest, MagicAndDarknessUpgradesRefreshTheHerosMaximum) {
    Build();
    // The alchemist: 50, then 25 more per upgrade, counting two at most.
    Save().uPlayerType = 1;
    // The maximum is worked out by the hero's own class, so real heroes are built here instead of
    // the TestPlayer used elsewhere.
    auto alchemist = std::make_unique<PlagueOstrel>(m_env.get(), nullptr, qzVec3(), qzVec3(1, 1, 1), 0);
    for (int expected : {75, 100, 100}) {
        Make(63)->OnCollected(alchemist.get());
        EXPECT_EQ(alchemist->m_maxMagic, expected) << "upgrades " << Save().uPlayerMagicUpgrade;
    }
    EXPECT_EQ(alchemist->m_magic, 50u) << "the meter is not refilled";
    // The reaper: 40, then 20 more per upgrade up to three, and a full meter.
    Save().uPlayerType = 2;
    // Both heroes count in the same save field, so the alchemist's upgrades are cleared before the
    // reaper is built.
    Save().uPlayerMagicUpgrade = 0;
    auto reaper = std::make_unique<VorozerOstrel>(m_env.get(), nullptr, qzVec3(), qzVec3(1, 1, 1), 0);
    for (int expected : {60, 80, 100, 100}) {
        // Emptying the meter shows that the upgrade fills it, even in the fourth round, where the
        // maximum stays at 100.
        reaper->m_magic = 0;
        Make(139)->OnCollected(reaper.get());
        EXPECT_EQ(reaper->m_maxMagic, expected);
        EXPECT_EQ(reaper->m_magic, expected) << "filled";
    }
    // In the alternate form with upgrade bit 4 the maximum is left as it is; the full meter comes as health.
    reaper->m_combinedMeter = 1;
    reaper->m_upgrades |= 0x10;
    // 55 is not a value that 40 plus steps of 20 can give, so a recalculated maximum would be
    // noticed.
    reaper->m_maxMagic = 55;
    reaper->m_magic = 0;
    reaper->m_combat.m_maxHealth = 169.0f;
    reaper->m_combat.m_health = 1.0f;
    Make(139)->OnCollected(reaper.get());
    EXPECT_EQ(reaper->m_maxMagic, 55);
    EXPECT_EQ(reaper->m_magic, 0);
    EXPECT_FLOAT_EQ(reaper->m_combat.m_health, 169.0f);
    // While he regenerates he may not take health that way: the meter is added as darkness, 1.5 x 55 in health.
    reaper->m_attireFlags |= VorozerOstrel::kAttireRegenerates;
    reaper->m_combat.m_health = 1.0f;
    Make(139)->OnCollected(reaper.get());
    // 1.5 x 55 is 82.5, but the fraction is dropped: health goes from 1 to 83, not to 83.5.
    EXPECT_FLOAT_EQ(reaper->m_combat.m_health, 83.0f);
}

// A hero that may not take a health upgrade (the reaper while he regenerates) is only healed in full by a will
// upgrade; the save counts it either way.
TEST_F(ItemPickupTest, AWillUpgradeRaisesOnlyAHeroThatMayTakeIt) {
    Build();
    Save().uPlayerType = 2;
    for (const bool regenerates : {false, true}) {
        Save().uPlayerHealthUpgrade = 0;
        // A new reaper in each round keeps the maximum raised in the first from leaking into the
        // second.
        auto reaper = std::make_unique<VorozerOstrel>(m_env.get(), nullptr, qzVec3(), qzVec3(1, 1, 1), 0);
        if (regenerates) reaper->m_attireFlags |= VorozerOstrel::kAttireRegenerates;
        const float before = reaper->m_combat.m_maxHealth;
        reaper->m_combat.m_health = 1.0f;
        Make(138)->OnCollected(reaper.get());
        EXPECT_EQ(Save().uPlayerHealthUpgrade, 1u) << "regenerates " << regenerates;
        if (regenerates) EXPECT_FLOAT_EQ(reaper->m_combat.m_maxHealth, before);
        else EXPECT_GT(reaper->m_combat.m_maxHealth, before);
        EXPECT_FLOAT_EQ(reaper->m_combat.m_health, reaper->m_combat.m_maxHealth) << "regenerates " << regenerates;
    }
}

// Leaving the seventh armour in the tower hub reloads the stage through an out and an in transition; so does
// putting it on once it was collected before.
TEST_F(ItemPickupTest, ArmourChangesInTheHubReloadTheStage) {
    Build();
    player_test::TestPlayer* hero = Hero();
    qzWorldManager::s_currentState = GAMESTATE_TOWER_HUB;
    // Row by row: taking off armour 7 reloads, and changing between ordinary armours doesn't.
    // Putting on armour 7 reloads if bit 0x40 was already set, but not when it is collected for
    // the first time. Kind 165 leaves the armour alone, so nothing reloads.
    const struct { uint32_t armour; uint32_t collected; int32_t kind; bool reload; } cases[] = {
        {7, 0x40, 158, true}, {1, 0x40, 159, false}, {1, 0x40, 164, true}, {1, 0x00, 164, false},
        {7, 0x40, 165, false},
    };
    for (const auto& c : cases) {
        Save().uPlayerArmor = c.armour;
        Save().uArmorCollected = c.collected;
        Make(c.kind)->OnCollected(hero);
        EXPECT_EQ(qzWorldManager::IsStatePending(), c.reload) << "armour " << c.armour << " kind " << c.kind;
        if (c.reload) {
            EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_TOWER_HUB);
            ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
            EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetType(), 5);
        }
        // A request left pending would make the next round's IsStatePending true whatever its item
        // did.
        DropStateRequest();
    }
    EXPECT_EQ(Save().uPlayerArmor, 7u) << "kind 165 changes no armour";
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
}

}  // namespace item_pickup_test
