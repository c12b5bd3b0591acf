// The stage inventory: opening over the stage as its modal object, the relic cursor equipping as it moves, the
// quick-select follow, the tabs, the window's opening speed, which pages confirm closes, the wide armour's two
// cells, and the gear items' texts through the checked formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hud/InterfaceRig.h"
#include "hud/InventoryMenu.h"
#include "hud/PlagueInventoryMenu.h"
#include "hud/TiledRectAnim.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzLocalizedStringTable.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace inventory_menu_test {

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
        // The kit writes these keys with the key as the text: give them formats.
        const size_t row = size_t(std::find(recipe.rows.begin(), recipe.rows.end(), key) - recipe.rows.begin());
        ASSERT_LT(row, recipe.rows.size()) << key;
        recipe.cells[row] = {text, "FR", text};
    }
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(recipe));
    qzLocalizedStringTable strings;
    strings.Bind(InterfaceTables::kMenuStrings);

    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record = SaveSlotRecord();
    record.uPlayerType = 1;
    record.uPlayerMagicUpgrade = 3;
    record.rStageCollectables[0] = 0x3;
    qzWorldManager::s_currentState = 11;
    qzTextComponent title, description;
    SetUpText(title);
    SetUpText(description);
    InventoryMenu::SetItemTexts(strings, 9, &title, &description);
    EXPECT_STREQ(title.m_renderObject.GetText(), "Magic");
    EXPECT_STREQ(description.m_renderObject.GetText(), "3 of 7 %n%i") << "%n is written out, and so is a conversion past the two values";
    InventoryMenu::SetItemTexts(strings, 58, nullptr, &description);
    EXPECT_STREQ(description.m_renderObject.GetText(), "2/420 here 2/30");
}

class InventoryTestPlayer : public Player {
public:
    explicit InventoryTestPlayer(tqEnv* env)
        : Player("InventoryTestPlayer", env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0) {}
};

class InventoryMenuTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        SessionManager::Get()->Reset();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        m_world = std::make_unique<tqWorld>(nullptr, 0);
        m_player = std::make_unique<InventoryTestPlayer>(m_world->m_pEnv);
        m_world->m_pEnv->m_pPlayer[0] = m_player.get();
        m_menu = std::make_unique<InventoryMenu>();
    }
    void TearDown() override {
        m_menu.reset();
        m_world->m_pEnv->m_pPlayer[0] = nullptr;
        m_player.reset();
        m_world.reset();
        qzWorldManager::s_currentState = 0;
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        InterfaceRig::TearDown();
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    void Frame(std::initializer_list<int> buttons = {}) {
        Input(buttons);
        m_menu->Update(kStep);
    }
    // A press: one frame down, one up.
    void Press(int button) {
        Frame({button});
        Frame();
    }
    bool RunUntil(int32_t state, int limit = 120) {
        for (int i = 0; i < limit && m_menu->GetState() != state; ++i) Frame();
        return m_menu->GetState() == state;
    }
    int32_t SelectedKey() const {
        const qzMenuItem* item = m_menu->GetMenu() ? m_menu->GetMenu()->GetSelectedItem() : nullptr;
        return item ? item->m_key : 0;
    }
    int32_t CountPlays(int32_t scene, int32_t event) const {
        const auto& plays = m_sounds->Plays();
        return int32_t(std::count(plays.begin(), plays.end(), qzSoundRecorder::Play{scene, event}));
    }
    // Opens with select and runs the window open.
    void Open() {
        Press(kSelect);
        ASSERT_TRUE(RunUntil(InventoryMenu::DefaultPage(Record().uPlayerType)));
    }

    std::unique_ptr<tqWorld> m_world;
    std::unique_ptr<InventoryTestPlayer> m_player;
    std::unique_ptr<InventoryMenu> m_menu;
    SaveSlotRecord m_savedRecord;
};

