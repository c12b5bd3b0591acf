// The stage inventory: opening over the stage as its modal object, the relic cursor equipping as it moves, the
// quick-select follow, the tabs, the window's opening speed, which pages confirm closes, the wide armour's two
// cells, and the gear items' texts through the checked formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hud/StageInterfaceRig.h"
#include "hud/InventoryMenu.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/PlagueInventoryMenu.h"
#include "hud/TiledRectAnim.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzLocalizedStringTable.h"
#include "qzPlatform.h"
#include "qzRenderObjectFont.h"
#include "cards/DeckEditor.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace inventory_menu_test {

// Plays the stage inventory through controller input and checks what it leaves behind: its state,
// the world's pause slot, the player's relic, the save record and the recorded sounds.
// InventoryMenuTest holds a menu over the stage rig, where Frame feeds the buttons and then
// updates the menu, and Press and Open build on Frame. InventoryMenuTextsTest calls only the
// static text function, so it uses the lighter interface rig and itself puts back the save record
// and world state its test overwrites. The hero type picks the first page, so the record has to be
// filled before the window opens.
class InventoryMenuTextsTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        m_savedState = qzWorldManager::s_currentState;
    }
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        qzWorldManager::s_currentState = m_savedState;
        InterfaceRig::TearDown();
    }
    static void SetUpText(qzTextComponent& text) {
        text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), InterfaceTables::kMenuFont, "", 0xFFFFFFFFu,
                   qzRenderObjectFont::kAlign_Left, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    }
    SaveSlotRecord m_savedRecord;
    int32_t m_savedState = 0;
};

TEST_F(InventoryMenuTextsTest, GearCountsFillTheTextAndOtherConversionsAreWrittenOut) {
    fixture::StringTableRecipe recipe = fixture::InterfaceStringsRecipe();
    for (const auto& [key, text] : {std::pair<std::string, std::string>{"gear_magic_name", "Magic"},
                                    {"gear_magic_desc", "%i of %u %n%i"},
                                    {"gear_plq_coin_desc", "%i/%i here %i/%i"}}) {
        // The test's own formats in place of the kit's texts.
        const size_t row = size_t(std::find(recipe.rows.begin(), recipe.rows.end(), key) - recipe.rows.begin());
        // A key that is not found gives a row equal to the size, so this check has to come before
        // the cell is written.
        ASSERT_LT(row, recipe.rows.size()) << key;
        // The second column gets a marker, so a text read from the wrong language column would
        // fail the comparison.
        recipe.cells[row] = {text, "FR", text};
    }
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(recipe));
    qzLocalizedStringTable strings;
    strings.Bind(InterfaceTables::kMenuStrings);

    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record = SaveSlotRecord();
    record.uPlayerType = 1;
    record.uPlayerMagicUpgrade = 3;
    // Two bits are set, which give the 2 in both pairs of "2/420 here 2/30".
    record.rStageCollectables[0] = 0x3;
    qzWorldManager::s_currentState = 11;
    qzTextComponent title, description;
    SetUpText(title);
    SetUpText(description);
    InventoryMenu::SetItemTexts(strings, 9, &title, &description);
    EXPECT_STREQ(title.m_renderObject.GetText(), "Magic");
    EXPECT_STREQ(description.m_renderObject.GetText(), "3 of 7 %n%i") << "%n is written out, and so is a conversion past the two values";
    // The title may be null; then only the description is filled.
    InventoryMenu::SetItemTexts(strings, 58, nullptr, &description);
    EXPECT_STREQ(description.m_renderObject.GetText(), "2/420 here 2/30");
}

