// The shop: its kind table and the goods each kind lays out, the goods buttons' price and sold-out rules, and
// the menu in a stage: opening, navigation, refusals, purchases, the hand-over and the feats of a visit.
#include "hud/ShopMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "fixture/qzDemoDialogue.h"
#include "fixture/qzInterfaceManifest.h"
#include "fixture/qzStringTableWriter.h"
#include "hud/ConfirmMenu.h"
#include "hud/InterfaceTables.h"
#include "hud/ShopMenuItem.h"
#include "hud/ShopRig.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "save/SaveData.h"
#include "support/qzUnlockWatch.h"
#include "qzAnimComponent.h"
#include "qzFont.h"
#include "qzMenuItem.h"
#include "qzShapeDraw.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzTextComponent.h"

namespace shop_menu_test {

// A lookup returns the row index, 0 to 21 for the 22 rows, or -1 when no row matches. The first
// match wins, so a repeated name further down has no effect, and a null name counts as no match.
// The checks on single entries pin table data that other code addresses by row and column.
TEST(ShopStockTable, KindsAreFoundByTheirFirstExactName) {
    EXPECT_EQ(sizeof(kShopTable) / sizeof(kShopTable[0]), 22u);
    EXPECT_EQ(FindShopKind("health"), 0);
    EXPECT_EQ(FindShopKind("magic"), 2) << "row 3 repeats row 2 and is never reached";
    EXPECT_EQ(FindShopKind("fairy"), 21);
    EXPECT_EQ(FindShopKind("Health"), -1) << "case-sensitive";
    EXPECT_EQ(FindShopKind("healthy"), -1);
    EXPECT_EQ(FindShopKind(nullptr), -1);
    EXPECT_STREQ(kShopTable[16].layout, "menus/recipeShop.mnb");
    EXPECT_EQ(kShopTable[8].entries[6].item, 164);
    EXPECT_EQ(kShopTable[8].entries[6].price, 9999);
    EXPECT_EQ(kShopTable[20].entries[7].item, 50);
    EXPECT_EQ(kAlchemistRelics[7].item, 95);
    EXPECT_EQ(kAlchemistRelics[7].progressMask, 256u);
    EXPECT_EQ(kWillDarknessPairs[8].bit, 5);
    EXPECT_EQ(kWillDarknessPairs[8].stage, 18);
}

// Adds a recorder of achievement unlocks to the rig, plus helpers that read the menu from outside.
// The recorder is created after the rig is up and released before the rig goes down, so it lives
// entirely within the rig's lifetime.
class ShopMenuTest : public ShopRig {
protected:
    void SetUp() override {
        ShopRig::SetUp();
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
    }
    void TearDown() override {
        m_unlocks.reset();
        ShopRig::TearDown();
    }
    // Finds the slot by comparing pointers with the menu's selected item. The result is -1 when
    // there is no menu, as during closing, or when the selected item belongs to no slot.
    int32_t SelectedSlot(ShopMenu& menu) const {
        qzMenuItem* selected = menu.GetMenu() ? menu.GetMenu()->GetSelectedItem() : nullptr;
        for (int32_t s = 0; s < SHOP_ITEM_MAX; ++s) {
            if (selected && selected == menu.GetSlot(s)) return s;
        }
        return -1;
    }
    // Slots are filled from 0 without gaps, so the count stops at the first empty one. The exit
    // button is included: one good gives a count of 2.
    int32_t ButtonCount(ShopMenu& menu) const {
        int32_t count = 0;
        while (count < SHOP_ITEM_MAX && menu.GetSlot(count)) ++count;
        return count;
    }
    // The vertical border offset of the render device, or 0 without a device. Expected heights add
    // it, so that the layout checks hold for whatever border the device has.
    static float B() {
        const qzRenderDevice* device = qzRenderDevice::GetIfExists();
        return device ? device->GetBorderOffset().y : 0.0f;
    }
    // Searches the list of indices the watch has recorded. The list is reached through a static
    // call, so it needs no fixture object.
    static bool Unlocked(uint32_t index) {
        const auto& all = qzUnlockWatch::Unlocked();
        return std::find(all.begin(), all.end(), index) != all.end();
    }

