// The magic mirror's stage rules: which rows are listed and where, which row is selected when the list is built,
// what counts as cleared and how the activation ends; then the menu itself in a world: the modal slot, the
// listed items, the locked mirror, the information and confirmation dialogues, and the activation's timeline.
#include "frontend/MirrorMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bosses/DarkAcolyteBoss.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzLayerWriter.h"
#include "frontend/WorldMenuRig.h"
#include "hud/TiledRectAnim.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "qzAnimComponent.h"
#include "qzFont.h"
#include "qzHashString.h"
#include "qzLayerManager.h"
#include "qzMenuItem.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "towns/MirrorAcolyteNPC.h"

namespace mirror_menu_test {

// Progress bits of the eight bosses the count reads (bits 1 to 8), the plains (bit 0) and the tower top (bit 9).
constexpr uint32_t kPlains = 1u;
constexpr uint32_t kEightBosses = 0x1FEu;
constexpr uint32_t kTowerTop = 0x200u;
// Taking bit 8 off leaves 0xFE, one boss short of the full eight, so a case built on it sits just
// below the point where the tower is listed.
constexpr uint32_t kSevenBosses = kEightBosses & ~0x100u;

// Spot-checks five of the eleven rows. The state is what a warp to the stage requests, and the bit
// is a mask tested against the progress flags, not a bit number: 512 is bit 9, the tower top.
TEST(MirrorStageTable, ElevenRowsWithTheirStatesAndBits) {
    struct Spot {
        int32_t row, state;
        uint32_t bit;
        const char* stage;
    };
    const Spot spots[] = {{0, 13, 128, "mmap_village"}, {4, 11, 1, "mmap_plains"}, {5, 20, 512, "mmap_tower1"},
                          {6, 22, 2048, "mmap_tower4"}, {10, 19, 4, "mmap_flying"}};
    for (const Spot& s : spots) {
        const MirrorStageRow& row = MirrorMenu::GetRow(s.row);
        EXPECT_EQ(row.m_gameState, s.state) << s.row;
        EXPECT_EQ(row.m_progressBit, s.bit) << s.row;
        EXPECT_STREQ(row.m_stageNameKey, s.stage) << s.row;
    }
    // A row may leave a bank null, so code that loads portraits or busts by row has to allow for
    // it.
    EXPECT_EQ(MirrorMenu::GetRow(5).m_portraitBank, nullptr);
    EXPECT_EQ(MirrorMenu::GetRow(6).m_bustBank, nullptr);
    EXPECT_EQ(MirrorMenu::kRows, 11);
}

// Checks the stage count, the places and the tower's presence together, because the places follow
// from the count alone: a new stage shifts the whole list.
TEST(MirrorMenuList, TheBossesBeatenDecideTheStagesAndTheirPlaces) {
    struct Case {
        bool locked;
        uint32_t progress;
        int32_t count;
        float firstX, lastX;
        bool towerListed;
    };
    // The places are 2.4 apart and centred on -1.5, so the first is at -1.5 - 1.2 * (count - 1).
    // Nine stages give -1.5 - 9.6 = -11.1 and a last place of 8.1; two give -2.7 and -0.3. The
    // locked list stays at two however much progress there is.
    const Case cases[] = {
        {false, kSevenBosses | kPlains, 9, -11.1f, 8.1f, false},
        {false, kEightBosses, 10, -12.3f, 9.3f, true},
        {false, kEightBosses | kTowerTop, 11, -13.5f, 10.5f, true},
        {false, kTowerTop, 9, -11.1f, 8.1f, false},  // the tower top needs the eight bosses too
        {true, kEightBosses | kTowerTop, 2, -2.7f, -0.3f, false},
    };
    for (const Case& c : cases) {
        // ListRows fills the caller's array and returns how many entries it wrote, so the array
        // needs room for kMaxListed and entries past the count must not be read.
        int32_t rows[MirrorMenu::kMaxListed];
        const int32_t count = MirrorMenu::ListRows(c.locked, c.progress, rows);
        EXPECT_EQ(count, c.count) << c.progress;
        // StageCount works without the list, so it has to agree with ListRows for the same lock
        // and progress.
        EXPECT_EQ(MirrorMenu::StageCount(c.locked, c.progress), c.count) << c.progress;
        EXPECT_NEAR(MirrorMenu::ListItemX(0, count), c.firstX, 1e-4f) << c.progress;
        EXPECT_NEAR(MirrorMenu::ListItemX(count - 1, count), c.lastX, 1e-4f) << c.progress;
        bool tower = false;
        // The entries are row numbers, so the stage is looked up through GetRow and not by its
        // place in the list.
        for (int32_t i = 0; i < count; ++i) tower = tower || strcmp(MirrorMenu::GetRow(rows[i]).m_stageNameKey, "mmap_tower1") == 0;
        EXPECT_EQ(tower, c.towerListed) << c.progress;
    }
    int32_t rows[MirrorMenu::kMaxListed];
    // Place and row number differ here: places 0 and 1 hold rows 3 and 4. Anything that takes a
    // place for a row goes wrong on a locked mirror.
    ASSERT_EQ(MirrorMenu::ListRows(true, 0, rows), 2);
    EXPECT_EQ(rows[0], 3);
    EXPECT_EQ(rows[1], 4);
}

// The remembered row comes first, then the row whose node key matches the saved one, then row 0. A
// match counts only if the row is in the list passed in, which is why the key of tower1 falls back
// to row 0 with no progress.
TEST(MirrorMenuList, TheSelectionFollowsTheSavedNodeKeyAndFallsBackToTheFirstRow) {
    int32_t rows[MirrorMenu::kMaxListed];
    const int32_t count = MirrorMenu::ListRows(false, 0, rows);
    const uint32_t plains = qzHashString("plains");
    EXPECT_EQ(MirrorMenu::NodeKeyOf(4), plains);
    struct Case {
        bool locked;
        int32_t remembered;
        uint32_t node;
        int32_t row;
    };
    // A remembered row of -1 means there is none. In the case with 8 the saved node still names
    // the plains, row 4, so the answer 8 shows that the remembered row wins.
    const Case cases[] = {
        {false, -1, plains, 4},
        {false, -1, qzHashString("ironwhale"), 9},
        {false, -1, 12345u, 0},                      // no row has the key
        {false, -1, qzHashString("tower1"), 0},      // not listed before the eighth boss
        {false, 8, plains, 8},                       // back from the information dialogue
        {true, -1, plains, 4},
    };
    for (const Case& c : cases) {
        int32_t locked[MirrorMenu::kMaxListed];
        // The locked list is built apart from the open one, because InitialRow must be given the
        // list that goes with its locked argument.
        const int32_t lockedCount = MirrorMenu::ListRows(true, 0, locked);
        const int32_t row = c.locked ? MirrorMenu::InitialRow(true, c.remembered, c.node, locked, lockedCount)
                                     : MirrorMenu::InitialRow(false, c.remembered, c.node, rows, count);
        EXPECT_EQ(row, c.row) << c.node << " " << c.remembered;
    }
}

// An ambush needs an exact stage of progress, an uncleared stage and its own dialogue bit unset:
// bit 13 for the one after three bosses, bit 14 for the one after six. When one of these fails,
// the activation ends in a warp.
TEST(MirrorMenuActivation, TheThirdAndSixthBossesAmbushUntilTheirDialogueBitIsSet) {
    constexpr uint32_t kThreeBosses = 0x2u | 0x4u | 0x8u;
    constexpr uint32_t kSixBosses = 0x7Eu;
    constexpr uint32_t kBit13 = 1u << 13, kBit14 = 1u << 14;
    struct Case {
        int32_t cutscene;
        uint32_t progress;
        int32_t row;
        uint32_t dialogue;
        int32_t kind;
    };
    // Row 3 is cleared by bit 8, which 0x7E does not hold, so after six bosses it still counts as
    // uncleared and gives the whip. Cutscenes 104 and 111 outrank the count: 104 gives the dark
    // acolyte with no boss beaten, and 111 gives the whip where three bosses alone would give the
    // dark acolyte.
    const Case cases[] = {
        {0, kThreeBosses, 4, 0, MirrorMenu::kActivation_DarkAcolyte},
        {0, kThreeBosses, 4, kBit13, MirrorMenu::kActivation_Warp},
        {0, kThreeBosses, 2, 0, MirrorMenu::kActivation_Warp},  // cleared: Zavodudov's bit 2 is set
        {0, kThreeBosses | kPlains, 4, 0, MirrorMenu::kActivation_Warp},
        {0, kSixBosses, 3, 0, MirrorMenu::kActivation_Whip},
        {0, kSixBosses, 3, kBit14, MirrorMenu::kActivation_Warp},
        {104, 0, 4, 0, MirrorMenu::kActivation_DarkAcolyte},
        {111, kThreeBosses, 4, 0, MirrorMenu::kActivation_Whip},
        {0, 0, 4, 0, MirrorMenu::kActivation_Warp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MirrorMenu::ChooseActivationKind(c.cutscene, c.progress, c.row, c.dialogue), c.kind)
            << c.cutscene << " " << c.progress << " " << c.row << " " << c.dialogue;
    }
}

// The key is put together from two independent parts: the row picks the stem, and variant 1
// appends Dark to it. Any stem therefore needs a dialogue row in both forms.
TEST(MirrorMenuRules, TheConfirmationAsksByTheStagesKindAndTheLightsCycleFourColours) {
    struct Case {
        int32_t row, variant;
        const char* key;
    };
    const Case cases[] = {{5, 0, "mirror_selectentrance"}, {4, 0, "mirror_selectthe"}, {0, 0, "mirror_select"},
                          {0, 1, "mirror_selectDark"}, {5, 1, "mirror_selectentranceDark"}};
    for (const Case& c : cases) {
        char key[64];
        MirrorMenu::ConfirmationKey(c.row, c.variant, key, sizeof(key));
        EXPECT_STREQ(key, c.key) << c.row << " " << c.variant;
    }
    // Each colour holds for two units of phase; the fifth pair starts the cycle again.
    EXPECT_EQ(MirrorSpin::CycleColour(0.0f), 0xFF3B1222u);
    // The index is the phase halved, rounded down and taken modulo four, so a boundary belongs to
    // the next colour: 1.9 gives 0 and 2.0 gives 1, while 5.5 gives 2 and 8.0 gives 4, which wraps
    // to 0.
    EXPECT_EQ(MirrorSpin::CycleColour(1.9f), 0xFF3B1222u);
    EXPECT_EQ(MirrorSpin::CycleColour(2.0f), 0xFFC42840u);
    EXPECT_EQ(MirrorSpin::CycleColour(5.5f), 0xFFFC4868u);
    EXPECT_EQ(MirrorSpin::CycleColour(7.0f), 0xFFFC789Cu);
    EXPECT_EQ(MirrorSpin::CycleColour(8.0f), 0xFF3B1222u);
}

// Runs a real MirrorMenu in a small world. The helpers drive it through button presses and frames,
// as a player would, so they depend on the menu's state: OpenOn starts from a menu that is not
// open, and Answer expects the confirmation to be running.
class MirrorMenuTest : public WorldMenuRig {
protected:
    void SetUp() override {
        // The order matters: the base set-up first, then the mirror's layout into the folder, then
        // the world, so that the layout is in place before a test makes a menu.
        PaletteInterfaceRig::SetUp();
        m_folder->Write(fixture::kMirrorMenuLayout, fixture::WriteMenuLayout(fixture::MirrorMenuLayoutRecipe()));
        SetUpWorld(GAMESTATE_SIMPLE_GYM);
        // The session manager is a singleton that outlives the test, and a warp overwrites its
        // saved state, so both fields are kept here for TearDown to put back.
        m_savedStateId = SessionManager::Get()->m_savedStateId;
        m_savedStateFlag = SessionManager::Get()->m_savedStateFlag;
    }
    void TearDown() override {
        // Both name codes are cleared here and not at the end of the tests that set them, so a
        // test that stops at a failed assertion does not leave the next one with a locked or
        // non-saving mirror.
        SessionManager::Get()->SetNameCode(MirrorMenu::kLockedNameCode, false);
        SessionManager::Get()->SetNameCode(MirrorMenu::kNoSaveNameCode, false);
        SessionFieldsRestore();
        WorldMenuRig::TearDown();
    }
    void SessionFieldsRestore() {
        SessionManager& session = *SessionManager::Get();
        session.m_savedStateId = m_savedStateId;
        session.m_savedStateFlag = m_savedStateFlag;
    }
    // The mirror's dialogue rows of the fixture kit.
    void LoadDialogue() {
        fixture::StringTableRecipe table = fixture::DemoDialogueRecipe();
        // The mirror's rows are added to the recipe before it is loaded, since the rig takes the
        // finished table.
        fixture::AddMirrorDialogue(table);
        WorldMenuRig::LoadDialogue(table);
    }
    // Waits for the question's answers, then picks yes (or no: back moves to the last answer first).
    void Answer(MirrorMenu& menu, bool yes) {
        const DialogueManager& dialogue = DialogueManager::Get();
        // The option count stays 0 until the question has got as far as its answers, hence the
        // wait of up to 600 frames. The assertion after it leaves this helper only; the calling
        // test carries on to its own next check.
        for (int i = 0; i < 600 && dialogue.GetOptionCount() == 0; ++i) Frame(menu);
        ASSERT_EQ(dialogue.GetOptionCount(), 2u);
        if (!yes) Press(menu, kB);
        Press(menu, kA);
    }
    // Gives the row only while the menu's selected item is one of the listed stages. It gives -1
    // when there is no menu, as during a dialogue, or when another item has the selection, so a
    // stale row number cannot pass for a selection.
    int32_t SelectedRow(MirrorMenu& menu) const {
        qzMenuItem* selected = menu.GetMenu() ? menu.GetMenu()->GetSelectedItem() : nullptr;
        for (int32_t n = 0; n < MirrorMenu::kMaxListed; ++n) {
            if (selected && selected == menu.GetListItem(n)) return menu.GetSelectedRow();
        }
        return -1;
    }
    // Opened and browsing, with the selection moved right this many times.
    void OpenOn(MirrorMenu& menu, int32_t variant, int32_t rights) {
        // The moves count places in the list, not row numbers. With the towers unlisted, one move
        // right from row 4 skips rows 5 and 6.
        menu.Open(variant);
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Browsing));
        for (int32_t i = 0; i < rights; ++i) Press(menu, kRight);
    }

    int32_t m_savedStateId = 0;
    uint8_t m_savedStateFlag = 0;
};

