/*
 * Tests what a chest does when it is opened, struck, paid out, sold from, rebuilt or killed. Level
 * keys pick the behaviour: MONEYDROP gives a fountain of gems, LOOTDROP with a dialog a sale
 * through a merchant, FAKE a trap. Tests act through OnPlayerOpen, GiveLoot, Hit or RequestState,
 * then step frames so the chest's state machine can move on. The spawn point outlives the chest
 * and keeps its memory: the first value marks it opened, and m_gameFlag is 1 while the reward is
 * due and 0 once it is taken.
 */
#include "objects/Chest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cards/ChallengeRunner.h"
#include "combat/Debris.h"
#include "fixture/qzChestBanks.h"
#include "fixture/qzRelicBanks.h"
#include "hud/ItemDefines.h"
#include "hud/ShopMenu.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "towns/ChesterNPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzSpawnPoint.h"

namespace chest_test {

// Length of one Step in seconds, used to turn counted frames into times.
constexpr float kChestFrame = 1.0f / 60.0f;
constexpr float kChestX = 80.0f;  // pixels: 8 units
constexpr float kChestY = 0.0f;

class ChestTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        for (const auto& [path, recipe] : fixture::ChestBanks()) WriteBank(path.c_str(), recipe);
        WriteBank(fixture::kFishingRodBank, fixture::FishingRodRecipe());  // the merchant's exclamation
    }
    // The codes live in the session singleton, which outlasts a test. Left set, the fixed price
    // would carry over into chests built by later tests.
    void TearDown() override {
        SessionManager::Get()->SetNameCode(Chest::kCodeFixedPrice, false);
        SessionManager::Get()->SetNameCode(Chest::kCodeStoredPrice, false);
        HeroStageFixture::TearDown();
    }
    Chest* Build(std::vector<fixture::LevelPropertyDesc> keys) {
        m_heroes.clear();  // the heroes belong to the stage being replaced
        fixture::LevelDesc level;
        level.spawnNodes = {Node(Chest::kObjectType, kChestX, kChestY, std::move(keys))};
        BuildStage(level);
        Step();
        return Only();
    }
    // Returns null unless the stage holds exactly one chest, so a test with a second chest must
    // keep its own pointer.
    Chest* Only() {
        const std::vector<Chest*> chests = Objects<Chest>(Chest::kObjectType);
        return chests.size() == 1 ? chests[0] : nullptr;
    }
    // Rebuilds the stage's chest from its spawn point, as a return to its room does.
    Chest* Rebuild(Chest* chest) {
        // The point and position are read before the kill, because the old chest must not be
        // touched after the step that removes it. Callers have to go on with the returned pointer.
        qzSpawnPoint* point = chest->m_spawnPoint;
        const qzVec3 at = chest->m_spawnPos;
        chest->Kill();
        Step();
        Chest* again = new Chest(m_env.get(), point, at, qzVec3(1.0f, 1.0f, 1.0f), false);
        qzEntity::AddChild(m_env->GetRootEntity(), again);
        Step();
        return again;
    }
    // Sends the hit straight to the combat component and returns its result bits. The sign of
    // directionX gives the side the blow travels to, which the flying lock follows.
    static uint32_t Hit(Chest* chest, int32_t attackKind, float directionX, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.flags = flags;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = attackKind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return chest->m_combat.ReceiveHit(0, hit);
    }
    std::vector<Debris*> Locks() const {
        std::vector<Debris*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            Debris* debris = dynamic_cast<Debris*>(child);
            // Lock debris is told from other debris by its type, 9 to 13; a money chest's is 10.
            if (debris && debris->m_type >= 9 && debris->m_type <= 13) out.push_back(debris);
        });
        return out;
    }
    std::vector<TreasurePickup*> Gems() const { return Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP); }
    static SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
};

