// The relic upgrade shop: which of the reaper's relics it lists, its links, the refusal without funds and an
// upgrade that pays, raises the level, saves, presents the relic and closes.
#include "hud/RelicUpgradeShop.h"

#include <gtest/gtest.h>

#include <string>

#include "hud/HUD.h"
#include "hud/ShopMenu.h"
#include "hud/ShopMenuItem.h"
#include "hud/ShopRig.h"
#include "save/SaveData.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzTextComponent.h"

namespace relic_upgrade_shop_test {

class RelicUpgradeShopTest : public ShopRig {
protected:
    void SetUp() override {
        ShopRig::SetUp();
        Record().uPlayerType = 2;
    }
    // Opens the shop and lets its accept guard (0.1 s of browsing) pass.
    void OpenSettled(RelicUpgradeShop& shop) {
        Open(shop);
        for (int i = 0; i < 10; ++i) Frame(shop);
    }
};

TEST_F(RelicUpgradeShopTest, ListsOwnedRelicsNotUpgradedAndLinksThemInARing) {
    Record().uSubWeaponCollected = (1u << 13) | (1u << 15) | (1u << 16) | (1u << 24);
    Record().rSubWeaponUpgradeLevel[16] = 1;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    ASSERT_EQ(shop.GetRelicCount(), 2) << "slot 16 is upgraded, slot 24 is never offered";
    qzMenuAction* first = shop.GetMenu()->FindAction(shop.GetRelicItem(0)->m_key);
    EXPECT_EQ(first->m_spare, 146);
    EXPECT_EQ(first->GetLink(kMenuInput_Left), shop.GetRelicItem(1)->m_key);
    EXPECT_EQ(first->GetLink(kMenuInput_Right), shop.GetRelicItem(1)->m_key);
    EXPECT_EQ(first->GetLink(kMenuInput_Up), 0);
    EXPECT_EQ(shop.GetPriceButton()->GetItem(), 146);
    EXPECT_EQ(shop.GetPriceButton()->GetPrice(), 4000);
    EXPECT_EQ(Text(shop.GetText(2)), "relic_spq_sickle_desc_lvl2");
    Press(shop, kRight);
    EXPECT_EQ(shop.GetPriceButton()->GetItem(), 148);
    EXPECT_EQ(Text(shop.GetText(2)), "relic_spq_claw_desc_lvl2");
    EXPECT_EQ(m_world->m_pauseKind, ShopMenu::kModalKind);
}

TEST_F(RelicUpgradeShopTest, OneRelicHasNoSideLinks) {
    Record().uSubWeaponCollected = 1u << 20;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    ASSERT_EQ(shop.GetRelicCount(), 1);
    qzMenuAction* only = shop.GetMenu()->FindAction(shop.GetRelicItem(0)->m_key);
    EXPECT_EQ(only->GetLink(kMenuInput_Left), 0);
    EXPECT_EQ(only->GetLink(kMenuInput_Right), 0);
}

TEST_F(RelicUpgradeShopTest, NotEnoughMoneyIsRefusedAndChangesNothing) {
    Record().uSubWeaponCollected = 1u << 13;
    m_player->m_money = 3999;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    Buy(shop);
    EXPECT_EQ(shop.GetState(), RelicUpgradeShop::kState_Message);
    EXPECT_EQ(Text(shop.GetText(4)), "shop_nofunds");
    EXPECT_EQ(m_player->m_money, 3999u);
    EXPECT_EQ(Record().rSubWeaponUpgradeLevel[13], 0u);
}

TEST_F(RelicUpgradeShopTest, AnUpgradePaysRaisesTheLevelSavesAndIsGoneAtTheNextOpening) {
    Record().uSubWeaponCollected = (1u << 13) | (1u << 14);
    m_player->m_money = 5000;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    Buy(shop);
    EXPECT_EQ(shop.GetState(), RelicUpgradeShop::kState_Closing);
    EXPECT_EQ(m_player->m_money, 1000u);
    EXPECT_EQ(Record().rSubWeaponUpgradeLevel[13], 1u);
    EXPECT_EQ(Record().uMoneySpent, 4000u);
    EXPECT_EQ(Record().rStats[3], 4000u);
    ASSERT_TRUE(RunUntil(shop, RelicUpgradeShop::kState_Idle));
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    OpenSettled(shop);
    ASSERT_EQ(shop.GetRelicCount(), 1);
    EXPECT_EQ(shop.GetMenu()->FindAction(shop.GetRelicItem(0)->m_key)->m_spare, 147);
}

}  // namespace relic_upgrade_shop_test