    std::unique_ptr<qzUnlockWatch> m_unlocks;
};

TEST_F(ShopMenuTest, AKindThatMatchesNoRowNeverOpens) {
    ShopMenu menu("nothing");
    EXPECT_EQ(menu.GetKindIndex(), -1);
    menu.Open();
    // Several frames are run because opening takes effect over frames; a single one could miss a
    // late start.
    for (int i = 0; i < 10; ++i) Frame(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Idle);
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(menu.GetSlot(0), nullptr);
}

TEST_F(ShopMenuTest, OpeningTakesTheModalSlotNotOwnedAndClosingGivesItBack) {
    ShopMenu menu("health");
    menu.Open();
    EXPECT_EQ(m_world->m_pauseKind, ShopMenu::kModalKind);
    // The cast gives the menu's address as its qzComponent base, the type the world's pause object
    // is compared in.
    EXPECT_EQ(m_world->m_pPauseObject, static_cast<qzComponent*>(&menu));
    Frame(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Opening);
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Open), 1);
    ASSERT_NE(menu.GetWindowFrame(0), nullptr);
    ASSERT_TRUE(RunUntil(menu, ShopMenu::kState_Browse));
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Opened), 1);
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Move), 0) << "the first selection is silent";
    EXPECT_EQ(SelectedSlot(menu), 0);
    EXPECT_EQ(Text(menu.GetTitleText()), MenuText("item_healthUpgrade_name"));
    // Back on a good jumps to the exit with the move sound; back on the exit closes.
    Press(menu, kB);
    EXPECT_EQ(SelectedSlot(menu), 1);
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Move), 1);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Browse);
    EXPECT_EQ(Text(menu.GetDescriptionText()), MenuText("shop_exit_desc"));
    Press(menu, kB);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Closing);
    // The layout is already gone when closing begins, while the world's pause is checked only once
    // the menu is idle. Code that runs during closing must therefore expect a null menu.
    EXPECT_EQ(menu.GetMenu(), nullptr);
    ASSERT_TRUE(RunUntil(menu, ShopMenu::kState_Idle));
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
    EXPECT_FALSE(m_world->m_bModalMenuOpen);
    EXPECT_TRUE(qzUnlockWatch::Unlocked().empty()) << "nothing bought";
    // It opens again.
    Open(menu);
    EXPECT_EQ(ButtonCount(menu), 2);
}

// Each block builds its own menu from a record it prepares, and the blocks that change the record
// reset it where a later block depends on a blank one.
TEST_F(ShopMenuTest, EachKindLaysOutItsGoodsAndTheExit) {
    const float b = B();
    {
        ShopMenu menu("health");
        Open(menu);
        ASSERT_EQ(ButtonCount(menu), 2);
        EXPECT_EQ(menu.GetSlot(0)->GetItem(), 8);
        EXPECT_EQ(menu.GetSlot(0)->GetPrice(), 3000);
        // Goods and exit stand 4.8 apart in this two-button layout: -7.2 + 4.8 = -2.4.
        EXPECT_FLOAT_EQ(menu.GetSlot(0)->GetPosition().x, -7.2f);
        EXPECT_FLOAT_EQ(menu.GetSlot(1)->GetPosition().x, -2.4f);
        EXPECT_FLOAT_EQ(menu.GetSlot(0)->GetPosition().y, 7.7f + b);
        EXPECT_FLOAT_EQ(menu.GetSlot(1)->GetPosition().y, 7.7f + b);
        EXPECT_EQ(menu.GetSlot(1)->GetStatus(), ShopMenuItem::kStatus_Exit);
        EXPECT_EQ(menu.GetExitKey(), menu.GetSlot(1)->m_key);
    }
    {
        ShopMenu menu("dumbril");
        Open(menu);
        ASSERT_EQ(ButtonCount(menu), 4);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(menu.GetSlot(i)->GetItem(), 47 + i);
        EXPECT_FALSE(menu.GetSlot(0)->GetPriceText()->IsVisible()) << "an ichor at price 0 shows no price";
        EXPECT_EQ(menu.GetSlot(3)->GetStatus(), ShopMenuItem::kStatus_ExitDumbril);
        EXPECT_FLOAT_EQ(menu.GetSlot(3)->GetPosition().x, 0.0f);
    }
    {
        ShopMenu menu("armor");
        Open(menu);
        ASSERT_EQ(ButtonCount(menu), 8);
        // The order is that of the stock table and not of the item numbers: item 15 stands second,
        // between 10 and 11.
        const int32_t armours[6] = {10, 15, 11, 12, 13, 14};
        for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(menu.GetSlot(i)->GetItem(), armours[i]) << i;
        EXPECT_TRUE(menu.GetSlot(6)->IsSoldOut()) << "no outside item";
        ShopMenuItem* exit = menu.GetSlot(7);
        EXPECT_EQ(exit->GetStatus(), ShopMenuItem::kStatus_Exit);
        EXPECT_STREQ(exit->m_name, "item_31");
        EXPECT_FLOAT_EQ(exit->GetPosition().x, 0.0f);
        EXPECT_FLOAT_EQ(exit->GetPosition().y, 9.8f + b - 4.2f);
    }
    {
        Record().uSubWeaponCollected = 0x1FFEu;  // relics 1 to 12
        // With all progress bits set, progress can lock nothing, so the seven sold-out buttons
        // come from ownership alone. The goods places are kept as sold-out buttons, and the exit
        // stays in slot 7.
        Record().uProgressFlags = 0xFFFFFFFFu;
        ShopMenu menu("relic");
        Open(menu);
        ASSERT_EQ(ButtonCount(menu), 8);
        for (int32_t i = 0; i < 7; ++i) EXPECT_TRUE(menu.GetSlot(i)->IsSoldOut()) << i;
        EXPECT_TRUE(menu.GetSlot(7)->IsExit());
        Record() = SaveSlotRecord();
    }
    {
        Record().uGameCompleteCount = 1;  // every stage counts as cleared
        ShopMenu menu("missyShop");
        Open(menu);
        ASSERT_EQ(ButtonCount(menu), 8);
        // Pairs 0 to 6 of nine: will for bits 0 to 5, darkness for 6 to 8.
        const int32_t items[7] = {138, 138, 138, 138, 138, 139, 139};
        for (int32_t i = 0; i < 7; ++i) {
            EXPECT_EQ(menu.GetSlot(i)->GetItem(), items[i]) << i;
            EXPECT_EQ(menu.GetSlot(i)->m_stageRow, i + 1) << i;
            EXPECT_EQ(menu.GetSlot(i)->GetPrice(), i == 0 ? 1000 : 4000) << "stage 11's upgrade costs 1000";
        }
        EXPECT_EQ(menu.GetSlot(6)->m_upgradeBit, 8) << "pair 6 is bit 8 of stage 17";
        Record() = SaveSlotRecord();
    }
    {
        Record().uPlayerType = 1;
        Record().uProgressFlags = 0xFFFFFFFFu;
        ShopMenu menu("relicPlague");
        Open(menu);
        EXPECT_EQ(menu.GetSlot(0)->GetItem(), 65) << "the big bag first";
        EXPECT_EQ(menu.GetSlot(0)->GetPrice(), 7500);
        EXPECT_EQ(menu.GetSlot(1)->GetItem(), 90) << "then the alchemist's relics from row 0";
        EXPECT_EQ(menu.GetSlot(1)->GetPrice(), 2500);
        EXPECT_EQ(menu.GetSlot(2)->GetItem(), 96);
    }
}