TEST_F(InventoryMenuTest, OpensOverTheStageOnlyWithTheModalSlotEmptyAndTabsBetweenPages) {
    qzTextComponent dialogue;  // another overlay holding the stage
    m_world->RequestTransition(tqWorld::kPause_Dialogue, &dialogue);
    Press(kSelect);
    EXPECT_EQ(m_menu->GetState(), InventoryMenu::kState_Closed);
    m_world->RequestTransition(tqWorld::kPause_None, nullptr);

    Press(kSelect);
    EXPECT_EQ(m_world->m_pauseKind, InventoryMenu::kOverlayKind);
    EXPECT_EQ(m_world->m_pPauseObject, m_menu.get());
    EXPECT_FALSE(m_world->m_bPauseObjectOwned) << "the HUD deletes its inventory";
    EXPECT_EQ(CountPlays(1, InventoryMenu::kOpenSound), 1);
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Relics));
    ASSERT_NE(m_menu->GetMenu()->FindItem(InventoryMenu::CellKey(5, 1)), nullptr) << "the twelve cells";

    Press(kB);
    EXPECT_EQ(m_menu->GetState(), InventoryMenu::kState_Gear);
    EXPECT_EQ(CountPlays(0, InventoryMenu::kTabSound), 1);
    EXPECT_EQ(m_menu->GetMenu()->FindItem(InventoryMenu::CellKey(0, 0)), nullptr) << "the relic cells went";
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(0));
    Press(kB);
    EXPECT_EQ(m_menu->GetState(), InventoryMenu::kState_Relics);

    Press(kSelect);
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
    Record().uSubWeaponCollected = 0x0Eu;  // relics 1 to 3
    Open();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(0, 0));
    EXPECT_EQ(m_player->GetSubWeapon(false), 1) << "the first cell's relic";

    Press(kDown);
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(0, 1));
    EXPECT_EQ(m_player->GetSubWeapon(false), 2);
    EXPECT_EQ(Record().uPlayerSubWeaponCurrent, 2u);
    EXPECT_EQ(Record().uPlayerSubWeaponSlotCurrent, 1u);
    EXPECT_EQ(CountPlays(0, InventoryMenu::kMoveSound), 1);
    Press(kRight);
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(1, 1));
    EXPECT_EQ(m_player->GetSubWeapon(false), 0) << "relic 4 is not owned: the cell equips nothing";
    EXPECT_EQ(Record().uPlayerSubWeaponSlotCurrent, 3u);

    Press(kSelect);
    ASSERT_TRUE(RunUntil(InventoryMenu::kState_Closed));
    m_player->SetSubWeapon(3, false, false, true);
    Record().uPlayerSubWeaponSlotCurrent = 0;
    Open();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(1, 0)) << "the equipped relic's cell, not the remembered one";
}

TEST_F(InventoryMenuTest, QuickSelectMovesTheCursorSilentlyAndACellPastTheGridCountsAsTheFirst) {
    Record().uSubWeaponCollected = 0x1FFEu;
    Record().uPlayerSubWeaponSlotCurrent = 12;
    Open();
    EXPECT_EQ(SelectedKey(), InventoryMenu::CellKey(0, 0));
    const int32_t moves = CountPlays(0, InventoryMenu::kMoveSound);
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
        m_menu = std::make_unique<InventoryMenu>();
        Record().uPlayerType = c.hero;
        Press(kSelect);
        ASSERT_EQ(m_menu->GetState(), InventoryMenu::kState_Opening) << c.hero;
        ASSERT_NE(m_menu->GetFrame(), nullptr);
        EXPECT_EQ(m_menu->GetFrame()->m_stepAmount, c.stepAmount) << c.hero;
        EXPECT_FLOAT_EQ(m_menu->GetFrame()->m_stepTime, 1.0f / 60.0f);
        int frames = 0;
        while (m_menu->GetState() == InventoryMenu::kState_Opening && frames < 100) Frame(), ++frames;
        EXPECT_EQ(m_menu->GetState(), InventoryMenu::DefaultPage(c.hero)) << c.hero;
        EXPECT_LE(frames, c.stepAmount == 2 ? 8 : 15) << c.hero;
        EXPECT_GE(frames, c.stepAmount == 2 ? 5 : 12) << c.hero;
        m_world->RequestTransition(tqWorld::kPause_None, nullptr);
    }
}

TEST_F(InventoryMenuTest, ConfirmClosesTheRelicAndGearPagesButNotTheAlchemyPage) {
    struct Case {
        uint32_t hero;
        bool toGear;
        bool closes;
    };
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
    EXPECT_EQ(m_menu->GetMenu()->FindAction(InventoryMenu::GearKey(1)), nullptr) << "slot 1 is the armour's right half";
    Press(kRight);
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(2));
    Press(kLeft);
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(0));
    Press(kLeft);
    EXPECT_EQ(SelectedKey(), InventoryMenu::GearKey(5)) << "the row wraps";
}

}  // namespace inventory_menu_test
