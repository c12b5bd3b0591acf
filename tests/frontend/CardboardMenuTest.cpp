// The bard's stage board: which board and events a stage offers, when the king's entry is known, the grid's
// moves past empty slots, name-code entries that only inform, a declined question reopening on the same entry,
// and a confirmed entry leaving for its stage without a save under the name code.
#include "frontend/CardboardMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture/qzDemoDialogue.h"
#include "fixture/qzInterfaceManifest.h"
#include "frontend/WorldMenuRig.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "qzAnimComponent.h"
#include "qzFont.h"
#include "qzMenuItem.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "support/qzStateRequest.h"

namespace cardboard_menu_test {

// Progress bits 23, 25 and 24. They fit in the low 32 bits, so the casts to uint32_t in the tests
// below lose nothing.
constexpr uint64_t kVillageEvent = 0x800000, kDumbrilEvent = 0x2000000, kArmorerEvent = 0x1000000;
constexpr uint64_t kAllEvents = kVillageEvent | kDumbrilEvent | kArmorerEvent;

// The two texts a "title key\nline key" pair shows, one on each line.
std::string TwoLines(const std::string& keys) {
    // The argument must contain a newline. Without one, find returns npos, npos + 1 wraps to 0,
    // and the whole text would be looked up and shown twice.
    const size_t split = keys.find('\n');
    return MenuText(keys.substr(0, split)) + "\n" + MenuText(keys.substr(split + 1));
}

// Fixture that puts the board in a village world with a written layout. A test sets the progress
// flags and the name code first and then opens the menu, because the board, its events and its
// texts follow from them. Key presses come after OpenBoard has brought the menu to its choosing
// state.
class CardboardMenuTest : public WorldMenuRig {
protected:
    // Calls the setup of PaletteInterfaceRig directly, because the layout has to be written to the
    // rig's folder before SetUpWorld builds the world. The session's next state is remembered
    // because a confirmed entry overwrites it.
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        m_folder->Write(fixture::kCardboardLayout, fixture::WriteMenuLayout(fixture::CardboardLayoutRecipe()));
        SetUpWorld(GAMESTATE_VILLAGE);
        m_savedNext = SessionFields::NextState(*SessionManager::Get());
    }
    // The name code and the next state live in the session, not in the menu, so they are put back
    // here even when a test stops halfway.
    void TearDown() override {
        SessionManager::Get()->SetNameCode(CardboardMenu::kNameCodeBoard, false);
        SessionFields::NextState(*SessionManager::Get()) = m_savedNext;
        WorldMenuRig::TearDown();
    }
    // Adds the board's own dialogue to the demo table. It hides the base method of the same name,
    // which is why that one is called with its class name. Only the tests that reach a
    // conversation need it.
    void LoadDialogue() {
        fixture::StringTableRecipe table = fixture::DemoDialogueRecipe();
        fixture::AddBoardDialogue(table);
        WorldMenuRig::LoadDialogue(table);
    }
    // Runs frames until the menu takes choices. A failed assertion here returns from this helper
    // only, and the calling test goes on.
    void OpenBoard(CardboardMenu& menu) {
        menu.Open();
        ASSERT_TRUE(RunUntil(menu, CardboardMenu::kState_Choosing));
    }

    int32_t m_savedNext = 0;
};