// Goes through a full opening and closing for three amounts of progress, with a new menu each
// time, so every pass also relies on the one before having freed the modal slot.
TEST_F(MirrorMenuTest, TheBossesBeatenListTheStagesAtTheirPlacesAndClosingGivesTheModalSlotBack) {
    struct Case {
        uint32_t progress;
        int32_t count;
        float firstX, lastX;
        bool rightArrow;
        const char* lastStage;
    };
    const Case cases[] = {{kSevenBosses | kPlains, 9, -11.1f, 8.1f, false, "mmap_flying"},
                          {kEightBosses, 10, -12.3f, 9.3f, false, "mmap_flying"},
                          {kEightBosses | kTowerTop, 11, -13.5f, 10.5f, true, "mmap_flying"}};
    for (const Case& c : cases) {
        // The flags are set before the menu is made, because the stage count is asked for before
        // Open.
        Record().uProgressFlags = c.progress;
        MirrorMenu menu;
        EXPECT_EQ(menu.GetStageCount(), c.count) << c.progress;
        menu.Open(0);
        // Open takes the slot at once, before any frame has run, so nothing else can claim the
        // pause while the windows are still widening.
        EXPECT_EQ(m_world->m_pauseKind, MirrorMenu::kModalKind);
        EXPECT_EQ(m_world->m_pPauseObject, static_cast<qzComponent*>(&menu));
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Browsing)) << c.progress;
        EXPECT_TRUE(m_world->m_bModalMenuOpen);
        for (int32_t n = 0; n < MirrorMenu::kMaxListed; ++n) {
            // Places past the count stay null, so a loop up to kMaxListed has to test each item.
            EXPECT_EQ(menu.GetListItem(n) != nullptr, n < c.count) << c.progress << " item " << n;
        }
        ASSERT_NE(menu.GetListItem(c.count - 1), nullptr);
        EXPECT_NEAR(menu.GetListItem(0)->GetTransform()->m_position.x, c.firstX, 1e-4f) << c.progress;
        EXPECT_NEAR(menu.GetListItem(c.count - 1)->GetTransform()->m_position.x, c.lastX, 1e-4f) << c.progress;
        ASSERT_NE(menu.GetArrow(1), nullptr);
        // Ten stages still need no arrow; the right one appears with the eleventh. The left one
        // stays hidden because the first stage is selected.
        EXPECT_EQ(menu.GetArrow(1)->m_visible != 0, c.rightArrow) << c.progress;
        EXPECT_EQ(menu.GetArrow(0)->m_visible, 0);
        // Left from the first stage wraps to the last.
        Press(menu, kLeft);
        // The last place is 8, 9 or 10 depending on the progress, but it holds row 10 each time:
        // unlisted rows leave no gap and the others keep their numbers.
        EXPECT_EQ(menu.GetSelectedRow(), 10) << c.progress;
        // Only the start is compared, since the text goes on with a second line for the boss or
        // the cleared mark.
        EXPECT_EQ(Text(menu.GetStageNameText()).substr(0, MenuText(c.lastStage).size()), MenuText(c.lastStage));

        Press(menu, kB);
        Frame(menu);
        EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Closing);
        EXPECT_EQ(m_world->m_pauseKind, MirrorMenu::kModalKind) << "held until the windows have closed";
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Closed));
        // The menu is destroyed at the end of this pass, so a slot that still pointed at it would
        // leave the world paused by an object that is gone.
        EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
        EXPECT_EQ(m_world->m_pPauseObject, nullptr);
        EXPECT_FALSE(m_world->m_bModalMenuOpen);
        EXPECT_EQ(menu.GetWindowFrame(0), nullptr);
    }
}