class InventoryMenuTest : public StageInterfaceRig {
protected:
    void SetUp() override {
        StageInterfaceRig::SetUp();
        m_menu = std::make_unique<InventoryMenu>();
    }
    void TearDown() override {
        // The menu goes first, while the stage it works on still exists.
        m_menu.reset();
        StageInterfaceRig::TearDown();
    }
    void Frame(std::initializer_list<int> buttons = {}) {
        // The input has to be in place before the update, so that the menu sees the buttons in the
        // same frame. Nothing else of the stage is stepped here.
        Input(buttons);
        m_menu->Update(kStep);
    }
    // A press: one frame down, one up.
    void Press(int button) {
        Frame({button});
        // The released frame lets a second press of the same button count as a new press.
        Frame();
    }
    // Runs frames with no buttons down until the state is reached. It runs none if the menu is
    // already there, and returns false once the limit is used up.
    bool RunUntil(int32_t state, int limit = 120) {
        for (int i = 0; i < limit && m_menu->GetState() != state; ++i) Frame();
        return m_menu->GetState() == state;
    }
    int32_t SelectedKey() const {
        const qzMenuItem* item = m_menu->GetMenu() ? m_menu->GetMenu()->GetSelectedItem() : nullptr;
        // Zero stands for no menu as well as for nothing selected.
        return item ? item->m_key : 0;
    }
    int32_t CountPlays(int32_t scene, int32_t event) const {
        const auto& plays = m_sounds->Plays();
        // Both numbers of a play have to match, and the count covers the whole test so far, so a
        // test that wants only later plays takes a starting count first.
        return int32_t(std::count(plays.begin(), plays.end(), qzSoundRecorder::Play{scene, event}));
    }
    // Opens with select and runs the window open.
    void Open() {
        Press(kSelect);
        // A failed assertion leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(RunUntil(InventoryMenu::DefaultPage(Record().uPlayerType)));
    }

    std::unique_ptr<InventoryMenu> m_menu;
};

TEST_F(InventoryMenuTest, OpensOverTheStageOnlyWithTheModalSlotEmptyAndTabsBetweenPages) {
    qzTextComponent dialogue;  // another overlay holding the stage
    // Any object in the slot will do. With it taken, select must be ignored rather than replace
    // the other overlay.
    m_world->RequestTransition(tqWorld::kPause_Dialogue, &dialogue);
    Press(kSelect);
    EXPECT_EQ(m_menu->GetState(), InventoryMenu::kState_Closed);
    // The slot is emptied by hand, otherwise the next press would be refused as well.
    m_world->RequestTransition(tqWorld::kPause_None, nullptr);

    Press(kSelect);
    EXPECT_EQ(m_world->m_pauseKind, InventoryMenu::kOverlayKind);
    EXPECT_EQ(m_world->m_pPauseObject, m_menu.get());
    EXPECT_FALSE(m_world->m_bPauseObjectOwned) << "the HUD deletes its inventory";
    EXPECT_EQ(CountPlays(1, InventoryMenu::kOpenSound), 1);
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Relics));
    // Column 5, row 1 is the last cell of a grid of six columns and two rows, so finding it shows
    // the grid was built to its end.
    ASSERT_NE(m_menu->GetMenu()->FindItem(InventoryMenu::CellKey(5, 1)), nullptr) << "the twelve cells";

    Press(kB);
    EXPECT_EQ(m_menu->GetState(), InventoryMenu::kState_Gear);
    EXPECT_EQ(CountPlays(0, InventoryMenu::kTabSound), 1);
    EXPECT_EQ(m_menu->GetMenu()->FindItem(InventoryMenu::CellKey(0, 0)), nullptr) << "the relic cells went";
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(0));
    Press(kB);
    EXPECT_EQ(m_menu->GetState(), InventoryMenu::kState_Relics);

    Press(kSelect);
    // Closing has two stages: the menu's items go at once, while the window and the pause slot
    // stay until the closing run is over.
    EXPECT_EQ(m_menu->GetState(), InventoryMenu::kState_Closing);
    EXPECT_EQ(CountPlays(1, InventoryMenu::kCloseSound), 1);
    EXPECT_EQ(m_menu->GetMenu(), nullptr) << "torn down";
    ASSERT_NE(m_menu->GetFrame(), nullptr) << "the window outlives the menu to close";
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Closed));
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
    EXPECT_EQ(m_menu->GetFrame(), nullptr);
}

TEST_F(InventoryMenuTest, TheRelicCursorEquipsAsItMovesAndReopeningSelectsTheEquippedRelic) {
    // Bit n stands for relic n, so 0x0E sets bits 1, 2 and 3.
    Record().uSubWeaponCollected = 0x0Eu;  // relics 1 to 3
    Open();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(0, 0));
    EXPECT_EQ(m_player->GetSubWeapon(false), 1) << "the first cell's relic";

    Press(kDown);
    // Cells are numbered down each column, as column * 2 + row, and for this hero the relic is
    // that number plus one. Cell (0, 1) is slot 1 with relic 2, and cell (1, 1) is slot 3 with
    // relic 4.
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(0, 1));
    EXPECT_EQ(m_player->GetSubWeapon(false), 2);
    EXPECT_EQ(Record().uPlayerSubWeaponCurrent, 2u);
    EXPECT_EQ(Record().uPlayerSubWeaponSlotCurrent, 1u);
    EXPECT_EQ(CountPlays(0, InventoryMenu::kMoveSound), 1);
    Press(kRight);
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(1, 1));
    EXPECT_EQ(m_player->GetSubWeapon(false), 0) << "relic 4 is not owned: the cell equips nothing";
    // The slot follows the cursor even onto a cell that equips nothing.
    EXPECT_EQ(Record().uPlayerSubWeaponSlotCurrent, 3u);

    Press(kSelect);
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Closed));
    m_player->SetSubWeapon(3, false, false, true);
    // The two sources are made to disagree: relic 3 lies in slot 2, which is cell (1, 0), while
    // the remembered slot 0 is cell (0, 0).
    Record().uPlayerSubWeaponSlotCurrent = 0;
    Open();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(1, 0)) << "the equipped relic's cell, not the remembered one";
}

