// The recipe menu: the parts each column offers for the recipe level, the exit's place, the pages and the
// sliding grid, the "new" labels and the gates that hold input while the grid slides.
#include "hud/RecipeMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "heroes/PlagueBombManager.h"
#include "hud/ArrowWidget.h"
#include "hud/ShopMenuItem.h"
#include "hud/SliderWidget.h"
#include "hud/ShopRig.h"
#include "save/SaveData.h"
#include "qzAnimComponent.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzShapeDraw.h"
#include "qzRenderDevice.h"
#include "qzTextComponent.h"

namespace recipe_menu_test {

// Opens the menu through the shop rig for player type 1. Slots are numbered row by row over four
// columns, so slot 7 is row 1 of column 3 and slot 12 is row 3 of column 0.
class RecipeMenuTest : public ShopRig {
protected:
    void SetUp() override {
        ShopRig::SetUp();
        Record().uPlayerType = 1;
    }
    // Lets a slide finish.
    void Settle(RecipeMenu& menu) {
        // The limit of 20 frames keeps a slide that does not end from hanging the test; the checks
        // after it would then fail.
        for (int i = 0; i < 20 && menu.IsScrolling(); ++i) Frame(menu);
    }
    // Finds the selected item by comparing pointers with the slots. The result is -1 when there is
    // no menu, no selection, or a selection that is not a slot.
    int32_t SelectedSlot(RecipeMenu& menu) const {
        qzMenuItem* selected = menu.GetMenu() ? menu.GetMenu()->GetSelectedItem() : nullptr;
        for (int32_t s = 0; s < SHOP_ITEM_MAX; ++s) {
            if (selected && selected == menu.GetSlot(s)) return s;
        }
        return -1;
    }
    static int32_t Item(RecipeMenu& menu, int32_t column, int32_t row) {
        return menu.GetSlot(row * RecipeMenu::kColumns + column)->GetItem();
    }
    // The vertical border that the menu's heights are measured from. Without a render device it is
    // 0, so the expected positions hold in both cases.
    static float B() {
        const qzRenderDevice* device = qzRenderDevice::GetIfExists();
        return device ? device->GetBorderOffset().y : 0.0f;
    }
};

TEST_F(RecipeMenuTest, LevelZeroOffersTheFirstPartsOfEachColumnOnOnePage) {
    RecipeMenu menu;
    EXPECT_EQ(menu.GetCurrency(), ShopMenu::kCurrency_Recipe);
    Open(menu);
    EXPECT_EQ(Item(menu, 0, 0), 69) << "caseLob";
    // Item 0 marks a slot that offers nothing.
    EXPECT_EQ(Item(menu, 0, 1), 0);
    EXPECT_EQ(Item(menu, 1, 0), 84) << "powderTracer";
    EXPECT_EQ(Item(menu, 1, 1), 80) << "powderCascade";
    EXPECT_EQ(Item(menu, 2, 0), 74) << "fuseLong";
    EXPECT_EQ(Item(menu, 3, 0), 88) << "detonateFloat";
    // The exit takes the first free row of column 3, below the bursts. One burst on offer puts it
    // in row 1, slot 1 x 4 + 3 = 7; four bursts put it in slot 19, and none in slot 3.
    EXPECT_EQ(menu.GetSlot(7)->GetStatus(), ShopMenuItem::kStatus_ExitRecipe) << "row 1 of column 3";
    // Two rows fit into the window of three, so there is nothing to scroll and the slider's knob
    // is hidden.
    EXPECT_EQ(menu.GetPageCount(), 1);
    ASSERT_NE(menu.GetSlider(), nullptr);
    EXPECT_FALSE(menu.GetSlider()->GetKnob() && menu.GetSlider()->GetKnob()->m_visible);
    // Set when more than one part is on offer; with a single part or none it stays false.
    EXPECT_TRUE(menu.m_reopen);
    // The last row's slots lose their down link; rows 5 and 6 are never reached.
    EXPECT_EQ(menu.GetMenu()->FindAction(ShopMenu::ButtonKey(0, 1))->GetLink(kMenuInput_Down), 0);
    EXPECT_NE(menu.GetMenu()->FindAction(ShopMenu::ButtonKey(0, 0))->GetLink(kMenuInput_Down), 0);
    EXPECT_EQ(std::string(menu.GetCategoryLabel()->m_renderObject.GetText()), MenuText("shop_category_case"));
}

TEST_F(RecipeMenuTest, LevelThreeScrollsRowByRowAndTheSliderFollows) {
    Record().uAlchemyRecipeLevel = 3;
    RecipeMenu menu;
    Open(menu);
    // The parts come in the menu's own order, which is not that of their item numbers: 69 stands
    // before 68.
    const int32_t column0[5] = {69, 68, 70, 71, 72};
    for (int32_t r = 0; r < 5; ++r) EXPECT_EQ(Item(menu, 0, r), column0[r]) << r;
    EXPECT_EQ(Item(menu, 3, 3), 86);
    EXPECT_EQ(menu.GetSlot(19)->GetStatus(), ShopMenuItem::kStatus_ExitRecipe) << "row 4 of column 3";
    // Five rows seen through a window of three have 5 - 3 + 1 = 3 positions, and each position is
    // a page.
    EXPECT_EQ(menu.GetPageCount(), 3);
    const float b = B();
    EXPECT_FALSE(menu.GetSlot(12)->m_visible) << "row 3 lies below the window";
    // These two presses go from row 0 to row 2, still inside the window, so the grid stays where
    // it is.
    Press(menu, kDown);
    Press(menu, kDown);
    EXPECT_FALSE(menu.IsScrolling());
    EXPECT_EQ(menu.GetCurrentPage(), 0);
    // Row 3 lies at the bottom edge: selecting it slides the grid one row up in 0.1 s.
    Frame(menu, {kDown});
    EXPECT_EQ(SelectedSlot(menu), 12);
    EXPECT_TRUE(menu.IsScrolling());
    Frame(menu);
    // Pressed in the middle of the slide. If input were taken here, the selection would move on
    // while the grid had not yet reached its page.
    Press(menu, kDown);
    EXPECT_EQ(SelectedSlot(menu), 12) << "no move while the grid slides";
    for (int i = 0; i < 10 && menu.IsScrolling(); ++i) Frame(menu);
    EXPECT_FALSE(menu.IsScrolling());
    EXPECT_EQ(menu.GetCurrentPage(), 1);
    // Row 3 starts at b + 9.4 - 9.6 = b - 0.2 and ends one row height of 3.2 higher, at b + 3.0.
    // The close tolerance catches a slide that overshoots on its last frame.
    EXPECT_NEAR(menu.GetSlot(12)->GetPosition().y, b + 9.4f - 3.2f * 3.0f + 3.2f, 1e-4f) << "exactly one row";
    EXPECT_TRUE(menu.GetSlot(12)->m_visible);
    EXPECT_FALSE(menu.GetSlot(0)->m_visible);
    // The slider shows the page as a share of the last one: page 1 of 0 to 2 gives 0.5.
    EXPECT_FLOAT_EQ(menu.GetSlider()->GetValue(), 0.5f);
    // Up from row 1 to row 0 slides back to page 0.
    Press(menu, kUp);
    Settle(menu);
    Press(menu, kUp);
    // Slot 4 is row 1, the top row of page 1, so the next step up is the one that must slide the
    // grid.
    EXPECT_EQ(SelectedSlot(menu), 4);
    Frame(menu, {kUp});
    EXPECT_EQ(SelectedSlot(menu), 0);
    EXPECT_TRUE(menu.IsScrolling());
    // Back does nothing while it slides.
    Press(menu, kB);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Browse);
    // Back is accepted again only after the slide has ended, which is why the same button is
    // pressed a second time below.
    Settle(menu);
    EXPECT_EQ(menu.GetCurrentPage(), 0);
    EXPECT_FLOAT_EQ(menu.GetSlider()->GetValue(), 0.0f);
    Press(menu, kB);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Closing) << "back closes from any slot";
    EXPECT_EQ(CountPlays(RecipeMenu::kSound_Close), 1);
}