// Follows the opening frame by frame: the middle window, 1, widens first, and the side windows, 0
// and 2, exist from the start but stay hidden until there is information to show in them.
TEST_F(MirrorMenuTest, TheOpeningWindowsWidenWithTheSideWindowsHiddenUntilTheInfoIsBuilt) {
    MirrorMenu menu;
    menu.Open(0);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Opening);
    EXPECT_EQ(m_sounds->Count(MirrorMenu::kSound_Open), 1);
    ASSERT_NE(menu.GetWindowFrame(1), nullptr);
    EXPECT_EQ(menu.GetWindowFrame(1)->m_mode, TiledRectAnim::kMode_Opening);
    EXPECT_FALSE(menu.GetWindowFrame(0)->IsVisible());
    EXPECT_FALSE(menu.GetWindowFrame(2)->IsVisible());
    // At sixty frames a second the 16 frames so far make about 0.27 s and the five that follow
    // make 0.35 s, so the two state checks stand on either side of the 0.3 s.
    for (int i = 0; i < 15; ++i) Frame(menu);
    EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Opening) << "0.3 s before the info";
    for (int i = 0; i < 5; ++i) Frame(menu);
    EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Browsing);
    EXPECT_TRUE(menu.GetWindowFrame(0)->IsVisible());
    EXPECT_TRUE(menu.GetWindowFrame(2)->IsVisible());
    EXPECT_EQ(m_sounds->Count(MirrorMenu::kSound_Opened), 1);
    EXPECT_EQ(m_sounds->Count(MirrorMenu::kSound_Move), 0) << "the first selection is silent";
    Press(menu, kRight);
    EXPECT_EQ(m_sounds->Count(MirrorMenu::kSound_Move), 1);
}