// Swaps the name format for one with foreign conversions between its two %s and checks that they
// come out as plain text. Passed on to a printf-style call, %n and %x would each ask for an
// argument that does not exist.
TEST_F(ShopMenuTest, AnUpgradesSplitNameIsATableFormatReadOnlyForItsTwoTexts) {
    // The table text is data: a conversion other than %s, %i, %u or %% is written out, never read.
    fixture::StringTableRecipe strings = fixture::InterfaceStringsRecipe();
    // The stage of pair 0 gets a name of its own, whether or not the interface strings list it already.
    bool named = false;
    for (size_t row = 0; row < strings.rows.size(); ++row) {
        // The same format goes into the three language columns, so the result does not hang on the
        // language the test runs in.
        if (strings.rows[row] == "upgradeShop_split") strings.cells[row] = {"%s %n%x %s", "%s %n%x %s", "%s %n%x %s"};
        if (strings.rows[row] == "map_plains") {
            strings.cells[row] = {"Plains", "Plains", "Plains"};
            named = true;
        }
    }
    if (!named) {
        strings.rows.push_back("map_plains");
        strings.cells.push_back({"Plains", "Plains", "Plains"});
    }
    // The changed table has to be in the folder before the menu opens, since the title is composed
    // from it during opening.
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
    Record().uGameCompleteCount = 1;
    ShopMenu menu("missyShop");
    Open(menu);
    ASSERT_EQ(menu.GetSlot(0)->m_stageRow, 1);
    // Stage row 1 supplies \"Plains\" for the first %s and item 138 its name for the second. The
    // part between them, %n%x, must arrive character by character.
    EXPECT_EQ(Text(menu.GetTitleText()), "Plains %n%x " + MenuText("item_upgradeWill_name"));
}

TEST_F(ShopMenuTest, RelicPicksSkipOwnedAndLockedSlotsAndTradesCostNothing) {
    // Relic 1 owned, relic 2 needs progress 128 that is missing: the first two goods are slots 3 and 4.
    Record().uSubWeaponCollected = 1u << 1;
    // 0xFF without 128 leaves bits 0 to 6 set, so a relic that needs bit 7 stays locked. Relic
    // slot n is item 32 + n here, which makes slots 3 and 4 the items 35 and 36.
    Record().uProgressFlags = 0xFFu & ~128u;
    {
        ShopMenu menu("relic");
        Open(menu);
        EXPECT_EQ(menu.GetSlot(0)->GetItem(), 35);
        EXPECT_EQ(menu.GetSlot(0)->GetPrice(), 3500);
        EXPECT_EQ(menu.GetSlot(1)->GetItem(), 36);
    }
    // The alchemist owning the armoured hero's fire wand (slot 1) trades it for his first relic.
    Record().uPlayerType = 1;
    // The layout test leaves this field alone and finds item 65 in slot 0 of the same shop. With
    // it at 1 the relics start in slot 0, so the trade is found there.
    Record().uMealsToServe = 1;
    Record().uProgressFlags = 0xFFFFFFFFu;
    ShopMenu menu("relicPlague");
    Open(menu);
    ShopMenuItem* first = menu.GetSlot(0);
    EXPECT_EQ(first->GetItem(), 90);
    EXPECT_EQ(first->GetPrice(), 0);
    // Relic slot 1 is item 33, still owned from the first half of the test. The good that takes it
    // in exchange costs 0 and remembers it in m_tradeRelic; a good without a trade holds 0 there.
    EXPECT_EQ(first->m_tradeRelic, 33);
    EXPECT_EQ(menu.GetSlot(1)->m_tradeRelic, 0);
}