TEST_F(InventoryMenuTest, QuickSelectMovesTheCursorSilentlyAndACellPastTheGridCountsAsTheFirst) {
    // Bits 1 to 12 own a relic for each cell, so an empty cell cannot be the cause of what the
    // cursor does here.
    Record().uSubWeaponCollected = 0x1FFEu;
    // Valid slots are 0 to 11. On opening, 12 falls back to the first cell; further down, the same
    // value arriving while the menu is open leaves the cursor where it is.
    Record().uPlayerSubWeaponSlotCurrent = 12;
    Open();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(0, 0));
    const int32_t moves = CountPlays(0, InventoryMenu::kMoveSound);
    // The slot is changed from outside the menu, which picks it up in its next update. Slot 5 is 2
    // * 2 + 1, so the cursor goes to cell (2, 1).
    PlayerUtil::SetPlayerSubWeaponSlot(0, 5);
    Frame();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(2, 1));
    EXPECT_EQ(CountPlays(0, InventoryMenu::kMoveSound), moves);
    PlayerUtil::SetPlayerSubWeaponSlot(0, 12);
    Frame();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(2, 1)) << "12 is past the twelve cells";
}

TEST_F(InventoryMenuTest, TheAlchemistsWindowOpensTwoRowsAStep) {
    struct Case {
        uint32_t hero;
        uint32_t stepAmount;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 1}}) {
        // Each hero gets a new menu, so no state of the previous opening carries over.
        m_menu = std::make_unique<InventoryMenu>();
        Record().uPlayerType = c.hero;
        Press(kSelect);
        ASSERT_EQ(m_menu->GetState(), InventoryMenu::kState_Opening) << c.hero;
        ASSERT_NE(m_menu->GetFrame(), nullptr);
        EXPECT_EQ(m_menu->GetFrame()->m_stepAmount, c.stepAmount) << c.hero;
        EXPECT_FLOAT_EQ(m_menu->GetFrame()->m_stepTime, 1.0f / 60.0f);
        // The press has already run two updates, so this counts only the rest of the opening. The
        // ranges leave a few frames of slack but do not overlap: at most 8 for two rows a step, at
        // least 12 for one.
        int frames = 0;
        while (m_menu->GetState() == InventoryMenu::kState_Opening && frames < 100) Frame(), ++frames;
        EXPECT_EQ(m_menu->GetState(), InventoryMenu::DefaultPage(c.hero)) << c.hero;
        EXPECT_LE(frames, c.stepAmount == 2 ? 8 : 15) << c.hero;
        EXPECT_GE(frames, c.stepAmount == 2 ? 5 : 12) << c.hero;
        // The menu is left open on its page, so the pause slot is freed here for the next hero's
        // press.
        m_world->RequestTransition(tqWorld::kPause_None, nullptr);
    }
}

TEST_F(InventoryMenuTest, ConfirmClosesTheRelicAndGearPagesButNotTheAlchemyPage) {
    struct Case {
        uint32_t hero;
        bool toGear;
        bool closes;
    };
    // Hero 1 starts on the alchemy page and is the only case that stays open on confirm; the same
    // hero on the gear page closes like the others.
    for (const Case& c : {Case{0, false, true}, Case{0, true, true}, Case{1, false, false}, Case{1, true, true}}) {
        m_menu = std::make_unique<InventoryMenu>();
        m_world->RequestTransition(tqWorld::kPause_None, nullptr);
        Record().uPlayerType = c.hero;
        Open();
        if (c.toGear) Press(kB);
        Press(kA);
        EXPECT_EQ(m_menu->GetState() == InventoryMenu::kState_Closing, c.closes) << c.hero << " gear " << c.toGear;
    }
    EXPECT_EQ(m_menu->GetAlchemyPage(), nullptr) << "the gear page has no alchemist inventory";
}