TEST_F(MirrorMenuTest, TheLockedMirrorListsTheShipAndThePlainsSelectsThePlainsAndBackStaysOpen) {
    SessionManager::Get()->SetNameCode(MirrorMenu::kLockedNameCode, true);
    // The saved node is the ship's, row 3, which is in the locked list too. That the plains, row
    // 4, are selected all the same shows that a locked mirror does not follow the saved node.
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(3);
    MirrorMenu menu;
    EXPECT_TRUE(menu.IsLocked());
    OpenOn(menu, 0, 0);
    EXPECT_EQ(SelectedRow(menu), 4);
    EXPECT_EQ(menu.GetListItem(2), nullptr);
    qzMenuItem* exit = menu.GetMenu()->FindItemByName("info_exit");
    ASSERT_NE(exit, nullptr);
    // The exit item is still there but hidden, as back does nothing here, and the play item takes
    // over its x so that no gap is left.
    EXPECT_FALSE(exit->m_visible);
    qzMenuItem* play = menu.GetMenu()->FindItemByName("info_play");
    ASSERT_NE(play, nullptr);
    EXPECT_FLOAT_EQ(play->GetTransform()->m_position.x, exit->GetTransform()->m_position.x);
    Press(menu, kLeft);
    EXPECT_EQ(SelectedRow(menu), 3);
    Press(menu, kB);
    // Half a second of frames gives a closing time to show itself; the state and the modal slot
    // must both be unchanged after it.
    for (int i = 0; i < 30; ++i) Frame(menu);
    EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Browsing);
    EXPECT_EQ(m_world->m_pauseKind, MirrorMenu::kModalKind);
}