TEST_F(RecipeMenuTest, EveryPartOwnedLeavesOnlyTheExitAndWrapsInItsRow) {
    // The low eight bits of each word are enough to mark the parts of every column as collected.
    for (uint32_t& word : Record().rPlayerEquipmentCollected) word = 0xFFu;
    Record().uAlchemyRecipeLevel = 3;
    RecipeMenu menu;
    Open(menu);
    EXPECT_EQ(menu.GetSlot(3)->GetStatus(), ShopMenuItem::kStatus_ExitRecipe);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(menu.GetSlot(i)->GetItem(), 0) << i;
    EXPECT_FALSE(menu.m_reopen);
    // The selection starts in slot 0, so left has no neighbour in its row and goes round to the
    // exit.
    Press(menu, kLeft);
    EXPECT_EQ(SelectedSlot(menu), 3) << "left from column 0 wraps to column 3";
    Press(menu, kRight);
    EXPECT_EQ(SelectedSlot(menu), 0) << "right from column 3 wraps to column 0";
    Press(menu, kA);
    EXPECT_EQ(CountPlays(ShopMenu::kSound_Empty), 1) << "an empty slot";
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Browse);
    // A single part left on offer: the character does not reopen the menu after selling it.
    Record().rPlayerEquipmentCollected[0] &= ~(1u << PlagueBombManager::GetPartBit(69));  // caseLob
    RecipeMenu single;
    // A new menu is opened to work out its offers from the changed record.
    Open(single);
    EXPECT_EQ(single.GetSlot(0)->GetItem(), 69);
    EXPECT_FALSE(single.m_reopen);
}