// A money chest: the 200 gem in hand, then the rest fountained one gem at a time from alternating sides, the
// first after 5/12 s, every 0.1 s until 1.3 s have passed, every 0.05 s after; closed 0.8 s after the last gem.
TEST_F(ChestTest, MoneyDropHandsOverTwoHundredAndFountainsTheRest) {
    // Of 500, the gem in hand covers 200 and 300 are fountained. A drop of 150 is below the hand
    // gem's value, so nothing is taken off and the full 150 is fountained on top of the gem.
    const struct {
        const char* moneyDrop;
        uint32_t fountained;
    } rows[] = {{"500", 300}, {"150", 150}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.moneyDrop);
        Chest* chest = Build({{"MONEYDROP", row.moneyDrop}});
        ASSERT_NE(chest, nullptr);
        EXPECT_EQ(chest->m_style, Chest::kStyleMoney);
        player_test::TestPlayer* hero = AddHero(chest->GetPosition() + qzVec3(-1.0f, 0.0f, 0.0f));
        const uint32_t purse = hero->GetMoney();
        chest->OnPlayerOpen(hero);
        // Called by hand, since the test hero does not reach for the item himself. Without this
        // call the payout ends differently, as the re-arming test shows.
        chest->GiveLoot(hero);
        const std::vector<TreasurePickup*> handed = Gems();
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0]->m_kind, Chest::kHandGem);

        // A gem leaves the chest on the frame its value joins the paid amount; its side is its throw's.
        std::vector<TreasurePickup*> before = handed;
        std::vector<float> times;
        std::vector<float> sides;
        uint32_t fountained = 0;
        float closedAt = -1.0f;
        float t = 0.0f;
        // Ten seconds is the limit. If the chest has not emptied by then, closedAt stays at -1 and
        // the closing check below fails instead of the loop running on.
        for (int frame = 0; frame < 600 && closedAt < 0.0f; ++frame) {
            const uint32_t paid = chest->m_moneyPaid;
            Step();
            t += kChestFrame;
            const std::vector<TreasurePickup*> now = Gems();
            // A change in the paid amount marks the frame a gem left. The new gem is then found by
            // comparing pointers with the list from the frame before, and its horizontal launch
            // speed gives the side.
            if (chest->m_moneyPaid != paid) {
                times.push_back(t);
                fountained += chest->m_moneyPaid - paid;
                for (TreasurePickup* gem : now) {
                    if (std::find(before.begin(), before.end(), gem) == before.end()) sides.push_back(gem->m_launchVelocity.x);
                }
            }
            before = now;
            if (chest->GetState() == Chest::kStateEmptied) closedAt = t;
        }
        // This must hold before the loop below, which reads both lists with the same index.
        ASSERT_EQ(sides.size(), times.size()) << "one gem at a time";
        EXPECT_EQ(fountained, row.fountained);
        ASSERT_GE(times.size(), 2u);
        EXPECT_NEAR(times[0], 5.0f / 12.0f, 1.5f * kChestFrame);
        for (size_t i = 1; i < times.size(); ++i) {
            const float gap = times[i] - times[i - 1];
            // The state began one frame before the first counted step.
            const float previous = times[i - 1] - kChestFrame;
            // The tolerance of 1.5 frames is 0.025 s, half the difference between the two
            // intervals, so a gap of 0.05 s cannot pass for one of 0.1 s or the other way round.
            EXPECT_NEAR(gap, previous >= 1.3f ? 0.05f : 0.1f, 1.5f * kChestFrame) << "gem " << i;
            // The product of two speeds is negative just when their signs differ.
            EXPECT_LT(sides[i] * sides[i - 1], 0.0f) << "gem " << i << " leaves from the other side";
        }
        EXPECT_GT(sides[0], 0.0f) << "the first gem leaves on the chest's facing side";
        EXPECT_NEAR(closedAt - times.back(), 0.8f, 1.5f * kChestFrame);
        EXPECT_EQ(chest->m_spawnPoint->m_gameFlag, 0) << "the reward is taken";
        // Ninety frames give the hero 1.5 s to receive the gem in hand. The purse grows by that
        // gem alone; the fountained ones are not counted in it here.
        for (int frame = 0; frame < 90; ++frame) Step();
        EXPECT_EQ(hero->GetMoney(), purse + Chest::kHandGemValue) << "the gem in hand is the hero's";
    }
}