// Opens the same menu object twice with a change of progress in between, so Open has to read the
// flags afresh and not keep what it built the first time.
TEST_F(MirrorMenuTest, TheSelectedStageShowsItsBossOrThatItIsClearedAndItsGold) {
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(4);
    MirrorMenu menu;
    OpenOn(menu, 0, 0);
    ASSERT_EQ(SelectedRow(menu), 4);
    EXPECT_EQ(Text(menu.GetStageNameText()), MenuText("mmap_plains") + "\n" + MenuText("mmap_blackostrel"));
    ASSERT_NE(menu.GetGoldText(), nullptr);
    EXPECT_TRUE(menu.GetGoldText()->IsVisible());
    EXPECT_EQ(Text(menu.GetGoldText()), "1000");
    EXPECT_TRUE(menu.GetMoneyIcon()->m_visible);
    Press(menu, kB);
    ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Closed));

    Record().uProgressFlags = kPlains;
    OpenOn(menu, 0, 0);
    ASSERT_EQ(SelectedRow(menu), 4);
    EXPECT_EQ(Text(menu.GetStageNameText()), MenuText("mmap_plains") + "\n" + MenuText("map_clear"));
    // For a cleared stage the gold text and its icon are hidden, not removed, so the pointers stay
    // valid.
    EXPECT_FALSE(menu.GetGoldText()->IsVisible());
    EXPECT_FALSE(menu.GetMoneyIcon()->m_visible);
}

TEST_F(MirrorMenuTest, TheBustHangsHalfItsHeightBelowTheMirrorAndTheSkullsOfTheStageAreCounted) {
    // 48 pixels high: 3 units, half of them below the bust's place 4 above and 4.5 before the mirror (the world
    // here has no named points: the mirror stands at the origin).
    fixture::AnbRecipe bust;
    bust.images = {fixture::SolidAnbImage(32, 48, 0xFF808080u)};
    bust.sequences = {fixture::StillAnbSequence("idle", 1)};
    // One bust image serves both rows, so the difference in height measured below comes from the
    // rows and not from the picture.
    for (int32_t row : {3, 4}) m_folder->Write(MirrorMenu::GetRow(row).m_bustBank, fixture::WriteAnb(bust));
    // The words are indexed by the number of the stage's progress bit and not by its row: row 4
    // reads word 0 and row 3 reads word 8.
    Record().rStageCollectables[0] = 0x7u;                // the plains' word (its progress bit 0): 3 skulls
    Record().rStageCollectables[8] = 0x1u | (1u << 30);  // the ship's (bit 8): one skull, bit 30 is none
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(4);
    MirrorMenu menu;
    OpenOn(menu, 0, 0);
    ASSERT_EQ(SelectedRow(menu), 4);
    struct Case {
        int32_t row;
        float y;  // 4 - 1.5, lifted 0.6 for the ship
        const char* skulls;
    };
    // The order of the cases matters: the ship is reached by one press left from the plains, which
    // the first pass leaves selected.
    for (const Case& c : {Case{4, 2.5f, "3/10"}, Case{3, 3.1f, "1/10"}}) {
        if (c.row == 3) Press(menu, kLeft);
        ASSERT_EQ(SelectedRow(menu), c.row);
        ASSERT_NE(menu.GetBust(), nullptr);
        EXPECT_TRUE(menu.GetBust()->m_visible) << c.row;
        EXPECT_NEAR(menu.GetBust()->m_position.x, 0.0f, 1e-4f) << c.row;
        EXPECT_NEAR(menu.GetBust()->m_position.y, c.y, 1e-4f) << c.row;
        EXPECT_NEAR(menu.GetBust()->m_position.z, 4.5f, 1e-4f) << c.row;
        EXPECT_EQ(Text(menu.GetCollectText()), c.skulls) << c.row;
        EXPECT_TRUE(menu.GetCollectText()->IsVisible()) << c.row;
        ASSERT_NE(menu.GetSkullIcon(), nullptr);
        EXPECT_TRUE(menu.GetSkullIcon()->m_visible) << c.row;
    }
}

TEST_F(MirrorMenuTest, TheInformationAndADeclinedConfirmationReturnToTheSameStage) {
    LoadDialogue();
    // The saved node is deliberately not the stage chosen. If the menu came back by the saved node
    // it would select row 2, so row 4 proves that it remembered the selection.
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(2);
    for (int32_t variant : {0, 1}) {
        MirrorMenu menu;
        OpenOn(menu, variant, 2);  // Zavodudov, then the ship, then the plains
        ASSERT_EQ(SelectedRow(menu), 4);

        Press(menu, kSelect);
        Frame(menu);
        EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Information);
        // The menu is torn down for the dialogue and built again afterwards, so item pointers
        // taken before it must not be used after it.
        EXPECT_EQ(menu.GetMenu(), nullptr);
        EXPECT_EQ(menu.GetWindowFrame(1), nullptr) << "the windows go while the dialogue runs";
        EXPECT_NE(PageText().find(variant == 1 ? "About mirror_info_plainsDark" : "About mirror_info_plains"), std::string::npos) << PageText();
        for (int i = 0; i < 600 && menu.GetState() == MirrorMenu::kState_Information; ++i) Press(menu, kA);
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Browsing));
        EXPECT_EQ(SelectedRow(menu), 4) << variant;

        // The count is taken just before the press because the recorder adds up over both
        // variants; only the increase says anything.
        const int32_t questions = m_sounds->Count(MirrorMenu::kSound_Question);
        Press(menu, kA);
        Frame(menu);
        EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Confirmation);
        EXPECT_EQ(m_sounds->Count(MirrorMenu::kSound_Question), questions + 1);
        EXPECT_NE(PageText().find("Enter " + MenuText("mmap_plains") + "?"), std::string::npos) << PageText();
        Answer(menu, false);
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Browsing));
        EXPECT_EQ(SelectedRow(menu), 4) << variant;
        EXPECT_EQ(Record().uPreviousMapNode, MirrorMenu::NodeKeyOf(2)) << "declined: nothing stored";
        // The menu is closed before the pass ends, so the modal slot is free for the next
        // variant's menu.
        Press(menu, kB);
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Closed));
    }
}