TEST_F(RecipeMenuTest, AMaskCoversTheRowsSlidingOutAndALineSeparatesTheBursts) {
    RecipeMenu menu;
    Open(menu);
    // Both drawers exist only while the menu is up; the end of this test finds them gone.
    ASSERT_NE(menu.GetMaskDrawer(), nullptr);
    ASSERT_NE(menu.GetSeparatorDrawer(), nullptr);
    const float b = B();
    // Both are drawn anew each frame.
    for (int frame = 0; frame < 2; ++frame) {
        Frame(menu);
        // A box is two triangles, six vertices. If frames were added up instead of drawn anew, the
        // second pass would find 24 here and 12 for the line.
        ASSERT_EQ(menu.GetMaskDrawer()->GetLastTriangleVertCount(), 12u) << "two boxes";
        ASSERT_EQ(menu.GetSeparatorDrawer()->GetLastTriangleVertCount(), 6u) << "one box";
    }
    struct Extent {
        // The limits start the wrong way round, so the first vertex replaces all four.
        float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    };
    // Returns the bounds of a run of vertices and checks the colour of each on the way. The run
    // picks one box out of the drawer's list.
    auto extent = [](const qzShapeDraw& drawer, uint32_t first, uint32_t count, uint32_t colour) {
        Extent e;
        for (uint32_t v = first; v < first + count; ++v) {
            const qzShapeVertex& vertex = drawer.GetTriangleVerts()[v];
            EXPECT_EQ(vertex.colour, colour);
            e.left = std::min(e.left, vertex.x);
            e.right = std::max(e.right, vertex.x);
            e.bottom = std::min(e.bottom, vertex.y);
            e.top = std::max(e.top, vertex.y);
        }
        return e;
    };
    // The first six vertices are the strip above the window and the next six the strip below it.
    // Both are 1.6 high, and the opening between them runs from b + 0.9 to b + 10.3.
    const Extent top = extent(*menu.GetMaskDrawer(), 0, 6, RecipeMenu::kMaskColour);
    const Extent bottom = extent(*menu.GetMaskDrawer(), 6, 6, RecipeMenu::kMaskColour);
    EXPECT_NEAR(top.left, -10.84f, 1e-4f);
    EXPECT_NEAR(top.right, 4.84f, 1e-4f);
    EXPECT_NEAR(top.bottom, b + 10.3f, 1e-4f);
    EXPECT_NEAR(top.top, b + 11.9f, 1e-4f);
    EXPECT_NEAR(bottom.bottom, b - 0.7f, 1e-4f);
    EXPECT_NEAR(bottom.top, b + 0.9f, 1e-4f);
    // A line 9.6 high and 0.1 wide, drawn round the drawer's origin midway between the fuses and the bursts.
    const Extent line = extent(*menu.GetSeparatorDrawer(), 0, 6, RecipeMenu::kSeparatorColour);
    EXPECT_NEAR(line.right - line.left, 0.1f, 1e-4f);
    EXPECT_NEAR(line.top - line.bottom, 9.6f, 1e-4f);
    // The vertices lie evenly about 0, from -0.05 to 0.05 across; the place on the screen comes
    // from the shape object's position.
    EXPECT_NEAR(line.left + line.right, 0.0f, 1e-4f);
    const qzRenderObjectShape& shape = menu.GetSeparatorDrawer()->GetShapeObject();
    EXPECT_NEAR(shape.GetX(), 1.3f, 1e-4f);
    // The middle of the opening: (0.9 + 10.3) / 2 = 5.6. With a height of 9.6 the line reaches
    // from b + 0.8 to b + 10.4, just past both strips' inner edges.
    EXPECT_NEAR(shape.GetY(), b + 5.6f, 1e-4f);
    EXPECT_NEAR(shape.GetZ(), shape.m_depthBias - 1.0f, 1e-4f);
    EXPECT_NEAR(menu.GetMaskDrawer()->GetShapeObject().GetZ(), menu.GetMaskDrawer()->GetShapeObject().m_depthBias + 0.5f, 1e-4f);
    Press(menu, kB);
    // The drawers are given up by the time the menu is idle, so the closing has to run to its end
    // before they are checked.
    ASSERT_TRUE(RunUntil(menu, ShopMenu::kState_Idle));
    EXPECT_EQ(menu.GetMaskDrawer(), nullptr);
    EXPECT_EQ(menu.GetSeparatorDrawer(), nullptr);
}