// A payout whose hero never took the item re-arms the reward and waits open.
TEST_F(ChestTest, PayoutWithoutTheHandOverRearmsTheReward) {
    Chest* chest = Build({{"MONEYDROP", "210"}});
    player_test::TestPlayer* hero = AddHero(chest->GetPosition() + qzVec3(-1.0f, 0.0f, 0.0f));
    chest->OnPlayerOpen(hero);
    // Three seconds cover the whole payout. GiveLoot was not called, so the chest ends opened
    // rather than emptied, with the flag back at 1 for another try.
    for (int frame = 0; frame < 180; ++frame) Step();
    EXPECT_EQ(chest->GetState(), Chest::kStateOpened);
    EXPECT_EQ(chest->m_spawnPoint->m_gameFlag, 1);
    EXPECT_FLOAT_EQ(chest->m_spawnPoint->m_objectValues[1], 1.0f);
}

// A chest's meal ticket counts as a level ticket even from a chest that has no level node (the camp fire's):
// the chest marks what it hands over.
TEST_F(ChestTest, WhatAChestHandsOverIsMarkedAsTheLevels) {
    // Supplies just the stage. The chest it holds is left unopened, so the single item found below
    // comes from the other one.
    Build({});
    Chest* chest = new Chest(m_env.get(), nullptr, qzVec3(8.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), true);
    qzEntity::AddChild(m_env->GetRootEntity(), chest);
    // Set directly, because a chest without a spawn point has no LOOTDROP key to read it from.
    chest->m_loot = 30;
    player_test::TestPlayer* hero = AddHero(chest->GetPosition() + qzVec3(-1.0f, 0.0f, 0.0f));
    chest->GiveLoot(hero);
    std::vector<ItemPickup*> items;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (ItemPickup* item = dynamic_cast<ItemPickup*>(child)) items.push_back(item);
    });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->m_itemType, 30);
    EXPECT_EQ(items[0]->m_fromLevel, 1);
}

TEST_F(ChestTest, HookLeavesItShutAStrikeOpensItAndTheLockFliesAlongTheHit) {
    Chest* chest = Build({{"MONEYDROP", "300"}});
    // The same flag that would open the chest is sent with kind 28. Bit 0 of the result must stay
    // clear, and the steps that follow show that no opening was merely delayed.
    EXPECT_EQ(Hit(chest, 28, 1.0f, 1u << 26) & 1u, 0u) << "the hook's kind wins over the opening flag";
    Step(3);
    EXPECT_EQ(chest->GetState(), Chest::kStateClosed);
    EXPECT_EQ(Plays(Chest::kSoundOpen), 0);

    // The blow travels left, so the lock must fly with a negative x speed. The opened mark is
    // already on the spawn point while the chest is still opening.
    Hit(chest, 1, -1.0f);
    Step();
    EXPECT_EQ(chest->GetState(), Chest::kStateOpening);
    EXPECT_EQ(Plays(Chest::kSoundOpen), 1);
    EXPECT_FLOAT_EQ(chest->m_spawnPoint->m_objectValues[0], 1.0f);
    const std::vector<Debris*> locks = Locks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]->m_type, 10) << "a money chest's lock";
    EXPECT_LT(locks[0]->m_velocity.x, 0.0f) << "towards the hit";
    Step(30);
    EXPECT_EQ(chest->GetState(), Chest::kStateOpened);
}