// Follows a confirmed stage to its end: the node is stored in the record, the record is saved, the
// activation runs for three seconds and the warp is then asked for until it is accepted.
TEST_F(MirrorMenuTest, ConfirmingStoresTheNodeBeforeTheSaveThenTheActivationPlaysAndTheWarpIsRetried) {
    LoadDialogue();
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(2);
    MirrorMenu menu;
    OpenOn(menu, 0, 2);  // from Zavodudov past the ship to the plains
    ASSERT_EQ(SelectedRow(menu), 4);
    EXPECT_EQ(ControllerLight::GetChannelColour(0), 0xFF003200u) << "the plains' stage colour";
    Press(menu, kA);
    Answer(menu, true);
    ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Activation, 60));
    EXPECT_EQ(m_sounds->Count(MirrorMenu::kSound_Yes), 1);
    // The slot is read and not the live record: it can hold the new node only if the node was
    // stored before the save ran.
    EXPECT_EQ(SaveManager::Get()->GetSlot(m_slotIndex).uPreviousMapNode, qzHashString("plains"))
        << "the saved copy holds the chosen node";
    EXPECT_EQ(menu.GetActivationKind(), MirrorMenu::kActivation_Warp);

    // Without players the walk has arrived at once: the clock starts at 0.01 s.
    struct Cue {
        float at;
        int32_t sound;
    };
    // The times are readings of the activation clock in seconds. The hum and the swell share 0.4,
    // so both must sound in the same frame.
    const Cue cues[] = {{0.4f, MirrorMenu::kSound_Hum}, {0.4f, MirrorMenu::kSound_Swell}, {0.7f, MirrorMenu::kSound_Rise},
                        {1.4f, MirrorMenu::kSound_Crack}, {2.0f, MirrorMenu::kSound_Burst}};
    std::vector<uint32_t> colours;
    bool warpedEarly = false;
    for (int i = 0; i < 200 && menu.GetState() == MirrorMenu::kState_Activation; ++i) {
        const float before = menu.GetActivationTime();
        std::vector<int32_t> counts;
        for (const Cue& cue : cues) counts.push_back(m_sounds->Count(cue.sound));
        Frame(menu);
        const float after = menu.GetActivationTime();
        for (size_t k = 0; k < std::size(cues); ++k) {
            // The interval is open below and closed above, so a cue falls in exactly one frame.
            // The hum at 0.4 is due in the frame that takes the clock to or past 0.4, and a sound
            // that is early, late or repeated fails in the frame where it happens.
            const bool due = before < cues[k].at && cues[k].at <= after;
            EXPECT_EQ(m_sounds->Count(cues[k].sound) - counts[k], due ? 1 : 0) << cues[k].sound << " at " << after;
        }
        const uint32_t colour = ControllerLight::GetChannelColour(0);
        // Only changes are recorded, so a colour held over many frames counts once and the list
        // can be compared with the cycle entry by entry.
        if (colours.empty() || colours.back() != colour) colours.push_back(colour);
        warpedEarly = warpedEarly || (menu.GetState() != MirrorMenu::kState_Activation && after <= 3.0f);
        // A switch another part of the game asked for first refuses the warp.
        if (after > 2.9f) qzWorldManager::s_pendingState = GAMESTATE_SIMPLE_GYM;
    }
    EXPECT_FALSE(warpedEarly);
    EXPECT_GT(menu.GetActivationTime(), 3.0f);
    EXPECT_NEAR(menu.GetCameraEffect(), 3.5f, 1e-4f);
    // The cycle from its first colour, round again.
    ASSERT_GE(colours.size(), 6u);
    const uint32_t cycle[4] = {0xFF3B1222u, 0xFFC42840u, 0xFFFC4868u, 0xFFFC789Cu};
    // Six entries take in the whole cycle of four and the first two again, which shows that it
    // wraps.
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(colours[k], cycle[k % 4]) << k;

    EXPECT_EQ(menu.GetState(), MirrorMenu::kState_Warp);
    Frame(menu);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_SIMPLE_GYM) << "refused while another switch is pending";
    // Once the other request is dropped, one frame is enough: the menu has stayed in its warp
    // state and asks again by itself.
    DropStateRequest();
    Frame(menu);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_PLAINS);
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetType(), MirrorMenu::kWarpOut);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetType(), MirrorMenu::kWarpIn);
    // A confirmed warp also clears the saved state id, one of the two fields that the fixture
    // restores.
    EXPECT_EQ(SessionManager::Get()->m_savedStateId, SessionManager::kNoSavedState);
}