// The eight buttons form two rows of four, slots 0 to 3 and 4 to 7. Left and right stay within a
// row, up and down within a column, and a move past the edge comes in again at the other side.
TEST_F(ShopMenuTest, NavigationWrapsInItsRowAndColumnAndRestsOnSoldOutButtons) {
    ShopMenu menu("armor");
    Open(menu);
    for (int i = 0; i < 3; ++i) Press(menu, kRight);
    EXPECT_EQ(SelectedSlot(menu), 3);
    Press(menu, kRight);
    EXPECT_EQ(SelectedSlot(menu), 0) << "right on column 3 goes to column 0 of the row";
    Press(menu, kDown);
    EXPECT_EQ(SelectedSlot(menu), 4);
    Press(menu, kDown);
    EXPECT_EQ(SelectedSlot(menu), 0) << "down on row 1 goes to row 0";
    // Up from row 0 wraps to row 1, so slot 0 leads to slot 4; two steps right then reach slot 6,
    // which has no good.
    Press(menu, kUp);
    Press(menu, kRight);
    Press(menu, kRight);
    EXPECT_EQ(SelectedSlot(menu), 6) << "the sold-out button keeps its key and links";
    Press(menu, kA);
    // One more frame gives a wrongly accepted press the time to change the state before it is
    // checked.
    Frame(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Browse) << "accepting a sold-out button does nothing";
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Accept), 0);
}

// Builds buttons directly, without a menu, and checks the price each derives from its list price
// and the record.
TEST_F(ShopMenuTest, PriceRulesOfTheGoodsButtons) {
    struct Case {
        int32_t item, listPrice;
        uint32_t money, potions, armour;
        int32_t price;
        bool soldOut;
    };
    // Item 60 is priced at 100 for each unit that is both missing from a full five and affordable,
    // and at 100 at the least. With 250 money and none held, two are affordable and five missing:
    // 200. With 9000 money and three held, two are missing: 200 again. The other rows show an
    // owned armour at 0, item 9 at half its list price of 3000, and unowned goods at their list
    // price.
    const Case cases[] = {
        {60, 0, 250, 0, 1, 200, false},   // two hundreds affordable, five missing
        {60, 0, 90, 0, 1, 100, false},    // under 100: shows 100
        {60, 0, 9000, 3, 1, 200, false},  // two missing
        {60, 0, 9000, 5, 1, 100, false},  // full
        {11, 4000, 0, 0, 3, 0, false},    // armour bit 1 owned
        {12, 6000, 0, 0, 1, 6000, false},
        {9, 3000, 0, 0, 1, 1500, false},
        {19, 4000, 0, 0, 1, 4000, false},
        {164, 9999, 0, 0, 1, 9999, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a blank record, so that potions or armour of the case before
        // cannot change the next price.
        Record() = SaveSlotRecord();
        // The money goes into the record here, not to the player as in the purchase tests, because
        // the shown price of item 60 follows the record's sum.
        Record().uPlayerMoney = c.money;
        Record().uPlayerPotion = c.potions;
        Record().uArmorCollected = c.armour;
        ShopMenuItem button(qzVec3(), c.item, c.listPrice);
        EXPECT_EQ(button.IsSoldOut(), c.soldOut) << c.item;
        // EXPECT_EQ expands to a complete if and else, so the else below belongs to this if. A
        // sold-out button has no price to compare; it swaps its item for 54 instead.
        if (!c.soldOut) EXPECT_EQ(button.GetPrice(), c.price) << c.item << " " << c.money;
        else EXPECT_EQ(button.GetItem(), 54);
    }
    Record() = SaveSlotRecord();
    // Seven upgrades are the limit at which item 9 turns from a priced good into a sold-out one.
    Record().uPlayerMagicUpgrade = 7;
    ShopMenuItem magic(qzVec3(), 9, 3000);
    EXPECT_TRUE(magic.IsSoldOut());
    // The price text sits half a pixel left for an odd count of characters.
    ShopMenuItem thousand(qzVec3(), 8, 1000), fiveHundred(qzVec3(), 8, 500);
    qzVec3 even, odd;
    thousand.GetPriceText()->LoadOffset(even);
    fiveHundred.GetPriceText()->LoadOffset(odd);
    EXPECT_FLOAT_EQ(even.x, 0.0f);
    EXPECT_FLOAT_EQ(odd.x, -0.05f);
    EXPECT_EQ(Text(thousand.GetPriceText()), "1000");
}

TEST_F(ShopMenuTest, AnOwnedArmourIsFreeAndOnlyTheWornOneIsRefused) {
    // Armour n is bit n - 1 and item 9 + n, so 0x3 covers items 10 and 11. These sit in slots 0
    // and 2, because item 15 stands between them.
    Record().uArmorCollected = 0x3u;  // armours 1 and 2 (items 10 and 11)
    Record().uPlayerArmor = 1;
    ShopMenu menu("armor");
    Open(menu);
    EXPECT_EQ(menu.GetSlot(0)->GetPrice(), 0);
    EXPECT_EQ(menu.GetSlot(2)->GetPrice(), 0);
    Buy(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Message);
    EXPECT_EQ(Text(menu.GetMessageText()), MenuText("shop_equipped"));
    EXPECT_EQ(menu.GetPurchaseCount(), 0);
    // The message is left standing for some frames before the press that dismisses it, and the
    // frames after it let browsing settle before the next input.
    for (int i = 0; i < 20; ++i) Frame(menu);
    Press(menu, kA);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Browse);
    for (int i = 0; i < 10; ++i) Frame(menu);
    Press(menu, kRight);
    Press(menu, kRight);
    EXPECT_EQ(SelectedSlot(menu), 2);
    Buy(menu);
    EXPECT_EQ(menu.GetPurchaseCount(), 1) << "owned, not worn: bought again for nothing";
    EXPECT_EQ(Text(menu.GetMessageText()), MenuText("shop_purchase_armor"));
    // Buying armour also puts it on: item 11 is armour 2, and the worn armour changes from 1 to 2.
    EXPECT_EQ(Record().uPlayerArmor, 2u);
}