TEST_F(InventoryMenuTest, AWideArmourTakesTwoGearCells) {
    Record().uPlayerArmor = 7;  // armour item 16
    Open();
    Press(kB);
    ASSERT_EQ(m_menu->GetState(), InventoryMenu::kState_Gear);
    const qzMenuItem* first = m_menu->GetMenu()->FindItem(InventoryMenu::GearKey(0));
    ASSERT_NE(first, nullptr);
    const qzMenuAction* action = first->FindComponent<qzMenuAction>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->m_spare, 16);
    // The check is on the action, not the item: the covered slot carries none, and the cursor
    // steps over it from 0 to 2 and back.
    EXPECT_EQ(m_menu->GetMenu()->FindAction(InventoryMenu::GearKey(1)), nullptr) << "slot 1 is the armour's right half";
    Press(kRight);
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(2));
    Press(kLeft);
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(0));
    Press(kLeft);
    // Left from the first slot goes to slot 5, the last of the row.
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(5)) << "the row wraps";
}

std::string TextOf(const qzTextComponent* text) {
    return text && text->m_renderObject.GetText() ? text->m_renderObject.GetText() : "<none>";
}

TEST_F(InventoryMenuTest, TheRelicPageShowsTheCostAndTheReapersUpgradedCurioItsLevelTwoText) {
    Record().uSubWeaponCollected = 0x04u;  // relic 2, cost 8
    // Slot 1 is cell (0, 1), where relic 2 lies, so the menu opens on the one owned relic.
    Record().uPlayerSubWeaponSlotCurrent = 1;
    Open();
    // For relics 1 to 3 the item number is the relic's number plus 32, so relic 2 is item 34. The
    // reaper's slot 14 further down is item 147 and does not follow this.
    EXPECT_EQ(TextOf(m_menu->GetTitleText()), MenuText(ItemDefines::Get(34).nameKey));
    EXPECT_EQ(TextOf(m_menu->GetMagicCostText()), "8");
    ASSERT_NE(m_menu->GetMagicIcon(), nullptr);
    EXPECT_NE(m_menu->GetMagicIcon()->m_visible, 0);
    // Up leads to relic 1, which is not owned. The texts become a single space rather than an
    // empty string, and the icon is hidden.
    Press(kUp);
    EXPECT_EQ(TextOf(m_menu->GetTitleText()), " ") << "an empty cell";
    EXPECT_EQ(TextOf(m_menu->GetMagicCostText()), " ");
    EXPECT_EQ(m_menu->GetMagicIcon()->m_visible, 0);
    Press(kSelect);
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Closed));

    m_menu = std::make_unique<InventoryMenu>();
    m_world->RequestTransition(tqWorld::kPause_None, nullptr);
    Record().uPlayerType = 2;
    Record().uSubWeaponCollected = 1u << 14 | 1u << 15;
    Record().rSubWeaponUpgradeLevel[15] = 1;
    // The reaper's cells count from 13: slot 2 is cell (1, 0) with relic 15, and slot 1 is cell
    // (0, 1) with relic 14.
    Record().uPlayerSubWeaponSlotCurrent = 2;  // slot 15
    Open();
    const qzMenuItem* upgrade = m_menu->GetMenu()->FindItemByName("upgrade_desc");
    ASSERT_NE(upgrade, nullptr) << "the curio is upgraded";
    EXPECT_EQ(TextOf(upgrade->FindComponent<qzTextComponent>()), MenuText("relic_spq_claw_desc_lvl2"));
    // Either a missing text or a hidden one is accepted.
    EXPECT_FALSE(m_menu->GetMagicCostText() && m_menu->GetMagicCostText()->IsVisible()) << "the reaper pays no magic";
    EXPECT_EQ(m_player->GetSubWeapon(false), 15);
    // Left and then down goes by way of cell (0, 0) to cell (0, 1). Up and right later take the
    // same way back, to show that the upgrade text is removed with the selection and built again.
    Press(kLeft);
    Press(kDown);  // slot 14, not upgraded
    EXPECT_EQ(m_player->GetSubWeapon(false), 14);
    EXPECT_EQ(TextOf(m_menu->GetTitleText()), MenuText(ItemDefines::Get(147).nameKey));
    EXPECT_EQ(m_menu->GetMenu()->FindItemByName("upgrade_desc"), nullptr);
    Press(kUp);
    Press(kRight);  // back to the upgraded curio
    EXPECT_EQ(m_player->GetSubWeapon(false), 15);
    EXPECT_NE(m_menu->GetMenu()->FindItemByName("upgrade_desc"), nullptr);
}