TEST_F(ChestTest, PurchaseBringsTheMerchantAndAfterTheSaleSpeaksOfIt) {
    // The key holds an item's name, so it is taken from the item table; the shop must turn it back
    // into row 34.
    const std::string relic = ItemDefines::Get(34).name;
    Chest* chest = Build({{"LOOTDROP", relic}, {"price", "4000"}, {"dialog", "NPC_relicChest_01"},
                          {"dialogBought", "NPC_relicChest_bought"}});
    ASSERT_EQ(chest->m_style, Chest::kStylePurchase);
    ASSERT_NE(chest->m_talk, nullptr);
    player_test::TestPlayer* hero = AddHero(chest->GetPosition() + qzVec3(-1.0f, 0.0f, 0.0f));
    // Skips the opening animation. The request takes effect in the next step, so OnPlayerOpen is
    // called after it, on a chest that is already open.
    chest->RequestState(Chest::kStateOpened);
    Step();
    chest->OnPlayerOpen(hero);
    // The hero's opening leads to the merchant after 1.4 s, which is 84 frames; two more allow for
    // the frames in which states change.
    Step(int(1.4f * 60.0f) + 2);
    ASSERT_EQ(chest->GetState(), Chest::kStateMerchant);
    ASSERT_NE(chest->GetMerchant(), nullptr);
    const qzVec3 at = chest->GetMerchant()->GetPosition() - chest->GetPosition();
    EXPECT_NEAR(at.x, -0.2f, 1e-4f);
    EXPECT_NEAR(at.y, 1.8f, 1e-4f);
    EXPECT_TRUE(chest->GetMerchant()->IsFacingLeft());
    // The shop is filled by the time the merchant appears, though talking to him is not checked as
    // enabled until the purchase state 1.2 s later.
    ShopMenu& shop = *chest->m_talk->m_shop;
    EXPECT_EQ(shop.m_outsideItem, 34);
    EXPECT_EQ(shop.m_outsidePrice, 4000);
    Step(int(1.2f * 60.0f) + 2);
    ASSERT_EQ(chest->GetState(), Chest::kStatePurchase);
    EXPECT_TRUE(chest->m_talk->m_enabled);

    // Stands in for a conversation in progress. The dialog key is compared before and after the
    // count changes, so the switch must come from the sale and not from talking.
    chest->m_talk->m_talking = true;
    Step(2);
    EXPECT_STREQ(chest->m_talk->GetOverrideKey(), "NPC_relicChest_01") << "nothing sold yet";
    shop.SetPurchaseCount(1);
    Step();
    EXPECT_STREQ(chest->m_talk->GetOverrideKey(), "NPC_relicChest_bought");
    const qzStateMachine& merchant = chest->GetMerchant()->m_stateMachine;
    // The merchant may have been asked for the state or may have entered it already, depending on
    // which of the two was updated last, so both are accepted.
    EXPECT_EQ(merchant.m_requestPending ? merchant.m_requestedState : merchant.GetState(), ChesterNPC::kState_Appear);
    EXPECT_EQ(chest->m_spawnPoint->m_gameFlag, 0);
}

// The merchant is an entity of its own that the view may cull while the chest stays: the chest lets go of him,
// and a sale after that speaks to no merchant that is gone.
TEST_F(ChestTest, AMerchantCulledFirstIsLetGoOf) {
    Chest* chest = Build({{"LOOTDROP", ItemDefines::Get(34).name}, {"dialog", "NPC_relicChest_01"}});
    // Goes straight to the purchase state, and the merchant must be there after one step even
    // though the merchant state was passed over.
    chest->RequestState(Chest::kStatePurchase);
    Step();
    ASSERT_NE(chest->GetMerchant(), nullptr);
    chest->GetMerchant()->Kill();
    Step(2);
    EXPECT_EQ(chest->GetMerchant(), nullptr);
    chest->m_talk->m_talking = true;
    // The sale comes after the merchant has gone. It must still mark the reward as taken, as that
    // belongs to the chest and not to him.
    chest->m_talk->m_shop->SetPurchaseCount(1);
    Step();
    EXPECT_EQ(chest->m_spawnPoint->m_gameFlag, 0);
}