TEST_F(CardboardMenuTest, TheBoardFollowsTheStageAndTheNameCode) {
    struct Case {
        int32_t state;
        bool code;
        int32_t firstState;
        uint64_t kingRequires;
        const char* firstTitle;
    };
    // Each stage's board has three stages of its own, with three neighbouring progress bits: 0x7
    // is bits 0 to 2, 0x38 bits 3 to 5, 0x1C0 bits 6 to 8. The king, entry 3, requires the three
    // bits of its own board. The last case repeats the armorer's state with the name code on,
    // which shows that the code wins over the stage.
    const Case cases[] = {{GAMESTATE_VILLAGE, false, 11, 0x7, "mmap_unknown"},
                          {GAMESTATE_ARMORER, false, 16, 0x38, "mmap_moleostrel"},
                          {GAMESTATE_DUMBRIL_KING, false, 17, 0x1C0, "mmap_tinkerostrel"},
                          {GAMESTATE_ARMORER, true, 0, 0, "cardboard_molly"}};
    for (const Case& c : cases) {
        qzWorldManager::s_currentState = c.state;
        SessionManager::Get()->SetNameCode(CardboardMenu::kNameCodeBoard, c.code);
        const BoardEntry* board = CardboardMenu::BoardVariantTable();
        EXPECT_EQ(board[0].m_gameState, c.firstState) << c.state << " " << c.code;
        EXPECT_STREQ(board[0].m_titleKey, c.firstTitle) << c.state << " " << c.code;
        EXPECT_STREQ(board[3].m_titleKey, "cardboard_king");
        EXPECT_EQ(board[3].m_requiredBits, c.kingRequires) << c.state << " " << c.code;
    }
    // The king is known once the board's three stages are cleared; the name code's king never.
    const BoardEntry& king = CardboardMenu::kBoardTables[0][3];
    EXPECT_FALSE(CardboardMenu::IsAvailable(king, 0x3));
    EXPECT_TRUE(CardboardMenu::IsAvailable(king, 0x7));
    // The name code's king has no required bits, yet even a full progress mask doesn't make it
    // available. An empty requirement therefore means never, not at once.
    EXPECT_FALSE(CardboardMenu::IsAvailable(CardboardMenu::kBoardTables[3][3], ~0ull));
    EXPECT_FALSE(CardboardMenu::IsCleared(king, ~0ull)) << "an entry without a stage is never cleared";
    EXPECT_TRUE(CardboardMenu::IsCleared(CardboardMenu::kBoardTables[0][1], 0x2));
}

TEST_F(CardboardMenuTest, EachEventIsOfferedOutsideItsOwnStageOnceUnlocked) {
    struct Case {
        int32_t state;
        uint64_t progress;
        std::string events;
    };
    // A stage leaves out its own event: in the village just the other two are listed. State 11 has
    // no event of its own, so its list depends on the progress bits alone. The order of the names
    // is part of the check.
    const Case cases[] = {{GAMESTATE_VILLAGE, kAllEvents, "mmap_event_dumbril_king mmap_event_armorer "},
                          {GAMESTATE_DUMBRIL_KING, kAllEvents, "mmap_event_village mmap_event_armorer "},
                          {GAMESTATE_ARMORER, kAllEvents, "mmap_event_village mmap_event_dumbril_king "},
                          {11, kArmorerEvent, "mmap_event_armorer "},
                          {11, 0, ""}};
    for (const Case& c : cases) {
        // ListEvents fills the front of this array and returns how many entries it wrote, so the
        // loop reads no further than the count.
        const BoardEntry* events[CardboardMenu::kMaxEvents] = {};
        const int32_t count = CardboardMenu::ListEvents(c.state, c.progress, events);
        std::string listed;
        for (int32_t i = 0; i < count; ++i) listed += std::string(events[i]->m_titleKey) + " ";
        EXPECT_EQ(listed, c.events) << c.state;
    }
}