// The tower leaves the confirmation by another way: a timed wait and then the warp, with none of
// the activation's sounds.
TEST_F(MirrorMenuTest, AConfirmedTowerWalksTheHeroesToItsDoorAndWarpsAfterASecondWithoutTheActivation) {
    LoadDialogue();
    Record().uProgressFlags = kEightBosses;
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(4);
    MirrorMenu menu;
    // With eight bosses beaten row 5 is listed straight after row 4, so a single move reaches it.
    OpenOn(menu, 0, 1);
    ASSERT_EQ(SelectedRow(menu), 5);
    ASSERT_NE(menu.GetBust(), nullptr);
    Frame(menu);
    EXPECT_FALSE(menu.GetBust()->m_visible) << "the tower has no bust";
    EXPECT_FALSE(menu.GetPortrait()->m_visible) << "nor a portrait";
    Press(menu, kA);
    Answer(menu, true);
    ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_TowerWait, 60));
    EXPECT_EQ(Record().uPreviousMapNode, MirrorMenu::NodeKeyOf(5));
    int frames = 0;
    while (frames < 120 && qzWorldManager::s_pendingState == qzWorldManager::kNoState) {
        Frame(menu);
        ++frames;
    }
    // 20 is the game state of row 5 in the stage table.
    EXPECT_EQ(qzWorldManager::s_pendingState, 20);
    // The upper limit of 63 allows a few frames of slack around the second, and the loop gives up
    // at 120 if no warp is requested.
    EXPECT_GE(frames, 60) << "a second in the wait";
    EXPECT_LE(frames, 63);
    EXPECT_EQ(m_sounds->Count(MirrorMenu::kSound_Hum), 0) << "no activation";
}

// Uses the ambush because it ends with the menu closed in the same world, where the layers can be
// looked at again; a warp would ask to leave it.
TEST_F(MirrorMenuTest, TheActivationDrivesTheMirrorLayersAndTheAmbushPutsThemBack) {
    const char* path = "levels/mirror_hub.ltb";
    m_folder->Write(path, fixture::WriteLayerFile(fixture::MirrorLayers()));
    qzLayerManager layers;
    ASSERT_TRUE(layers.Setup(path));
    qzLayerManager* const previous = m_world->m_pEnv->m_layerManager;
    // The environment only borrows this local manager. The menu lives in the inner block so that
    // it is gone before the old pointer is put back, and the pointer is put back before the
    // manager goes out of scope.
    m_world->m_pEnv->m_layerManager = &layers;
    const int32_t glass1 = layers.FindLayer("mirrorGlass1"), glass2 = layers.FindLayer("mirrorGlass2");
    const int32_t depth3 = layers.FindLayer("mirrorDepth3");
    ASSERT_GE(glass1, 0);
    ASSERT_GE(glass2, 0);
    ASSERT_GE(depth3, 0);
    // Reads the header anew at each call, so the checks see the current speed and not a copy from
    // before the activation.
    auto speed = [&](int32_t layer) { return layers.GetLayerHeader(layer)->m_paletteCycleSpeed; };

    LoadDialogue();
    Record().uProgressFlags = 0x2u | 0x4u | 0x8u;
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(4);
    {
        MirrorMenu menu;
        OpenOn(menu, 0, 0);
        EXPECT_FALSE(layers.IsLayerVisible(glass2)) << "the bust shows in the mirror";
        Press(menu, kA);
        Answer(menu, true);
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Activation, 60));
        for (int i = 0; i < 30; ++i) Frame(menu);
        // The clock starts at 0.01 on the first update, the tween at that update's dt.
        const float tween = menu.GetActivationTime() - 0.01f + kStep;
        // The factor rises in a straight line from 1.25 to 3.0 over 1.5 s and multiplies each
        // layer's own speed. At 0.75 s it is 2.125, which takes the 0.15 of the first glass to
        // about 0.319.
        const float x = 1.25f + 1.75f * tween / 1.5f;
        EXPECT_NEAR(speed(glass1), 0.15f * x, 1e-4f);
        EXPECT_NEAR(speed(depth3), 0.25f * x, 1e-4f);
        while (menu.GetActivationTime() < 1.6f && menu.GetState() == MirrorMenu::kState_Activation) Frame(menu);
        // 0.15 * 3 is 0.45 and 0.25 * 3 is 0.75. The clock has been run to 1.6, past the end of
        // the tween, so the factor must have stopped at 3.0.
        EXPECT_NEAR(speed(glass1), 0.45f, 1e-4f) << "x reaches 3.0 as the tween ends";
        EXPECT_NEAR(speed(depth3), 0.75f, 1e-4f);
        ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Closed, 60));
        // Closing puts back the layers' own speeds and shows the second glass again. Without that,
        // a second activation would start from speeds already raised.
        EXPECT_NEAR(speed(glass1), 0.15f, 1e-4f);
        EXPECT_NEAR(speed(depth3), 0.25f, 1e-4f);
        EXPECT_TRUE(layers.IsLayerVisible(glass2));
    }
    m_world->m_pEnv->m_layerManager = previous;
}