// What a rebuilt chest shows: an owned relic leaves it emptied; one opened in this visit stays open.
TEST_F(ChestTest, RebuiltChestRemembersWhatWasTaken) {
    const std::string relic = ItemDefines::Get(35).name;
    const struct {
        const char* name;
        bool ownRelic;
        float valueA;
        int32_t state;
    } rows[] = {
        {"closed", false, 0.0f, Chest::kStateClosed},
        {"relic owned", true, 0.0f, Chest::kStateEmptied},
        {"opened this visit", false, 1.0f, Chest::kStateOpened},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The save is set before the stage is built, so both the first chest and the rebuilt one
        // see the same ownership.
        Save().uSubWeaponCollected = row.ownRelic ? 1u << 3 : 0u;  // relic row 35 is slot 3
        Chest* chest = Build({{"LOOTDROP", relic}});
        ASSERT_NE(chest, nullptr);
        // Written to the spawn point rather than the chest, because the rebuilt chest gets its
        // past from there.
        chest->m_spawnPoint->m_objectValues[0] = row.valueA;
        chest = Rebuild(chest);
        EXPECT_EQ(chest->GetState(), row.state);
    }
    // The last row already leaves no relic owned; this keeps the save that way if the rows change.
    Save().uSubWeaponCollected = 0;
}

TEST_F(ChestTest, FakeChestThrowsTheHeroAfterOnePointThreeSeconds) {
    Chest* chest = Build({{"FAKE", "TRUE"}});
    player_test::TestPlayer* hero = AddHero(chest->GetPosition() + qzVec3(-1.0f, 0.0f, 0.0f));
    chest->OnPlayerOpen(hero);
    Step();
    ASSERT_EQ(chest->GetState(), Chest::kStatePurchaseIntro);
    // The wait is 1.3 s, or 78 frames. One step has passed, so 76 more make 77 and the throw must
    // not have been asked for; three more make 80 and it must have been.
    Step(int(1.3f * 60.0f) - 2);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending && hero->m_stateMachine.m_requestedState == 39);
    Step(3);
    EXPECT_TRUE(hero->m_stateMachine.m_requestPending && hero->m_stateMachine.m_requestedState == 39);
    // The chest also lets go of the hero once he is thrown.
    EXPECT_EQ(chest->m_opener, nullptr);
}

// A sprung lure taken away (as the angler fish takes its own) while the hero rummages in it: the hero lets go of
// it rather than reading a chest that is gone.
TEST_F(ChestTest, AKilledChestIsNoLongerTheHerosTarget) {
    Chest* chest = Build({{"FAKE", "TRUE"}});
    player_test::TestPlayer* hero = AddHero(chest->GetPosition() + qzVec3(-1.0f, 0.0f, 0.0f));
    // Set by hand, as the test calls OnPlayerOpen directly and the hero has not chosen the chest
    // himself.
    hero->m_pInteractTarget = chest;
    chest->OnPlayerOpen(hero);
    Step();
    // Removes the chest through OnKill and the dead flag instead of Kill. After the next steps its
    // pointer must not be used, so the checks look at the hero and the object list.
    chest->OnKill();
    chest->m_flags |= kEntityFlag_Dead;
    Step(2);
    EXPECT_EQ(hero->m_pInteractTarget, nullptr);
    EXPECT_TRUE(Objects<Chest>(Chest::kObjectType).empty());
}

TEST_F(ChestTest, ChallengeModifierFixesThePriceAtOneHundred) {
    fixture::LevelDesc level;
    level.spawnNodes = {Node(Chest::kObjectType, kChestX, kChestY, {{"price", "4000"}, {"dialog", "NPC_relicChest_01"}})};
    BuildStage(level);
    // The runner is present in both halves of the test, so its presence alone must not change the
    // price.
    m_env->AddComponent(new ChallengeRunner(), true);
    Step();
    EXPECT_EQ(Only()->m_price, 4000) << "no modifier";
    SessionManager::Get()->SetNameCode(Chest::kCodeFixedPrice, true);
    // The price is settled when a chest is made, so the chest is rebuilt after the code is set.
    // Its 4000 must then give way to the fixed price.
    EXPECT_EQ(Rebuild(Only())->m_price, Chest::kFixedPrice);
}

}  // namespace chest_test