TEST_F(ShopMenuTest, AnIchorWithoutAnEmptyChaliceIsRefusedAndTakesNoMoney) {
    m_player->m_money = 5000;
    Record().uSubWeaponCollected = 1u << 11;
    // Content entry 0 already holds 47, the first ichor this shop sells, so there is no room for
    // another one.
    Record().rChaliceContents[0] = 47;
    ShopMenu menu("dumbril");
    Open(menu);
    Buy(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Message);
    EXPECT_EQ(Text(menu.GetMessageText()), MenuText("shop_inventoryfull"));
    EXPECT_EQ(m_player->m_money, 5000u);
    // The layout test shows the first ichor without a price, so an unchanged purse alone would
    // prove little. The purchase count and the missing sound confirm that nothing was sold.
    EXPECT_EQ(menu.GetPurchaseCount(), 0);
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Purchase), 0);
}

TEST_F(ShopMenuTest, NotEnoughMoneyShowsTheOwnersNoFundsKey) {
    // One short of the price of 3000. The key is set before opening and takes the place of the
    // usual refusal text.
    m_player->m_money = 2999;
    ShopMenu menu("health");
    menu.m_noFundsKey = "shop_nofunds_curio";
    Open(menu);
    Buy(menu);
    EXPECT_EQ(Text(menu.GetMessageText()), MenuText("shop_nofunds_curio"));
    EXPECT_EQ(m_player->m_money, 2999u);
}

TEST_F(ShopMenuTest, BuyingARelicPaysHandsItOverAndClosesAtOnce) {
    // Chosen above the display limit: the text stops at 99999, but the payment has to work on the
    // real sum, 150000 - 2000 = 148000.
    m_player->m_money = 150000;
    Record().uProgressFlags = 0xFFFFFFFFu;
    ShopMenu menu("relic");
    Open(menu);
    EXPECT_EQ(Text(menu.GetMoneyText()), "99999") << "money shows at most 99999";
    EXPECT_EQ(menu.GetSlot(0)->GetItem(), 33);
    Buy(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Closing) << "no button press awaited";
    EXPECT_EQ(m_player->m_money, 148000u);
    EXPECT_EQ(Record().uMoneySpent, 2000u);
    EXPECT_EQ(Record().rStats[3], 2000u);
    // Item 33 is relic slot 1, so bit 1 must be set in the record by the time the purchase has
    // finished.
    EXPECT_NE(Record().uSubWeaponCollected & (1u << 1), 0u) << "the pickup's collection gave the relic";
    EXPECT_EQ(menu.GetPurchasedItem(), 33);
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Purchase), 1);
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Hand), 1);
    ASSERT_TRUE(RunUntil(menu, ShopMenu::kState_Idle));
    // Unlocks are checked once the menu is idle again, at the end of the visit. The 2000 spent
    // counts as a first purchase but is far below the 25000 of the big spender.
    EXPECT_TRUE(Unlocked(ShopMenu::kAchievementFirstPurchase));
    EXPECT_FALSE(Unlocked(ShopMenu::kAchievementBigSpender));
}