TEST(MirrorKeeperRules, TheKeepersLineFollowsTheBossesBeatenAndItsDarkForm) {
    struct Case {
        uint32_t progress, dialogue;
        int32_t mode;
        const char* key;
    };
    // Mode 0 has two lines, and the intro is used until its heard flag is set. Seven bosses change
    // nothing. With all eight beaten the mode is 2 even though the dark flag is set, so the boss
    // count outranks the dark form.
    const Case cases[] = {{0, 0, 0, "accolyteMirror_intro_01"},
                          {kSevenBosses, MirrorAcolyteNPC::kIntroHeardFlag, 0, "accolyteMirror_01"},
                          {0, MirrorAcolyteNPC::kDarkFormFlag, 1, "kestrinMirrorDark_01"},
                          {kEightBosses, MirrorAcolyteNPC::kDarkFormFlag, 2, "accolyteMirror_02"}};
    for (const Case& c : cases) {
        const int32_t mode = MirrorAcolyteNPC::ModeOf(c.progress, c.dialogue);
        EXPECT_EQ(mode, c.mode) << c.progress << " " << c.dialogue;
        EXPECT_STREQ(MirrorAcolyteNPC::TalkKeyOf(mode, c.dialogue), c.key) << c.progress << " " << c.dialogue;
    }
}

// Covers the keeper's ownership of the menu: it makes the menu when its line is over, updates it
// and deletes it once it has closed.
TEST_F(MirrorMenuTest, TheKeepersLevelSelectLineOpensTheMenuInItsModeAndTheClosedMenuIsDeleted) {
    LoadDialogue();
    // The flag is set before the keeper is made, because the talk key is read straight after.
    Record().uDialogueFlags = MirrorAcolyteNPC::kDarkFormFlag;
    MirrorAcolyteNPC keeper(m_world->m_pEnv, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ(keeper.GetTalkKey(), "kestrinMirrorDark_01");
    // Stands in for the rig's Frame: input first, then the dialogue, then the keeper, so that the
    // keeper sees in the same step that its line has ended. The menu is moved on through the
    // keeper's own update.
    auto step = [&](std::initializer_list<int> buttons) {
        Input(buttons);
        DialogueManager::Get().Update(kStep);
        keeper.Update(kStep);
    };
    keeper.Talk();
    EXPECT_NE(PageText().find("Look into the mirror."), std::string::npos) << PageText();
    EXPECT_EQ(keeper.GetMenu(), nullptr) << "not before the line is over";
    for (int i = 0; i < 600 && !keeper.GetMenu(); ++i) {
        // Each press is followed by a step with no buttons, so the next one counts as a new press
        // and not as a button held down.
        step({kA});
        step({});
    }
    MirrorMenu* menu = keeper.GetMenu();
    ASSERT_NE(menu, nullptr);
    // The keeper's mode is handed to the menu as its variant, so the dark form also gets the Dark
    // dialogue keys.
    EXPECT_EQ(menu->GetVariant(), MirrorAcolyteNPC::kMode_Dark);
    EXPECT_EQ(m_world->m_pPauseObject, static_cast<qzComponent*>(menu));
    for (int i = 0; i < 600 && menu->GetState() != MirrorMenu::kState_Browsing; ++i) step({});
    ASSERT_EQ(menu->GetState(), MirrorMenu::kState_Browsing);
    step({kB});
    // The keeper deletes the menu during this loop, so the local pointer must not be used from
    // here on; the keeper is asked instead.
    for (int i = 0; i < 600 && keeper.GetMenu(); ++i) step({});
    EXPECT_EQ(keeper.GetMenu(), nullptr);
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
}

TEST_F(MirrorMenuTest, ThreeBossesAndAnUnclearedStageEndInTheDarkAcolytesAmbush) {
    LoadDialogue();
    Record().uProgressFlags = 0x2u | 0x4u | 0x8u;
    Record().uPreviousMapNode = MirrorMenu::NodeKeyOf(4);
    // Zeroed first, so that a plains key found in the slot later could only have come from a save
    // during this test.
    SaveManager::Get()->GetSlot(m_slotIndex).uPreviousMapNode = 0;
    SessionManager::Get()->SetNameCode(MirrorMenu::kNoSaveNameCode, true);
    MirrorMenu menu;
    OpenOn(menu, 0, 0);
    Press(menu, kA);
    Answer(menu, true);
    ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Activation, 60));
    EXPECT_EQ(menu.GetActivationKind(), MirrorMenu::kActivation_DarkAcolyte);
    // The live record takes the chosen node even when saving is switched off; only the copy in the
    // slot stays as it was.
    EXPECT_EQ(Record().uPreviousMapNode, qzHashString("plains"));
    EXPECT_NE(SaveManager::Get()->GetSlot(m_slotIndex).uPreviousMapNode, qzHashString("plains"))
        << "name code 232 saves nothing";
    ASSERT_TRUE(RunUntil(menu, MirrorMenu::kState_Closed, 200));
    // The ambush cuts the activation short between 1.9 and 2.0 s, before the 3 s at which a warp
    // would follow.
    EXPECT_GT(menu.GetActivationTime(), 1.9f);
    EXPECT_LT(menu.GetActivationTime(), 2.0f);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "no warp";
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_FALSE(m_world->m_bModalMenuOpen);
    int32_t bosses = 0;
    // The menu creates the boss itself and hands out no pointer, so it is looked for by class name
    // among the root's children; exactly one shows that the ambush was not started again on a
    // later frame.
    m_world->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        const LevelObject* object = static_cast<const LevelObject*>(child);
        if (strcmp(object->GetClassName(), "DarkAcolyteBoss") == 0) ++bosses;
    });
    EXPECT_EQ(bosses, 1);
}

}  // namespace mirror_menu_test