TEST_F(CardboardMenuTest, TheKingReadsUnknownUntilItsStagesAreClearedAndClearedStagesShowTheirMark) {
    struct Case {
        uint32_t progress;
        const char* kingText;
        const char* plainsText;
    };
    // Each text is a title key and a second line's key.
    const Case cases[] = {{0x3, "cardboard_unknown\ncardboard_unknown_desc", "mmap_unknown\ncardboard_clear"},
                          {0x7, "cardboard_king\ncardboard_king_desc", "mmap_unknown\ncardboard_clear"},
                          {0x0, "cardboard_unknown\ncardboard_unknown_desc", "mmap_unknown\nmmap_plains"}};
    for (const Case& c : cases) {
        // Set before the menu opens, since the texts and marks are compared with this value as
        // soon as it is choosing.
        Record().uProgressFlags = c.progress;
        CardboardMenu menu;
        OpenBoard(menu);
        EXPECT_EQ(m_world->m_pauseKind, CardboardMenu::kModalKind);
        // The world keeps the pausing object as a general component, so the menu's address is
        // converted to that base type before the two are compared.
        EXPECT_EQ(m_world->m_pPauseObject, static_cast<qzComponent*>(&menu));
        EXPECT_EQ(menu.GetEventCount(), 0);
        EXPECT_EQ(Text(menu.GetStageNameText()), TwoLines(c.plainsText)) << c.progress;
        EXPECT_TRUE(menu.IsPlayShown());
        // The cleared mark sits just behind where the stage's node would.
        ASSERT_NE(menu.GetNode(0), nullptr);
        EXPECT_FLOAT_EQ(menu.GetNode(0)->m_position.z, (c.progress & 1) ? 1.9f : 2.0f) << c.progress;
        // The stage row has four entries, so left from entry 0 comes out at entry 3.
        Press(menu, kLeft);  // wraps to the king
        EXPECT_EQ(menu.GetSelected(), 3);
        EXPECT_EQ(Text(menu.GetStageNameText()), TwoLines(c.kingText)) << c.progress;
        EXPECT_FALSE(menu.IsPlayShown()) << "the king is never played";
        Press(menu, kUp);
        EXPECT_EQ(menu.GetSelected(), 3) << "no events: up stays";
        Press(menu, kB);
        // Closing takes some frames. Once the menu is closed, the world must be free of its pause
        // and the window frames must be gone.
        ASSERT_TRUE(RunUntil(menu, CardboardMenu::kState_Closed));
        EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
        EXPECT_FALSE(m_world->m_bModalMenuOpen);
        EXPECT_EQ(menu.GetWindowFrame(0), nullptr);
    }
}

// The grid has two rows of four: stages in slots 0 to 3 and events in slots 4 to 7, filled from
// the left. The slot above or below differs by 4. The village leaves out its own event, so slots 4
// and 5 are filled and 6 and 7 are empty.
TEST_F(CardboardMenuTest, TheEventRowLinksByColumnAndPassesOverEmptySlots) {
    Record().uProgressFlags = uint32_t(kDumbrilEvent | kArmorerEvent | kVillageEvent);  // in the village: two events
    CardboardMenu menu;
    OpenBoard(menu);
    ASSERT_EQ(menu.GetEventCount(), 2);
    EXPECT_EQ(menu.GetGridItem(6), nullptr);
    EXPECT_NEAR(menu.GetGridItem(0)->GetTransform()->m_position.y - menu.GetGridItem(4)->GetTransform()->m_position.y,
                2.4f, 1e-4f);
    Press(menu, kDown);
    EXPECT_EQ(menu.GetSelected(), 4);
    EXPECT_EQ(Text(menu.GetStageNameText()), TwoLines("mmap_event_dumbril_king\nmmap_desc_dumbril_king"));
    Press(menu, kRight);
    EXPECT_EQ(menu.GetSelected(), 5);
    const int32_t moves = m_sounds->Count(CardboardMenu::kSound_Move);
    // From slot 5 the move passes 6 and 7, both empty, and wraps to 4. Passing over slots still
    // counts as one move and plays one sound.
    Press(menu, kRight);  // column 2 of the event row is empty: on to column 0
    EXPECT_EQ(menu.GetSelected(), 4);
    EXPECT_EQ(m_sounds->Count(CardboardMenu::kSound_Move), moves + 1);
    Press(menu, kLeft);
    EXPECT_EQ(menu.GetSelected(), 5);
    // Up keeps the column: slot 5 is column 1, so the stage row is entered at slot 1.
    Press(menu, kUp);
    EXPECT_EQ(menu.GetSelected(), 1);
    Press(menu, kRight);
    Press(menu, kDown);
    EXPECT_EQ(menu.GetSelected(), 2) << "column 2 has no event: down stays";
}

