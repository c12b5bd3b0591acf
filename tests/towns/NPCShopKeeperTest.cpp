// The shop keepers: the line each says next and whether its shop opens, from the save as the town is entered
// and as it changes while the town is open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorMagicShop.h"
#include "towns/NPCBehaviorRelicShop.h"
#include "towns/NPCTalkComponent.h"

namespace shop_keeper_test {

constexpr const char* kBank = "npcs/villager.anb";

class NPCShopKeeperTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "talk"}, 0xFF808080u));
        BuildStage(fixture::LevelDesc());
    }
    void TearDown() override {
        // The session's reset keeps the name codes.
        for (uint32_t code : {NPCBehaviorMagicShop::kHiddenCode, NPCBehaviorRelicShop::kHiddenCode}) {
            SessionManager::Get()->SetNameCode(code, false);
        }
        HeroStageFixture::TearDown();
    }
    NPC* Keeper(const char* behavior) {
        qzSpawnPoint* point = MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", behavior}});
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

}  // namespace shop_keeper_test
