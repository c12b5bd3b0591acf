// The shop keepers: the line each says next and whether its shop opens, from the save as the town is entered
// and as it changes while the town is open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fixture/qzTrapBanks.h"
#include "heroes/PlagueBombManager.h"
#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "objects/Platter.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorMagicShop.h"
#include "towns/NPCBehaviorRelicShop.h"
#include "towns/NPCBehaviorShopCook.h"
#include "towns/NPCTalkComponent.h"
#include "support/qzDialogueFixture.h"
#include "qzAnimComponent.h"

namespace shop_keeper_test {

constexpr const char* kBank = "npcs/villager.anb";
constexpr const char* kCookBank = "npcs/cook.anb";

class NPCShopKeeperTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "talk"}, 0xFF808080u));
        // The cook's and Missy's sequences: short cooking, and a serve whose frames carry the serving mark.
        fixture::AnbRecipe cook = fixture::StillsBank({"idle", "talk", "celebrate", "cookingChopping", "cookingSautee",
                                                       "cookingStirring", "cookingTipToes", "excited"},
            0xFF4080C0u, 1);
        cook.sequences.push_back(fixture::StillAnbSequence("serve", 3, {fixture::AnbProperty("serve", fixture::kAnbProperty_Bool, {1.0f})}));
        WriteBank(kCookBank, cook);
        WriteBank(fixture::kPlatterBank, fixture::PlatterRecipe());
        BuildStage(fixture::LevelDesc());
    }
    void TearDown() override {
        // The session's reset keeps the name codes.
        for (uint32_t code : {NPCBehaviorMagicShop::kHiddenCode, NPCBehaviorRelicShop::kHiddenCode}) {
            SessionManager::Get()->SetNameCode(code, false);
        }
        HeroStageFixture::TearDown();
    }
    NPC* Keeper(const char* behavior, const char* bank = kBank) {
        qzSpawnPoint* point = MakeKeyedPoint({{NPC::kAnimProperty, bank}, {"behavior", behavior}});
        auto* npc = new NPC(m_env.get(), point, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    static std::string Line(const NPC* npc) {
        const char* key = npc->m_talk.GetOverrideKey();
        return key ? key : "";
    }
    SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
};

// The line and the shop as the keeper is built; "" keeps the character's own dialogue.
TEST_F(NPCShopKeeperTest, EachKeeperPicksItsLineAndShutsItsShopFromTheSave) {
    const uint32_t curios = 0x1FFE000u;  // relics 13..24
    const uint32_t unlocked = 0x101A000u;  // the curios no progress locks: 13, 15, 16 and 24
    struct Case {
        const char* name;
        const char* behavior;
        uint32_t playerType, owned, progress, magic, upgrades;
        const char* line;
        bool shopOpens;
    };
    const Case cases[] = {
        {"magic seller, no relic", "magicShop", 0, 0, 0, 0, 0, "NPC_magicGuy_01", false},
        {"magic seller, a relic", "magicShop", 0, 0x2, 0, 0, 0, "", true},
        {"magic seller, all upgrades", "magicShop", 0, 0x2, 0, 7, 0, "NPC_magicGuy_complete_01", false},
        {"curio seller, all twelve", "relicShop", 2, curios, 0, 0, 0, "curioShop_complete_01", false},
        {"curio seller, the rest locked", "relicShop", 2, unlocked, 0, 0, 0, "curioShop_out_01", false},
        {"curio seller, stock left", "relicShop", 2, unlocked, 0x1FFu, 0, 0, "", true},
        {"relic seller, all ten", "relicShop", 0, 0x7FFu, 0, 0, 0, "NPC_relicGuy_complete_01", false},
        {"maid, Plains only", "darkBarkeep", 0, 0, 0x1u, 0, 0, "DarkJuiceMaid_01", true},
        {"maid, three later stages", "darkBarkeep", 0, 0, 0xEu, 0, 0, "DarkJuiceMaid_02", true},
        {"maid, all eight later stages", "darkBarkeep", 0, 0, 0x1FFu, 0, 0, "DarkJuiceMaid_04", true},
        {"smith, two upgrades", "weaponSmith", 0, 0, 0, 0, 3, "", true},
        {"smith, all three", "weaponSmith", 0, 0, 0, 0, 7, "NPC_tolvinSmith_complete_01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot() = SaveSlotRecord();
        Slot().uPlayerType = c.playerType;
        Slot().uSubWeaponCollected = c.owned;
        Slot().uProgressFlags = c.progress;
        Slot().uPlayerMagicUpgrade = c.magic;
        Slot().uPlayerUpgrades = c.upgrades;
        NPC* npc = Keeper(c.behavior);
        EXPECT_EQ(Line(npc), c.line);
        EXPECT_EQ(npc->m_talk.m_shopOnTalk != 0, c.shopOpens);
        npc->Kill();
    }
}

TEST_F(NPCShopKeeperTest, TheMagicSellerOpensOnTheFrameAfterAnyRelicAndTheTicketSellerSellsOut) {
    NPC* magic = Keeper("magicShop");
    NPC* tickets = Keeper("shopMealTicket");
    Step();
    EXPECT_EQ(magic->m_talk.m_shopOnTalk, 0);
    Slot().uSubWeaponCollected = 1u << 5;
    Slot().uMealTicketCollected = 0x18u;
    Step();
    EXPECT_EQ(magic->m_talk.m_shopOnTalk, 1);
    EXPECT_EQ(magic->m_talk.GetOverrideKey(), nullptr) << "its own dialogue again";
    EXPECT_EQ(Line(tickets), "") << "two of its three tickets";
    Slot().uMealTicketCollected = 0x38u;
    Step();
    EXPECT_EQ(Line(tickets), "NPC_caprimage_soldout");
}

// The arcanist introduces itself once per save; the talk that introduces it leads to the banter.
TEST_F(NPCShopKeeperTest, TheArcanistIntroducesItselfAtTheFirstMeetingOnly) {
    NPC* first = Keeper("arcanistShop");
    EXPECT_EQ(Line(first), "banterArcanistIntro_01");
    EXPECT_NE(Slot().uDialogueFlags & (1u << 21), 0u);
    Step();
    EXPECT_EQ(Line(first), "banterArcanistIntro_01") << "not before the talk";
    first->m_talk.m_talking = true;
    Step();
    EXPECT_EQ(Line(first), "banterArcanist_01");
    EXPECT_EQ(Line(Keeper("arcanistShop")), "") << "met before";
}

// A challenge that has no place for a keeper removes it as the town is built.
TEST_F(NPCShopKeeperTest, AChallengeModifierRemovesTheSellers) {
    SessionManager::Get()->SetNameCode(NPCBehaviorMagicShop::kHiddenCode, true);
    SessionManager::Get()->SetNameCode(NPCBehaviorRelicShop::kHiddenCode, true);
    EXPECT_TRUE(Keeper("magicShop")->qzEntity::IsDead());
    EXPECT_TRUE(Keeper("relicShop")->qzEntity::IsDead());
    EXPECT_FALSE(Keeper("darkBarkeep")->qzEntity::IsDead());
}

// The lines of the cook, Missy and the fishing minion from the save as each is built.
TEST_F(NPCShopKeeperTest, TheCookMissyAndTheFishingMinionChooseTheirLinesFromTheSave) {
    struct Case {
        const char* name;
        const char* behavior;
        void (*save)(SaveSlotRecord&);
        const char* line;
    };
    const Case cases[] = {
        {"cook, no ticket", "shopCook", [](SaveSlotRecord&) {}, "NPC_healthGuy_01"},
        {"cook, one new ticket", "shopCook", [](SaveSlotRecord& s) { s.uMealTicketCollected = 0x5u; s.uMealTicketTurnedIn = 0x1u; },
         "NPC_healthGuy_ticket_01"},
        {"cook, two new tickets", "shopCook", [](SaveSlotRecord& s) { s.uMealTicketCollected = 0x3u; },
         "NPC_healthGuy_ticketMulti_01"},
        {"cook, tickets past the sixth do not count", "shopCook",
         [](SaveSlotRecord& s) { s.uMealTicketCollected = 0x1C1u; }, "NPC_healthGuy_ticket_01"},
        {"cook, all six turned in", "shopCook", [](SaveSlotRecord& s) { s.uMealTicketCollected = s.uMealTicketTurnedIn = 0x3Fu; },
         "NPC_healthGuy_out_01"},
        {"cook, a meal on the counter", "shopCook", [](SaveSlotRecord& s) { s.uDialogueFlags = NPCBehaviorShopCook::kMealOnCounterBit; },
         "NPC_healthGuy_ticket_no"},
        {"Missy, first meeting", "missyShop", [](SaveSlotRecord&) {}, "banterMissyIntro_01"},
        {"Missy, met before", "missyShop", [](SaveSlotRecord& s) { s.uDialogueFlags = 1u << 20; }, "banterMissyShop_01"},
        {"fishing minion, part not owned", "fishBombShop", [](SaveSlotRecord&) {}, ""},
        {"fishing minion, part owned", "fishBombShop", [](SaveSlotRecord& s) { PlagueBombManager::GrantPart(92, s); },
         "fishingMinion_grandmaSwamp_01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot() = SaveSlotRecord();
        c.save(Slot());
        NPC* npc = Keeper(c.behavior, kCookBank);
        EXPECT_EQ(Line(npc), c.line);
        npc->Kill();
        Step();
    }
    // Bought while he stands there: sold out on the next frame.
    Slot() = SaveSlotRecord();
    NPC* minion = Keeper("fishBombShop");
    Step();
    PlagueBombManager::GrantPart(92, Slot());
    Step();
    EXPECT_EQ(Line(minion), "fishingMinion_soldout_01");
}

// Missy looks excited while a cleared stage still hides its ticket, on a first play-through only; the end of her
// first talk marks her met, and a purchase nothing more without a shop.
TEST_F(NPCShopKeeperTest, MissyIsExcitedAboutAClearedStagesMissingTicketAndIsMetAfterHerFirstTalk) {
    struct Case {
        const char* name;
        uint32_t tickets, progress, completions;
        const char* pose;
    };
    const Case cases[] = {
        {"Zavodudov cleared, its ticket missing", 0x1u, 0x3u, 0, "excited"},
        {"both tickets found", 0x3u, 0x3u, 0, "idle"},
        {"a stage's ticket missing but the stage not cleared", 0x1u, 0x1u, 0, "idle"},
        {"after a completed game", 0x1u, 0x3u, 1, "idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot() = SaveSlotRecord();
        Slot().uMealTicketCollected = c.tickets;
        Slot().uProgressFlags = c.progress;
        Slot().uGameCompleteCount = c.completions;
        NPC* missy = Keeper("missyShop", kCookBank);
        ASSERT_NE(missy->m_sprite, nullptr);
        EXPECT_TRUE(missy->m_sprite->IsSequence(c.pose));
        missy->Kill();
        Step();
    }
    Slot() = SaveSlotRecord();
    NPC* missy = Keeper("missyShop");
    missy->m_talk.m_talking = true;
    Step();
    EXPECT_EQ(Slot().uDialogueFlags, 0u) << "not during the talk";
    missy->m_talk.m_talking = false;
    Step();
    EXPECT_EQ(Slot().uDialogueFlags, 1u << 20);
    EXPECT_EQ(Line(missy), "banterMissyShop_01");
}

class NPCShopCookTest : public NPCShopKeeperTest {
protected:
    void SetUp() override {
        NPCShopKeeperTest::SetUp();
        LoadTestDialogue(*m_folder, {TestDialogueRow("DEF_cook_yes", "Yes")});
        ItemPickup::s_stageHealthUpgrade = false;
    }
    void TearDown() override {
        DialogueManager::Get().Close();
        ItemPickup::s_stageHealthUpgrade = false;
        NPCShopKeeperTest::TearDown();
    }
    // The hero's answer: a talk whose last page raises "Yes", read to its end.
    void AnswerYes() {
        DialogueManager& dialogue = DialogueManager::Get();
        ASSERT_TRUE(dialogue.Start("cook_yes", true));
        dialogue.Update(kStep);
        ASSERT_TRUE(dialogue.HasTrigger("Yes"));
        dialogue.SkipToEnd();
    }
    std::vector<Platter*> Platters() const { return Objects<Platter>(OBJECTTYPE_PLATTER); }
    // Steps until a platter stands by the counter (or the frames run out).
    bool StepUntilServed(int frames) {
        for (int i = 0; i < frames && Platters().empty(); ++i) Step();
        return !Platters().empty();
    }
    void EatMeals() {
        for (Platter* platter : Platters()) platter->Kill();
        Step(2);
    }
};

// Two new tickets: "Yes" turns both in and orders two meals; the first is served, the second as soon as the first
// is gone, and then the cook has nothing more.
TEST_F(NPCShopCookTest, YesTurnsInEveryNewTicketAndServesTheMealsOneAtATime) {
    Slot().uMealTicketCollected = 0x3u;
    Slot().uMealTicketTurnedIn = 0x0u;
    NPC* cook = Keeper("shopCook", kCookBank);
    EXPECT_EQ(Line(cook), "NPC_healthGuy_ticketMulti_01");
    Step();
    EXPECT_EQ(Slot().uMealsToServe, 0u) << "nothing before the answer";
    AnswerYes();
    Step();
    EXPECT_EQ(Slot().uMealTicketTurnedIn, 0x3u);
    EXPECT_EQ(Slot().uMealsToServe, 2u);
    EXPECT_EQ(cook->m_talk.m_hold, 1) << "the talk waits for the meal";
    EXPECT_FALSE(DialogueManager::Get().HasTrigger("Yes")) << "the answer is taken once";

    ASSERT_TRUE(StepUntilServed(600));
    EXPECT_EQ(Platters().size(), 1u);
    EXPECT_EQ(Slot().uMealsToServe, 1u);
    EXPECT_NE(Slot().uDialogueFlags & NPCBehaviorShopCook::kMealOnCounterBit, 0u);
    const float servedAt = Platters()[0]->GetPosition().x;
    EXPECT_NEAR(servedAt, -3.2f, 0.5f);
    Step(120);
    ASSERT_EQ(Platters().size(), 1u) << "the second waits for the first";
    EXPECT_LT(Platters()[0]->GetPosition().x, servedAt - 1.0f) << "a served meal slides towards the counter";
    EXPECT_EQ(cook->m_talk.m_hold, 0);
    EXPECT_EQ(Line(cook), "NPC_healthGuy_ticket_no");

    EatMeals();
    ASSERT_TRUE(StepUntilServed(120)) << "the second is served at once";
    EXPECT_EQ(Slot().uMealsToServe, 0u);
    Step(60);
    EatMeals();
    Step(2);
    EXPECT_TRUE(Platters().empty());
    EXPECT_EQ(Slot().uDialogueFlags & NPCBehaviorShopCook::kMealOnCounterBit, 0u);
    EXPECT_EQ(Line(cook), "NPC_healthGuy_01") << "both tickets turned in";
}

// Leaving the town: a meal on the counter stays there (and stands still on the next visit), one still ordered
// moves onto the counter, an eaten one is gone.
TEST_F(NPCShopCookTest, LeavingTheTownKeepsTheNextMealOnTheCounter) {
    struct Case {
        const char* name;
        uint32_t flags, ordered;
        bool eaten;
        uint32_t flagsAfter, orderedAfter;
    };
    const uint32_t counter = NPCBehaviorShopCook::kMealOnCounterBit;
    const Case cases[] = {
        {"a meal on the counter", counter, 0, false, counter, 0},
        {"meals ordered, none out", 0, 2, false, counter, 1},
        {"a meal out and one ordered", counter, 1, false, counter, 1},
        {"the meal on the counter eaten", counter, 0, true, 0, 0},
        {"eaten with one more ordered", counter, 1, true, counter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot() = SaveSlotRecord();
        Slot().uDialogueFlags = c.flags;
        Slot().uMealsToServe = c.ordered;
        NPC* cook = Keeper("shopCook", kCookBank);
        ItemPickup::s_stageHealthUpgrade = c.eaten;
        cook->Kill();
        for (Platter* platter : Platters()) platter->Kill();
        Step(2);
        EXPECT_EQ(Slot().uDialogueFlags, c.flagsAfter);
        EXPECT_EQ(Slot().uMealsToServe, c.orderedAfter);
    }
    // Coming back: the meal stands on the counter, left of the cook, without sliding.
    NPC* cook = Keeper("shopCook", kCookBank);
    ASSERT_EQ(Platters().size(), 1u);
    Step(30);
    ASSERT_EQ(Platters().size(), 1u);
    EXPECT_FLOAT_EQ(Platters()[0]->GetPosition().x, -5.6f);
    EXPECT_EQ(Line(cook), "NPC_healthGuy_ticket_no");
}

}  // namespace shop_keeper_test