// The currency is fixed by the kind and can be read before the menu opens. Both purses are filled
// with different sums, so a payment from the wrong one would show: skulls fall from 20 to 15,
// while the 100 money and the spent total stay as they were.
TEST_F(ShopMenuTest, TheReapersRelicsArePaidInSkulls) {
    m_player->m_money = 100;
    Record().uPlayerType = 2;
    Record().uCoinCollectables = 20;
    Record().uProgressFlags = 0xFFFFFFFFu;
    ShopMenu menu("relicVorozer");
    EXPECT_EQ(menu.GetCurrency(), ShopMenu::kCurrency_Skulls);
    Open(menu);
    EXPECT_EQ(Text(menu.GetMoneyText()), "20");
    EXPECT_EQ(menu.GetSlot(0)->GetItem(), 146);
    EXPECT_EQ(menu.GetSlot(0)->GetPrice(), 5);
    Buy(menu);
    EXPECT_EQ(Record().uCoinCollectables, 15u);
    EXPECT_EQ(m_player->m_money, 100u);
    EXPECT_EQ(Record().uMoneySpent, 0u);
}

// Adds a loaded demo dialogue to the shop fixture, so that a menu has a speaker to show. It also
// keeps the platform language, because a test below changes it.
class ShopMenuSpeakerTest : public ShopMenuTest {
protected:
    void SetUp() override {
        ShopMenuTest::SetUp();
        m_language = qzPlatform::Get().GetLanguage();
        m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(fixture::DemoDialogueRecipe()));
        m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
        m_folder->Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
        // Init comes last, after the dialogue, speaker and portrait files have been written to the
        // folder it loads from.
        DialogueManager::Get().Init();
    }
    void TearDown() override {
        // The language, the dialogue and the fonts are put back first, while the rig is still
        // standing; the base teardown comes last.
        qzPlatform::Get().SetLanguage(m_language);
        DialogueManager::Get().Close();
        qzFont::DestroyAll();
        qzFont::ResetPoolsForTests();
        ShopMenuTest::TearDown();
    }
    // True when the sprite's bank is the one registered under the path. The middle test matters:
    // without it, a sprite with no bank would match a path that finds none.
    static bool ShowsBank(const qzAnimComponent* sprite, const char* path) {
        return sprite && sprite->GetBank() && sprite->GetBank() == qzAnbBank::Find(path);
    }
    uint32_t m_language = 0;
};

TEST_F(ShopMenuSpeakerTest, TheShopkeeperIsTheDialoguesCurrentSpeakerAndTheIconFollowsTheCurrency) {
    DialogueManager& dialogue = DialogueManager::Get();
    EXPECT_EQ(dialogue.GetSpeakerName(), nullptr) << "no line yet";
    ASSERT_TRUE(dialogue.Start(fixture::kDemoDialogueLine, false));
    EXPECT_STREQ(dialogue.GetSpeakerName(), fixture::kDemoPortraitBank);
    EXPECT_STREQ(dialogue.GetSpeakerDisplayName(), "Guide");
    // Pages count from 0, so the page count itself is the first index past the end and has to give
    // null.
    EXPECT_EQ(dialogue.GetSpeakerName(int32_t(dialogue.GetPageCount())), nullptr) << "past the last line";
    // The lines are cleared but the speaker stays known. The menus below rely on that, since they
    // open after the talk is over.
    dialogue.ClearLines();
    EXPECT_STREQ(dialogue.GetSpeakerName(), fixture::kDemoPortraitBank) << "the talk has ended: its last speaker";

    const float b = B();
    struct Case {
        const char* kind;
        const char* icon;
    };
    for (const Case& c : {Case{"health", "profileMoney"}, Case{"relicVorozer", "vorozerSkull"}}) {
        // The skull shop belongs to player type 2, so the record has to match the kind before the
        // menu is built.
        Record().uPlayerType = std::string(c.kind) == "relicVorozer" ? 2 : 0;
        ShopMenu menu(c.kind);
        Open(menu);
        const RelicUpgradeShop::SpeakerHeader& header = menu.GetSpeakerHeader();
        ASSERT_NE(header.portrait, nullptr) << c.kind;
        EXPECT_TRUE(ShowsBank(header.portrait, fixture::kDemoPortraitBank)) << c.kind;
        EXPECT_TRUE(header.portrait->IsSequence("Default")) << c.kind;
        EXPECT_NEAR(header.portrait->m_position.y, 5.5f + b, 1e-4f);
        ASSERT_NE(header.name, nullptr);
        EXPECT_EQ(Text(header.name), "Guide") << c.kind;
        EXPECT_NEAR(header.name->m_position.x, -16.0f, 1e-4f);
        EXPECT_EQ(header.nameBox, nullptr) << "only the reaper's Russian name has a box";
        ASSERT_NE(header.moneyIcon, nullptr);
        EXPECT_TRUE(header.moneyIcon->IsSequence(c.icon)) << c.kind;
        // The first press moves from the good to the exit and the second one closes, as in the
        // opening test.
        Press(menu, kB);
        Press(menu, kB);
        ASSERT_TRUE(RunUntil(menu, ShopMenu::kState_Idle));
        EXPECT_EQ(menu.GetSpeakerHeader().portrait, nullptr) << "the header goes with the layout";
    }
}