TEST_F(RecipeMenuTest, TheFrenchPricesGetTheWideCursor) {
    // The language is a setting of the whole platform and must be put back for the tests that
    // follow.
    const uint32_t before = qzPlatform::Get().GetLanguage();
    for (uint32_t language : {uint32_t(kLanguage_English), uint32_t(kLanguage_French)}) {
        // Set before the menu is built and opened, so the cursor is chosen for this language.
        qzPlatform::Get().SetLanguage(language);
        RecipeMenu menu;
        Open(menu);
        ASSERT_NE(menu.GetCursor(), nullptr);
        ASSERT_NE(menu.GetCursor()->GetSprite(), nullptr);
        const bool wide = language == kLanguage_French;
        EXPECT_EQ(menu.GetCursor()->GetSprite()->IsSequence(RecipeMenu::kWideCursor), wide) << language;
        // Tested along with the wide one, so that a cursor with some other sequence fails in both
        // languages.
        EXPECT_EQ(menu.GetCursor()->GetSprite()->IsSequence("cursorLarge"), !wide) << language;
    }
    qzPlatform::Get().SetLanguage(before);
}

TEST_F(RecipeMenuTest, TheNewRecipeLevelMarksItsPartsStillOnOffer) {
    struct Case {
        int8_t level;
        bool marked;
    };
    // Only level 2 marks anything. The parts of level 0 are on offer as well, yet a new level of 0
    // labels none of them, just like -1.
    const Case cases[] = {{2, true}, {0, false}, {-1, false}};
    Record().uAlchemyRecipeLevel = 3;
    // The parts that level 2 adds, one in each column.
    const int32_t levelTwo[4] = {70, 81, 77, 87};
    for (const Case& c : cases) {
        RecipeMenu menu;
        menu.m_newRecipeLevel = c.level;
        Open(menu);
        int32_t marked = 0;
        for (int32_t i = 0; i < SHOP_ITEM_MAX; ++i) {
            ShopMenuItem* slot = menu.GetSlot(i);
            const bool isLevelTwo = std::find(std::begin(levelTwo), std::end(levelTwo), slot->GetItem()) != std::end(levelTwo);
            EXPECT_EQ(slot->GetNewLabel() != nullptr, c.marked && isLevelTwo) << int(c.level) << " slot " << i;
            // The check above compares slot by slot and would also pass if a level 2 part were not
            // offered; the total makes sure that all four are there.
            marked += slot->GetNewLabel() != nullptr;
        }
        EXPECT_EQ(marked, c.marked ? 4 : 0) << int(c.level);
    }
}

TEST_F(RecipeMenuTest, TheRecipeLevelIsASignedByte) {
    // Read as an unsigned value, 0xFF would be 255, above every level, and would offer all parts
    // instead of none.
    Record().uAlchemyRecipeLevel = 0xFFu;  // -1: nothing but the start parts
    EXPECT_EQ(RecipeMenu::GetOfferedPart(0, 0), 0);
    // Only the low byte counts, so 0x100 is level 0 and offers the first casing.
    Record().uAlchemyRecipeLevel = 0x100u;  // low byte 0
    EXPECT_EQ(RecipeMenu::GetOfferedPart(0, 0), 69);
}

TEST_F(RecipeMenuTest, BuyingAPartPaysWithMoneyGrantsItAndCloses) {
    m_player->m_money = 5000;
    RecipeMenu menu;
    Open(menu);
    // The menu opens on slot 0, so this buys part 69. It costs 1000 of the player's money, 5000 -
    // 4000, although the menu's currency is the recipe one.
    Buy(menu);
    EXPECT_EQ(menu.GetState(), ShopMenu::kState_Closing);
    EXPECT_EQ(m_player->m_money, 4000u);
    EXPECT_TRUE(PlagueBombManager::HasPart(69, Record()));
    EXPECT_EQ(menu.GetMessageText(), nullptr) << "closing at once: no message waits for a button";
}

}  // namespace recipe_menu_test
