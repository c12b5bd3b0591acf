// The relic upgrade shop: which of the reaper's relics it lists, its links, the refusal without funds and an
// upgrade that pays, raises the level, saves, presents the relic and closes.
#include "hud/RelicUpgradeShop.h"

#include <gtest/gtest.h>

#include <string>

#include "hud/HUD.h"
#include "hud/ShopMenu.h"
#include "hud/ShopMenuItem.h"
#include "hud/ShopRig.h"
#include "hud/TiledRectAnim.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzTextComponent.h"

namespace relic_upgrade_shop_test {

// The rig supplies the world, the player and the working record; this fixture adds player type 2
// before each test. Tests fill the record first and open the shop afterwards, because the list is
// built from the record at opening.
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
    // Bit n stands for relic slot n, and its item number is 133 + n: slot 13 is item 146 and slot
    // 15 is item 148. Four slots are owned, but 16 and 24 drop out, which leaves two.
    Record().uSubWeaponCollected = (1u << 13) | (1u << 15) | (1u << 16) | (1u << 24);
    Record().rSubWeaponUpgradeLevel[16] = 1;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    ASSERT_EQ(shop.GetRelicCount(), 2) << "slot 16 is upgraded, slot 24 is never offered";
    qzMenuAction* first = shop.GetMenu()->FindAction(shop.GetRelicItem(0)->m_key);
    EXPECT_EQ(first->m_spare, 146);
    // In a ring of two, the left and the right neighbour are the same relic, so both links carry
    // the same key. A link of 0, as for up, leads nowhere.
    EXPECT_EQ(first->GetLink(kMenuInput_Left), shop.GetRelicItem(1)->m_key);
    EXPECT_EQ(first->GetLink(kMenuInput_Right), shop.GetRelicItem(1)->m_key);
    EXPECT_EQ(first->GetLink(kMenuInput_Up), 0);
    EXPECT_EQ(shop.GetPriceButton()->GetItem(), 146);
    EXPECT_EQ(shop.GetPriceButton()->GetPrice(), 4000);
    EXPECT_EQ(Text(shop.GetText(2)), MenuText("relic_spq_sickle_desc_lvl2"));
    // A move has to refresh the price button and text 2 together; both are read again to catch
    // either one staying on the first relic.
    Press(shop, kRight);
    EXPECT_EQ(shop.GetPriceButton()->GetItem(), 148);
    EXPECT_EQ(Text(shop.GetText(2)), MenuText("relic_spq_claw_desc_lvl2"));
    EXPECT_EQ(m_world->m_pauseKind, ShopMenu::kModalKind);
}

TEST_F(RelicUpgradeShopTest, TheSelectionBandIsAWideStripWithItsSecondRowHidden) {
    Record().uSubWeaponCollected = 1u << 13;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    const TiledRectAnim* band = shop.GetSelectionBand();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->GetStyle(), 0);
    EXPECT_EQ(band->GetColumns(), 21u);
    EXPECT_EQ(band->GetRows(), 2u);
    EXPECT_FLOAT_EQ(band->m_position.x, -16.8f);
    EXPECT_FLOAT_EQ(band->m_position.y, 2.3f + RelicUpgradeShop::BorderY());
    EXPECT_FLOAT_EQ(band->m_position.z, 1.0f);
    const float* vertices = band->GetVertices();
    ASSERT_NE(vertices, nullptr);
    // A tile has four vertices of kVertexFloats floats, and the tiles are stored row by row. With
    // 21 columns, tile 21 is the first of the second row, and offset 2 is the z of its first
    // vertex.
    const uint32_t floatsPerTile = 4 * TiledRectAnim::kVertexFloats;
    EXPECT_EQ(vertices[2], 0.0f) << "the first row stays";
    EXPECT_EQ(vertices[21 * floatsPerTile + 2], TiledRectAnim::kHiddenZ);
    // OnBack is called directly and not through a button press, so the shop has to be browsing
    // first. One frame later the band must be gone.
    ASSERT_TRUE(RunUntil(shop, RelicUpgradeShop::kState_Browse));
    shop.OnBack(0);
    Frame(shop);
    EXPECT_EQ(shop.GetSelectionBand(), nullptr) << "closing takes it down with the layout";
}

TEST_F(RelicUpgradeShopTest, OneRelicHasNoSideLinks) {
    Record().uSubWeaponCollected = 1u << 20;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    ASSERT_EQ(shop.GetRelicCount(), 1);
    qzMenuAction* only = shop.GetMenu()->FindAction(shop.GetRelicItem(0)->m_key);
    // With a single relic a ring would lead back to the relic itself; both side links stay 0
    // instead.
    EXPECT_EQ(only->GetLink(kMenuInput_Left), 0);
    EXPECT_EQ(only->GetLink(kMenuInput_Right), 0);
}

TEST_F(RelicUpgradeShopTest, NotEnoughMoneyIsRefusedAndChangesNothing) {
    Record().uSubWeaponCollected = 1u << 13;
    // One short of the price of 4000, so this is the largest sum that must still be refused.
    m_player->m_money = 3999;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    Buy(shop);
    EXPECT_EQ(shop.GetState(), RelicUpgradeShop::kState_Message);
    EXPECT_EQ(Text(shop.GetText(4)), MenuText("shop_nofunds"));
    EXPECT_EQ(m_player->m_money, 3999u);
    EXPECT_EQ(Record().rSubWeaponUpgradeLevel[13], 0u);
}

TEST_F(RelicUpgradeShopTest, AnUpgradePaysRaisesTheLevelSavesAndIsGoneAtTheNextOpening) {
    // The upgrade is saved: the save request copies the working record into the active slot.
    const SaveSlotRecord stored = SaveManager::Get()->GetSlot(0);
    SaveManager::Get()->GetSlot(0) = SaveSlotRecord();
    SaveManager::Get()->SetActiveSlot(0);
    Record().uPlayerType = 2;
    Record().uSubWeaponCollected = (1u << 13) | (1u << 14);
    m_player->m_money = 5000;
    RelicUpgradeShop shop;
    OpenSettled(shop);
    Buy(shop);
    // The level is copied out and the slot put back before the first check: a failing ASSERT
    // returns from the test at once and would otherwise leave the changed record in the slot for
    // later tests.
    const uint32_t savedLevel = SaveManager::Get()->GetSlot(0).rSubWeaponUpgradeLevel[13];
    SaveManager::Get()->GetSlot(0) = stored;
    EXPECT_EQ(savedLevel, 1u);
    EXPECT_EQ(shop.GetState(), RelicUpgradeShop::kState_Closing);
    EXPECT_EQ(m_player->m_money, 1000u);
    EXPECT_EQ(Record().rSubWeaponUpgradeLevel[13], 1u);
    // The 4000 paid is booked in two places, the spent total and statistic 3, and both have to
    // agree with the drop from 5000 to 1000.
    EXPECT_EQ(Record().uMoneySpent, 4000u);
    EXPECT_EQ(Record().rStats[3], 4000u);
    ASSERT_TRUE(RunUntil(shop, RelicUpgradeShop::kState_Idle));
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    // The same shop object is opened a second time, so its list must be rebuilt. Slot 13 now has
    // level 1 and drops out, which leaves slot 14, item 147.
    OpenSettled(shop);
    ASSERT_EQ(shop.GetRelicCount(), 1);
    EXPECT_EQ(shop.GetMenu()->FindAction(shop.GetRelicItem(0)->m_key)->m_spare, 147);
}

}  // namespace relic_upgrade_shop_test