TEST_F(CardboardMenuTest, NameCodeEntriesOnlyInformAndADeclinedQuestionReopensOnTheSameEntry) {
    LoadDialogue();
    // Must be set before the menu opens, because the name code decides which board is used.
    SessionManager::Get()->SetNameCode(CardboardMenu::kNameCodeBoard, true);
    {
        CardboardMenu menu;
        OpenBoard(menu);
        Press(menu, kRight);
        ASSERT_EQ(menu.GetSelected(), 1);
        EXPECT_FALSE(menu.IsPlayShown());
        Press(menu, kA);
        Frame(menu);
        EXPECT_EQ(menu.GetState(), CardboardMenu::kState_Information);
        EXPECT_EQ(menu.GetMenu(), nullptr) << "the board goes while the bard talks";
        EXPECT_NE(PageText().find("About NPC_bard_info_caprimage"), std::string::npos) << PageText();
        // Each press moves the bard's talk on. The limit of 600 keeps a talk that doesn't end from
        // hanging the test; the next assertion fails instead.
        for (int i = 0; i < 600 && menu.GetState() == CardboardMenu::kState_Information; ++i) Press(menu, kA);
        ASSERT_TRUE(RunUntil(menu, CardboardMenu::kState_Choosing));
        EXPECT_EQ(menu.GetSelected(), 1);
    }
    // The first menu is gone by now, so the same entry can be tried on the stage's own board,
    // where it asks a question instead of giving information.
    SessionManager::Get()->SetNameCode(CardboardMenu::kNameCodeBoard, false);
    CardboardMenu menu;
    OpenBoard(menu);
    Press(menu, kRight);
    ASSERT_EQ(menu.GetSelected(), 1);
    Press(menu, kA);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), CardboardMenu::kState_Question);
    EXPECT_NE(PageText().find("Play " + MenuText("mmap_zavodudov") + "?"), std::string::npos) << PageText();
    const DialogueManager& dialogue = DialogueManager::Get();
    // Frames run without input until the answers are offered, since a key pressed earlier would go
    // to the text and not to the choice.
    for (int i = 0; i < 600 && dialogue.GetOptionCount() == 0; ++i) Frame(menu);
    ASSERT_EQ(dialogue.GetOptionCount(), 2u);
    // In the question, B moves to the answer no and does not close it. A then takes that answer,
    // and the board comes back with entry 1 still selected and no stage requested.
    Press(menu, kB);  // to "no"
    Press(menu, kA);
    ASSERT_TRUE(RunUntil(menu, CardboardMenu::kState_Choosing));
    EXPECT_EQ(menu.GetSelected(), 1);
    EXPECT_FALSE(qzWorldManager::IsStatePending());
}

TEST_F(CardboardMenuTest, AConfirmedEntryLeavesForItsStage) {
    LoadDialogue();
    for (bool code : {false, true}) {
        SessionManager::Get()->SetNameCode(CardboardMenu::kNameCodeBoard, code);
        // The active record gets the event bit while the slot on file is cleared, so a save shows
        // up as the bit arriving in the slot.
        Record().uProgressFlags = uint32_t(kArmorerEvent);
        SaveManager::Get()->GetSlot(m_slotIndex).uProgressFlags = 0;
        // The first pass leaves a requested state behind. Without this reset the second pass would
        // find a state pending from the start.
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        CardboardMenu menu;
        OpenBoard(menu);
        const int32_t slot = code ? 4 : 0;  // the name-code board has no stages: the armorer's event
        // Down from slot 0 reaches slot 4, the first event. The world is in the village, so the
        // armorer's event is offered.
        if (code) Press(menu, kDown);
        ASSERT_EQ(menu.GetSelected(), slot);
        Press(menu, kA);
        const DialogueManager& dialogue = DialogueManager::Get();
        for (int i = 0; i < 600 && dialogue.GetOptionCount() == 0; ++i) Frame(menu);
        ASSERT_EQ(dialogue.GetOptionCount(), 2u);
        Press(menu, kA);
        for (int i = 0; i < 600 && !qzWorldManager::IsStatePending(); ++i) Frame(menu);
        EXPECT_EQ(qzWorldManager::s_pendingState, code ? GAMESTATE_ARMORER : 11) << code;
        // The sound count runs on over both passes, hence 1 after the first and 2 after the
        // second.
        EXPECT_EQ(m_sounds->Count(CardboardMenu::kSound_Yes), code ? 2 : 1);
        EXPECT_EQ(SessionFields::NextState(*SessionManager::Get()), GAMESTATE_BLANK);
        EXPECT_EQ(SaveManager::Get()->GetSlot(m_slotIndex).uProgressFlags, code ? 0u : uint32_t(kArmorerEvent))
            << "the name code saves nothing";
        // Leaving starts transition effects, which are removed so that the next pass begins
        // without them.
        DeleteTransitionEffects();
    }
}

}  // namespace cardboard_menu_test