TEST_F(ShopMenuSpeakerTest, TheReapersRussianShopkeeperIsAShortNameOnABlackBox) {
    fixture::StringTableRecipe strings;
    strings.columns = {"English", "Russian"};
    // The table holds this single key, with different texts per language, so \"Short\" can only
    // come from its Russian column.
    strings.rows = {RelicUpgradeShop::SpeakerHeader::kReaperNameKey};
    strings.cells = {{std::string("Keeper"), std::string("Short")}};
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
    ASSERT_TRUE(DialogueManager::Get().Start(fixture::kDemoDialogueLine, false));
    qzPlatform::Get().SetLanguage(kLanguage_Russian);
    // Hero 0 is the counter-check: in the same language he still gets the speaker's own name and
    // no box. This shows that the language alone does not bring the short name.
    for (uint32_t hero : {0u, 2u}) {
        Record().uPlayerType = hero;
        ShopMenu menu("health");
        Open(menu);
        const RelicUpgradeShop::SpeakerHeader& header = menu.GetSpeakerHeader();
        ASSERT_NE(header.name, nullptr);
        if (hero != 2) {
            EXPECT_EQ(Text(header.name), "Guide");
            EXPECT_EQ(header.nameBox, nullptr);
            continue;
        }
        EXPECT_EQ(Text(header.name), "Short");
        // The name starts 0.3 inside the box, whose left edge is at -19.9; the usual place is
        // -16.0.
        EXPECT_NEAR(header.name->m_position.x, -19.6f, 1e-4f);
        ASSERT_NE(header.nameBox, nullptr);
        // Drawn each frame: two triangles from x -19.9 to -12.1 around the name.
        for (int frame = 0; frame < 2; ++frame) {
            Frame(menu);
            ASSERT_EQ(header.nameBox->GetLastTriangleVertCount(), 6u) << frame;
        }
        // The order of the vertices does not matter: the loop narrows an inverted range to the
        // smallest and the largest x, and the limits of the box are read from that. The colour is
        // opaque black at each corner.
        float left = 1e9f, right = -1e9f;
        for (uint32_t v = 0; v < 6; ++v) {
            left = std::min(left, header.nameBox->GetTriangleVerts()[v].x);
            right = std::max(right, header.nameBox->GetTriangleVerts()[v].x);
            EXPECT_EQ(header.nameBox->GetTriangleVerts()[v].colour, 0xFF000000u);
        }
        EXPECT_NEAR(left, -19.9f, 1e-4f);
        EXPECT_NEAR(right, -12.1f, 1e-4f);
    }
}

TEST_F(ShopMenuTest, FeatsOfAVisit) {
    // Spending reaches 25000 and a trade completes the relics 1 to 8 handed in.
    Record().uPlayerType = 1;
    Record().uMealsToServe = 1;
    Record().uProgressFlags = 0xFFFFFFFFu;
    Record().uSubWeaponCollected = 1u << 1;
    // 0x1FC is bits 2 to 8. Handing in relic 1 adds bit 1 and gives 0x1FE, the full set from 1 to
    // 8.
    Record().uSubWeaponTurnedIn = 0x1FCu;  // 2 to 8
    // The total already stands exactly at the limit and the trade costs 0, so the feat is reached
    // only if 25000 itself counts.
    Record().rStats[3] = 25000;
    m_player->m_money = 1000;
    ShopMenu menu("relicPlague");
    Open(menu);
    // Stops the test if slot 0 is not the trade, since the purchase and the feats below would then
    // mean something else.
    ASSERT_EQ(menu.GetSlot(0)->m_tradeRelic, 33);
    Buy(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Closing);
    EXPECT_EQ(Record().uSubWeaponTurnedIn, 0x1FEu);
    ASSERT_TRUE(RunUntil(menu, ShopMenu::kState_Idle));
    EXPECT_TRUE(Unlocked(ShopMenu::kAchievementFirstPurchase));
    EXPECT_TRUE(Unlocked(ShopMenu::kAchievementBigSpender)) << "25000 or more";
    EXPECT_TRUE(Unlocked(ShopMenu::kAchievementTrades));
}

}  // namespace shop_menu_test