TEST_F(InventoryMenuTest, TheAlchemistsRelicHeapShowsTheOwnedRelicsWithTheTradedOnesMarked) {
    Record().uPlayerType = 1;
    Record().uSubWeaponCollected = 1u << 1 | 1u << 3;
    // Relic 3 is both owned and turned in: it keeps its place in the heap and only gains an
    // overlay.
    Record().uSubWeaponTurnedIn = 1u << 3;
    Open();
    Press(kB);
    ASSERT_EQ(m_menu->GetState(), InventoryMenu::kState_Gear);
    ItemIcon* first = m_menu->GetExtraIcon(0);
    ItemIcon* second = m_menu->GetExtraIcon(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The icons are packed by owned relics, so two relics leave the third place null.
    EXPECT_EQ(m_menu->GetExtraIcon(2), nullptr);
    EXPECT_EQ(first->m_itemType, 33);
    EXPECT_EQ(second->m_itemType, 35);
    // This comes to 7.2 - 10.8 = -3.6. The factor 3 matches the relic's number, not its second
    // place among the icons.
    EXPECT_FLOAT_EQ(second->GetPosition().x, 2.4f * 3.0f - 10.8f);
    EXPECT_EQ(first->m_pOverlay, nullptr);
    EXPECT_NE(second->m_pOverlay, nullptr) << "relic 3 was traded in";
    Press(kRight);
    EXPECT_EQ(m_menu->GetExtraIcon(0), nullptr) << "the extras go with the selection";
}

TEST_F(InventoryMenuTest, TheCrownedHerosInventoryIsTheDeckEditorWhoseExitClosesIt) {
    Record().uPlayerType = 3;
    Press(kSelect);
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Deck));
    EXPECT_EQ(m_menu->GetMenu(), nullptr) << "no pages of its own";
    ASSERT_NE(m_menu->GetDeckEditor(), nullptr);
    EXPECT_TRUE(m_menu->GetDeckEditor()->IsCrownMode());
    EXPECT_FALSE(qzRenderPass::Get(qzRenderPass::kPass_World)->m_enabled) << "the world is hidden behind it";
    // It stays until the player backs out of it.
    EXPECT_FALSE(RunUntil(InventoryMenu::kState_Closed, 30));
    // On the other pages this button changes tabs; here it goes to the deck editor, and leaving
    // the editor is what closes the inventory.
    Press(kB);
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Closed));
    // The pass is shared by the whole renderer, so a menu that closed without enabling it would
    // leave the world undrawn.
    EXPECT_TRUE(qzRenderPass::Get(qzRenderPass::kPass_World)->m_enabled);
    EXPECT_EQ(CountPlays(1, InventoryMenu::kCloseSound), 1);
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(m_menu->GetDeckEditor(), nullptr);
}

TEST_F(InventoryMenuTest, OtherLanguagesMoveTheTabsAndTexts) {
    struct Case {
        uint32_t language;
        InventoryMenu::LanguageOffsets offsets;
    };
    // English is the zero layout the others are measured from. Japanese is the only row here that
    // also moves the description and the magic cost.
    const Case cases[] = {
        {kLanguage_English, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {kLanguage_French, {-1.2f, -2.8f, 0.3f, 0.0f, 0.0f}},
        {kLanguage_German, {-1.6f, -3.2f, 0.7f, 0.0f, 0.0f}},
        {kLanguage_JapaneseKanji, {-1.2f, -2.8f, 0.6f, -0.4f, 0.2f}},
        {kLanguage_Russian, {-1.2f, -2.8f, 0.6f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // The offsets come from a static function of the language alone, so no window has to be
        // opened for each case.
        const InventoryMenu::LanguageOffsets o = InventoryMenu::GetLanguageOffsets(c.language);
        EXPECT_FLOAT_EQ(o.tabLeft, c.offsets.tabLeft) << c.language;
        EXPECT_FLOAT_EQ(o.tabRight, c.offsets.tabRight) << c.language;
        EXPECT_FLOAT_EQ(o.tabButton, c.offsets.tabButton) << c.language;
        EXPECT_FLOAT_EQ(o.description, c.offsets.description) << c.language;
        EXPECT_FLOAT_EQ(o.magicCost, c.offsets.magicCost) << c.language;
    }
}

}  // namespace inventory_menu_test