namespace shop_menu_test {

// Where the title and the description stand and how wide their boxes are. The widths start at 0,
// so a menu that shows no texts fails the width checks instead of passing unnoticed.
struct NudgeShown {
    qzVec3 title, desc;
    float titleWidth = 0.0f, descWidth = 0.0f;
};

// Lets a test show a chosen item in a shop that need not stock it, and measures the text placing
// that follows.
class ShopMenuNudgeTest : public ShopMenuTest {
protected:
    // What the selection of one good shows in a language; the language goes back to what it was.
    NudgeShown Show(const char* kind, int32_t item, uint32_t language) {
        const uint32_t before = qzPlatform::Get().GetLanguage();
        // The language is switched before the menu is built, so the whole opening already runs in
        // it.
        qzPlatform::Get().SetLanguage(language);
        ShopMenu menu(kind);
        Open(menu);
        NudgeShown shown;
        ShopMenuItem* button = menu.GetSlot(0);
        if (button && menu.GetTitleText() && menu.GetDescriptionText()) {
            // The first button is turned into the wanted item at a price of 10. The selection
            // itself does not move, so OnSelectionChanged is called by hand to lay out the texts
            // for the new item.
            button->SetItem(item, 10);
            menu.OnSelectionChanged(button->m_key);
            shown = {menu.GetTitleText()->m_position, menu.GetDescriptionText()->m_position,
                     menu.GetTitleText()->m_renderObject.m_boxWidth, menu.GetDescriptionText()->m_renderObject.m_boxWidth};
        }
        qzPlatform::Get().SetLanguage(before);
        return shown;
    }
};

// Compares each case with the same item in the health shop in English. Differences can come from
// the kind as well as the language: item 158 in armorVorozer is moved even in English, by -0.6 and
// 0.2 for the title.
TEST_F(ShopMenuNudgeTest, LongTranslationsMoveAndWidenTheTitleAndDescription) {
    struct Case {
        const char* kind;
        int32_t item;
        uint32_t language;
        // The first four numbers are differences from the plain placing, but the two widths are
        // absolute. The Spanish row shows the unchanged values: no moves, 16.5 for the title and
        // 15.0 for the description.
        float titleX, titleY, descX, descY, titleWidth, descWidth;  // moves from the plain English placing
    };
    const Case cases[] = {
        {"health", 82, kLanguage_German, -0.7f, 0.0f, 0.0f, 0.0f, 24.5f, 15.0f},
        {"health", 82, kLanguage_French, 0.0f, 0.0f, 0.0f, 0.0f, 16.5f, 15.0f},
        {"armorVorozer", 158, kLanguage_English, -0.6f, 0.2f, -0.6f, 0.5f, 16.5f, 16.0f},
        {"armorVorozer", 158, kLanguage_German, -0.6f, 0.2f, -1.0f, 0.5f, 16.5f, 16.8f},
        {"armorVorozer", 162, kLanguage_Italian, -0.6f, 0.2f, -1.2f, 0.1f, 16.5f, 16.0f},
        {"armorVorozer", 160, kLanguage_Italian, -0.6f, 0.2f, -0.6f, 0.5f, 16.5f, 16.8f},
        {"armorVorozer", 161, kLanguage_Italian, -0.6f, 0.2f, -0.6f, 0.5f, 16.5f, 16.48f},
        {"health", 138, kLanguage_BrazilianPortuguese, -0.9f, 0.0f, -0.9f, 0.0f, 17.1f, 15.6f},
        {"health", 139, kLanguage_Italian, -0.9f, 0.0f, -0.9f, 0.0f, 17.1f, 15.6f},
        {"health", 138, kLanguage_Spanish, 0.0f, 0.0f, 0.0f, 0.0f, 16.5f, 15.0f},
    };
    for (const Case& c : cases) {
        // The kind is fixed to health here, not taken from the case, so that moves made for a kind
        // remain visible in the difference.
        const NudgeShown plain = Show("health", c.item, kLanguage_English);
        const NudgeShown shown = Show(c.kind, c.item, c.language);
        // Names the case in each message, because the six checks share their lines across the
        // whole table.
        const std::string at = std::string(c.kind) + " item " + std::to_string(c.item) + " language " + std::to_string(c.language);
        EXPECT_NEAR(shown.title.x - plain.title.x, c.titleX, 1e-4f) << at;
        EXPECT_NEAR(shown.title.y - plain.title.y, c.titleY, 1e-4f) << at;
        EXPECT_NEAR(shown.desc.x - plain.desc.x, c.descX, 1e-4f) << at;
        EXPECT_NEAR(shown.desc.y - plain.desc.y, c.descY, 1e-4f) << at;
        EXPECT_NEAR(shown.titleWidth, c.titleWidth, 1e-4f) << at;
        EXPECT_NEAR(shown.descWidth, c.descWidth, 1e-4f) << at;
    }
}

}  // namespace shop_menu_test
