// The deck editor and crown menu on the interface rig: the crown menu's seven bars, the hidden world, the ability
// grid with its wrap, the held-direction repeat, leaving without the deck's test, and its library filling the crown's
// slots with the sort by category; the deck editor's library, deck grid, flights, pieces and frames.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cards/CardCursor.h"
#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "cards/CrownAbilityBar.h"
#include "cards/CrownAbilityTable.h"
#include "cards/DeckEditor.h"
#include "qzAnimComponent.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzCardDataWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/ItemDefines.h"
#include "hud/MessagePrompt.h"
#include "hud/TiledRectAnim.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzTextComponent.h"

namespace deck_editor_test {
using Plays = std::vector<qzSoundRecorder::Play>;

// Base for the tests of both menus. It loads the card data, drives the editor one frame at a time
// with chosen buttons and records the sounds. The tests then read the editor's state, positions
// and texts through its getters, so the results depend on the number of frames run and not on real
// time.
class DeckEditorTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        // The files must exist before Load reads them. A fatal failure here makes gtest skip the
        // test's body, so no editor is built without its cards.
        ASSERT_TRUE(fixture::WriteCardGameData(m_root));
        ASSERT_TRUE(CardDataManager::Load());
    }
    void TearDown() override {
        // The editor is destroyed while the card data is still loaded; releasing the data first
        // would take it away from under a live editor.
        m_editor.reset();
        CardDataManager::Release();
        PaletteInterfaceRig::TearDown();
    }
    // Builds the crown menu with the world hidden, then runs one idle frame and clears the
    // recorder, so that a test's sound list starts with its own first press.
    void Open() {
        m_editor = std::make_unique<DeckEditor>(DeckEditor::kCrownMode, true);
        Frame({});
        m_sounds->Clear();
    }
    // One frame is one input state plus one update of kStep. An empty list means that no button is
    // down.
    void Frame(std::initializer_list<int> buttons) {
        Input(buttons);
        m_editor->Update(kStep);
    }
    // A press takes two frames, one with the button down and one with it up. The second lets the
    // next Press of the same button count as a new press and not as a hold, and anything that
    // moves has advanced two steps by the time this returns.
    void Press(int button) {
        Frame({button});
        Frame({});
    }
    std::string InfoTitle() const { return m_editor->GetInfoTitle()->m_renderObject.GetText(); }

    std::unique_ptr<DeckEditor> m_editor;
};

TEST_F(DeckEditorTest, TheCrownMenuHidesTheWorldAndShowsSevenBars) {
    // The hud pass is switched off by hand before each round, so the test can tell restoring the
    // earlier state from simply switching everything on.
    for (bool hide : {true, false}) {
        // A pass already off before the editor stays off after it.
        qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 0;
        {
            // The inner braces end the editor's life before the second set of checks, because it
            // is the destructor that has to bring the passes back.
            DeckEditor editor(DeckEditor::kCrownMode, hide);
            for (uint32_t pass = 1; pass < 13; ++pass) {
                // These are the passes the editor turns off when asked to hide the world. With
                // hide set, pass 7 must be off; without it, pass 7 stays on. Pass 12 is expected
                // off in both rounds because the test itself disabled it.
                const bool hidden = (pass >= 2 && pass <= 5) || pass == 7 || pass == 12;
                EXPECT_EQ(qzRenderPass::Get(pass)->m_enabled != 0, !(hide && hidden) && pass != 12) << pass;
            }
            for (int32_t c = 0; c < 7; ++c) ASSERT_NE(editor.GetBar(c), nullptr) << c;
            EXPECT_EQ(editor.GetState(), DeckEditor::kState_CrownSlots);
        }
        // After the editor is gone its passes are on again, except pass 12, which was off before
        // it came.
        for (uint32_t pass : DeckEditor::kWorldPasses) {
            EXPECT_EQ(qzRenderPass::Get(pass)->m_enabled != 0, pass != 12) << pass;
        }
        // The passes are shared state, so the hud pass is switched on again for the next round and
        // for later tests.
        qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 1;
    }
    // Mode 0 is the deck editor: it has no ability bars and starts in the library instead of the
    // crown slots.
    DeckEditor deck(0, false);
    EXPECT_EQ(deck.GetBar(0), nullptr);
    EXPECT_EQ(deck.GetState(), DeckEditor::kState_Library);
}

TEST_F(DeckEditorTest, TheTitleComesDownToTheBaseWhereTheBorderCutsTheScreensTop) {
    for (bool border : {true, false}) {
        // The border mode has to be set before the editor is built, since the title's position is
        // read without running a frame.
        m_device->SetBorderMode(border);
        for (int32_t mode : {0, 1}) {
            DeckEditor editor(mode, false);
            // kBase is -0.8, so with a border the title stands at 10.2 instead of 11, in both
            // modes.
            EXPECT_FLOAT_EQ(editor.GetTitle()->m_position.y, border ? DeckEditor::kBase + 11.0f : 11.0f) << mode;
            EXPECT_FLOAT_EQ(editor.GetTitle()->m_position.z, 1.25f);
        }
    }
    // Leaves the device with its border on again after the loop's last round turned it off.
    m_device->SetBorderMode(true);
}

TEST_F(DeckEditorTest, TwoWhiteLinesAndABlackBandAreDrawnEveryFrame) {
    Open();
    // A second frame shows whether the boxes are replaced or piled up. Three boxes of two
    // triangles make 3 * 6 = 18 vertices; if the first frame's were kept there would be 36.
    for (int frame = 0; frame < 2; ++frame) {
        Frame({});
        const qzShapeDraw* bands = m_editor->GetBands();
        ASSERT_EQ(bands->GetLastTriangleVertCount(), 18u) << "three boxes, drawn afresh each frame";
        // A larger z lies further back, so the bands have to have the greater one or they would
        // cover the title.
        EXPECT_GT(bands->GetShapeObject().GetZ(), m_editor->GetTitle()->m_position.z) << "behind the title";
        const qzShapeVertex* v = bands->GetTriangleVerts();
        // Each box's first vertex is its upper left corner.
        struct Box {
            int first;
            float top, x;
            uint32_t colour;
        };
        // The band first, so the lines that cross it stay in sight.
        const Box boxes[] = {{0, DeckEditor::kBase + 12.8f + 5.04f, -43.2f, 0xFF000000u},
                             {6, DeckEditor::kBase + 8.85f + 0.05f, -43.2f, 0xFFFFFFFFu},
                             {12, DeckEditor::kBase + 10.05f + 0.05f, -43.2f, 0xFFFFFFFFu}};
        // Each box takes six vertices, so the three start at 0, 6 and 12. Their order in the
        // buffer is their drawing order, and these checks pin it together with the place and
        // colour.
        for (const Box& box : boxes) {
            EXPECT_NEAR(v[box.first].y, box.top, 1e-4f) << box.first;
            EXPECT_NEAR(v[box.first].x, box.x, 1e-4f) << box.first;
            EXPECT_EQ(v[box.first].colour, box.colour) << box.first;
        }
    }
}

TEST_F(DeckEditorTest, TheAbilityGridWrapsItsCategoriesAndShowsTheAbilityUnderTheCursor) {
    Open();
    // Right from the crown slots enters the grid at column 0 of the row's third.
    Press(kRight);
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Abilities);
    EXPECT_EQ(m_editor->GetAbilityRow(), 0);
    EXPECT_EQ(m_editor->GetAbilityColumn(), 0);
    EXPECT_TRUE(m_editor->GetCursor()->IsCornerStyle());
    EXPECT_FALSE(m_editor->GetHelp()->IsVisible());
    EXPECT_EQ(InfoTitle(), MenuText("crown_abl_title_1_1"));
    // The ability's title and the name of the item it stands for must read the same, so the two
    // text keys can't drift apart unnoticed.
    EXPECT_EQ(MenuText("crown_abl_title_1_1"), MenuText(ItemDefines::Get(181).nameKey));
    struct Step {
        int button;
        int32_t row, column;
        const char* title;
    };
    // Up from row 0 wraps to row 6 and down from row 6 wraps to row 0, and the column is kept: the
    // last step goes from row 6, column 3 to row 0, column 3.
    const Step steps[] = {{kUp, 6, 0, "crown_abl_title_7_1"},   {kDown, 0, 0, "crown_abl_title_1_1"},
                          {kUp, 6, 0, "crown_abl_title_7_1"},   {kRight, 6, 1, "crown_abl_title_7_2"},
                          {kRight, 6, 2, "crown_abl_title_7_3"}, {kRight, 6, 3, "crown_abl_title_7_4"},
                          {kDown, 0, 3, "crown_abl_title_1_4"}};
    for (const Step& step : steps) {
        Press(step.button);
        EXPECT_EQ(m_editor->GetAbilityRow(), step.row) << step.title;
        EXPECT_EQ(m_editor->GetAbilityColumn(), step.column) << step.title;
        EXPECT_EQ(InfoTitle(), MenuText(step.title));
    }
    // The cursor glides onto the icon.
    for (int i = 0; i < 10; ++i) Frame({});
    // AbilityPosition takes the column first and then the row, the other way round from the title
    // keys. The cursor is at row 0, column 3 here. Ten idle frames came first because the shown
    // position trails behind the logical one.
    const qzVec3 icon = DeckEditor::AbilityPosition(3, 0);
    EXPECT_NEAR(m_editor->GetCursor()->GetShownPosition().x, icon.x, 1e-4f);
    EXPECT_NEAR(m_editor->GetCursor()->GetShownPosition().y, icon.y, 1e-4f);
    // Right past the last level goes back to the crown slots; back from the grid too, with its sound.
    Press(kRight);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    EXPECT_FALSE(m_editor->GetCursor()->IsCornerStyle());
    EXPECT_TRUE(m_editor->GetHelp()->IsVisible());
    // Left from the crown slots enters the grid from its far side, at the last column, where right
    // entered at column 0.
    Press(kLeft);
    EXPECT_EQ(m_editor->GetAbilityColumn(), 3);
    m_sounds->Clear();
    Press(kB);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 77}}));
    // Back in the grid steps out to the crown slots and no further. Leaving the menu takes another
    // back from there.
    EXPECT_FALSE(m_editor->IsDone());
}

TEST_F(DeckEditorTest, AHeldDirectionActsAtOnceAgainAfterThreeTenthsThenEveryEighthOfASecond) {
    Open();
    Press(kRight);
    m_sounds->Clear();
    std::vector<int> moveFrames;
    for (int frame = 0; frame < 60; ++frame) {
        // The row is read before the update, so a change is booked to the frame that caused it.
        // Down wraps from row 6 to row 0, which is still a change, so no move in the 60 frames is
        // missed.
        const int32_t row = m_editor->GetAbilityRow();
        Frame({kDown});
        if (m_editor->GetAbilityRow() != row) moveFrames.push_back(frame);
    }
    // At 60 frames a second: at once, at 0.3 s (frame 18), then 7.5 frames apart.
    ASSERT_GE(moveFrames.size(), 4u);
    EXPECT_EQ(moveFrames[0], 0);
    EXPECT_EQ(moveFrames[1], 18);
    // 7.5 frames can't fall on a whole frame, so a repeat comes after 7 or 8. The next check also
    // measures from frame 18 and expects 15 for two repeats, so a rounding error that built up
    // would show.
    EXPECT_NEAR(moveFrames[2] - moveFrames[1], 7.5, 1.0);
    EXPECT_NEAR(moveFrames[3] - moveFrames[1], 15.0, 1.0);
    // One sound for each move: the frames between repeats are silent.
    EXPECT_EQ(int(moveFrames.size()), int(m_sounds->Plays().size()));
}

TEST_F(DeckEditorTest, BackLeavesTheCrownMenuWithoutTheDecksTestUnlessTheOwnerHoldsIt) {
    Open();
    // While the owner holds the menu, back is ignored completely: no change of state and no sound.
    m_editor->m_leaveAllowed = false;
    Press(kB);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    EXPECT_TRUE(m_sounds->Plays().empty());
    m_editor->m_leaveAllowed = true;
    Press(kB);
    // Leaving is a state of its own. The menu goes blank at once, but IsDone turns true later, so
    // an owner has to go on updating the editor until then.
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_Leave);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 77}}));
    EXPECT_EQ(m_editor->GetShownId(), DeckEditor::kShownBlank);
    int frames = 0;
    // The limit of 60 frames turns a leave that never ends into a failed check instead of an
    // endless loop. At 60 frames a second, 0.3 s is 18 frames, with one to spare either way for
    // the frames that Press ran.
    while (!m_editor->IsDone() && frames < 60) {
        Frame({});
        ++frames;
    }
    EXPECT_NEAR(frames, 18, 1) << "done 0.3 s after the back";
}


// The deck editor on a collection of the test's making, written into the active file; both go back afterwards.
class DeckModeTest : public DeckEditorTest {
protected:
    void SetUp() override {
        DeckEditorTest::SetUp();
        // A full copy of the active record, taken before OpenDeck or OpenCrown overwrites it.
        m_savedRecord = std::make_unique<SaveSlotRecord>(SaveManager::Get()->GetActiveRecord());
    }
    void TearDown() override {
        // The base class destroys the editor first. By the time an editor is gone its edit is in
        // the active record, so putting the saved record back any earlier could be undone.
        DeckEditorTest::TearDown();
        SaveManager::Get()->GetActiveRecord() = *m_savedRecord;
        // The session holds its own card collection, so it must be reset after the record changes,
        // or the next test would see this one's cards.
        SessionManager::Get()->Reset();
    }
    // Library entries {id, copies}; the deck holds 'deckCards' copies of card 5.
    void OpenDeck(std::initializer_list<CardCollection::Entry> library, int32_t deckCards) {
        // Builds a collection, writes it into a blank active record, resets the session so that it
        // takes the record up, and then opens the deck editor on it. The order matters: an editor
        // built before the reset would work on the earlier cards.
        CardCollection cards;
        // Entries keep the order of the list, so a test can address the library by position: with
        // {{3, 1}, {7, 2}}, entry 1 is card 7.
        for (const CardCollection::Entry& entry : library) cards.m_library[cards.m_libraryCount++] = entry;
        // Fills the deck from slot 0 without gaps; the slots after that stay empty. deckCards must
        // not exceed DeckEditor::kDeckSlots.
        for (int32_t k = 0; k < deckCards; ++k) cards.m_deck[k] = 5;
        SaveSlotRecord& active = SaveManager::Get()->GetActiveRecord();
        // Starting from a default record keeps out whatever the file held before, such as a crown.
        active = SaveSlotRecord();
        cards.WriteTo(active);
        SessionManager::Get()->Reset();
        m_editor = std::make_unique<DeckEditor>(0, false);
        Frame({});
        m_sounds->Clear();
    }
    const qzTextComponent* Count(int32_t entry) const { return m_editor->GetLibraryEntry(entry).count; }
    // Lets every card in flight land.
    void Settle() {
        // 30 frames are half a second at 60 frames a second, long enough for the flights and
        // glides in these tests to end.
        for (int i = 0; i < 30; ++i) Frame({});
    }

    std::unique_ptr<SaveSlotRecord> m_savedRecord;
};

TEST_F(DeckModeTest, TakingTheLastCopyTurnsItsCountAndTheHelpRedAndKeepsItListed) {
    OpenDeck({{3, 1}, {7, 2}}, 0);
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Library);
    EXPECT_EQ(Count(0)->m_renderObject.GetText(), std::string("1"));
    EXPECT_EQ(Count(0)->m_renderObject.m_colour, DeckEditor::kTextColour);
    Press(kA);
    EXPECT_EQ(m_editor->GetDeckCard(0), 3);
    // An entry with no copies left keeps its place in the list, so the indexes of the entries
    // after it don't shift while the cursor is among them.
    EXPECT_EQ(m_editor->GetLibraryCount(), 2);
    EXPECT_EQ(Count(0)->m_renderObject.GetText(), std::string("0"));
    EXPECT_EQ(Count(0)->m_renderObject.m_colour, DeckEditor::kExhaustedColour);
    EXPECT_EQ(m_editor->GetHelp()->m_renderObject.m_colour, DeckEditor::kExhaustedColour);
    // Nothing left to take: refused, the deck unchanged. The next entry still has a copy to give.
    Press(kA);
    EXPECT_EQ(m_editor->GetDeckCard(1), DeckEditor::kNone);
    Press(kRight);
    Press(kA);
    EXPECT_EQ(m_editor->GetDeckCard(1), 7);
    // Card 7 started with two copies, so after giving one it still has one to give and its count
    // keeps the normal colour.
    EXPECT_EQ(Count(1)->m_renderObject.m_colour, DeckEditor::kTextColour);
    // In order: the first card taken, the refusal on the empty entry, the step to the right, and
    // the second card taken. A refusal has its own sound, unlike the silent back of a held crown
    // menu.
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 84}, {0, 316}, {0, 82}, {0, 84}}));
}

// On the deck page the removal help is red over an empty slot, white over a card.
TEST_F(DeckModeTest, TheDeckHelpIsRedOnAnEmptySlot) {
    // The one deck card goes into slot 0, so the first row's last column, where left from the
    // library arrives, is empty.
    OpenDeck({{3, 1}}, 1);
    Press(kLeft);  // onto the deck's last column, first row: empty
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Deck);
    ASSERT_EQ(m_editor->GetDeckCard(DeckEditor::kColumns - 1), DeckEditor::kNone);
    EXPECT_EQ(m_editor->GetHelp()->m_renderObject.GetText(), MenuText("deck_remove"));
    EXPECT_EQ(m_editor->GetHelp()->m_renderObject.m_colour, DeckEditor::kExhaustedColour);
    // One press fewer than there are columns brings the cursor from the last column to slot 0.
    for (int32_t k = 1; k < DeckEditor::kColumns; ++k) Press(kLeft);
    ASSERT_EQ(m_editor->GetDeckCard(0), 5);
    EXPECT_EQ(m_editor->GetHelp()->m_renderObject.m_colour, DeckEditor::kTextColour);
    Press(kA);  // the card goes back: the slot is empty now
    EXPECT_EQ(m_editor->GetDeckCard(0), DeckEditor::kNone);
    // The help turns red though the cursor hasn't moved: its colour follows what the slot holds
    // now, not the last move.
    EXPECT_EQ(m_editor->GetHelp()->m_renderObject.m_colour, DeckEditor::kExhaustedColour);
}

TEST_F(DeckModeTest, WithAFullDeckTheCardIsHeldAndBackReturnsIt) {
    // All the deck's slots hold card 5, so a card taken from the library has no slot to go to and
    // has to be exchanged for one.
    OpenDeck({{3, 1}}, DeckEditor::kDeckSlots);
    Press(kA);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_Deck);
    EXPECT_EQ(m_editor->GetHeldCard(), 3);
    EXPECT_EQ(m_editor->GetHelp()->m_renderObject.GetText(), MenuText("deck_replace"));
    Press(kLeft);  // no way out to the library while a card is held
    // With a card in hand the library can't be reached by moving. The ways out are back, which
    // returns the card, and confirm, which swaps it in.
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_Deck);
    Press(kB);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_Library);
    EXPECT_EQ(m_editor->GetHeldCard(), DeckEditor::kNone);
    // The copy counts again when its card lands on its cell.
    EXPECT_EQ(m_editor->GetLibraryEntry(0).copies, 0);
    EXPECT_EQ(m_editor->GetCardsFlyingHome(), 1);
    Settle();
    EXPECT_EQ(m_editor->GetCardsFlyingHome(), 0);
    EXPECT_EQ(m_editor->GetLibraryEntry(0).copies, 1);
    // Holding a card and giving it back must not touch the deck.
    for (int32_t k = 0; k < DeckEditor::kDeckSlots; ++k) EXPECT_EQ(m_editor->GetDeckCard(k), 5);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 84}, {0, 253}, {0, 77}}));

    // Confirm while holding swaps the held card in; the one it replaces goes back to the library.
    Press(kA);
    // The first confirm picks card 3 up again and moves to the deck; the second puts it down in
    // slot 0, under the cursor. Card 3's only copy is then in the deck, so its entry reads 0.
    Press(kA);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_Library);
    EXPECT_EQ(m_editor->GetDeckCard(0), 3);
    EXPECT_EQ(m_editor->GetLibraryEntry(0).copies, 0);
}

TEST_F(DeckModeTest, ATakenCardFliesFromItsCellToItsSlotAndAHeldOneRidesOverTheCursor) {
    // Eleven deck cards leave slot 11 as the one free slot: the first card taken flies there and
    // the second has to be held. Entry 0 is card 5, the same card that fills the deck, so a card
    // swapped out has an entry to return to.
    OpenDeck({{5, 1}, {3, 2}}, 11);
    // Every entry and deck card has its sprite, drawn with the editor's texts while the world is hidden.
    CardGameCard* cell = m_editor->GetLibraryEntry(0).card;
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->HasSprites());
    EXPECT_EQ(cell->GetFront()->m_pass, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    for (int32_t k = 0; k < 11; ++k) EXPECT_NE(m_editor->GetDeckSprite(k), nullptr) << k;
    EXPECT_EQ(m_editor->GetDeckSprite(11), nullptr);

    Press(kA);
    CardGameCard* taken = m_editor->GetDeckSprite(11);
    ASSERT_NE(taken, nullptr);
    // The sprite in the library cell stays where it is and a second one makes the flight, so the
    // deck slot and the cell never share a card object.
    ASSERT_NE(taken, cell) << "a new card leaves the cell";
    const qzVec3 from = DeckEditor::LibraryCellPosition(0, 0.0f), to = DeckEditor::DeckSlotPosition(11);
    // Press has run two updates, so the card must have left its cell and not yet arrived. The
    // margin of 0.5 at both ends keeps a jump straight to either place from passing.
    EXPECT_GT(taken->GetPosition().x, from.x + 0.5f) << "on its way after two frames";
    EXPECT_LT(taken->GetPosition().x, to.x - 0.5f);
    EXPECT_EQ(taken->GetState(), CardGameCard::kState_Menu) << "face up, without the table's flip";
    Settle();
    EXPECT_NEAR(taken->GetPosition().x, to.x, 1e-4f);
    EXPECT_NEAR(taken->GetPosition().y, to.y, 1e-4f);

    // The deck is full: the next card is held over the cursor; confirm swaps it into slot 0, whose card flies
    // home and counts when it lands.
    Press(kRight);
    Press(kA);
    ASSERT_NE(m_editor->GetHeldSprite(), nullptr);
    Settle();
    const qzVec3 cursor = m_editor->GetCursor()->GetShownPosition();
    EXPECT_NEAR(m_editor->GetHeldSprite()->GetPosition().x, cursor.x, 1e-4f);
    // The held card lies 3 units nearer than the cursor, so it is drawn over it.
    EXPECT_NEAR(m_editor->GetHeldSprite()->GetPosition().z, cursor.z - 3.0f, 1e-4f);
    // The pointer is kept because the swap passes the sprite on: the same object that rode over
    // the cursor becomes slot 0's card, and the last checks follow its flight down.
    CardGameCard* held = m_editor->GetHeldSprite();
    Press(kA);
    EXPECT_EQ(m_editor->GetDeckSprite(0), held);
    EXPECT_EQ(m_editor->GetHeldSprite(), nullptr);
    EXPECT_EQ(m_editor->GetCardsFlyingHome(), 1);
    // Entry 0 gave its one copy to slot 11. The card 5 pushed out of slot 0 belongs to the same
    // entry, which reads 0 during the flight and 1 after it.
    EXPECT_EQ(m_editor->GetLibraryEntry(0).copies, 0);
    Settle();
    EXPECT_EQ(m_editor->GetLibraryEntry(0).copies, 1);
    EXPECT_NEAR(held->GetPosition().x, DeckEditor::DeckSlotPosition(0).x, 1e-4f);
    EXPECT_NEAR(held->GetPosition().y, DeckEditor::DeckSlotPosition(0).y, 1e-4f);
}

TEST_F(DeckModeTest, OnlyTheLibrarysThreeShownRowsShowTheirCardsAndCounts) {
    // Sixteen entries in rows of four make four rows, one more than is shown, so the list has to
    // scroll by one row.
    OpenDeck({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1},
              {12, 1}, {13, 1}, {14, 1}, {15, 1}},
             0);
    // An entry counts as shown when its card and its count are both visible. A false result
    // therefore doesn't say which of the two is hidden.
    auto shown = [&](int32_t i) {
        const DeckEditor::LibraryEntry& entry = m_editor->GetLibraryEntry(i);
        return entry.card->GetFront()->m_visible != 0 && entry.count->IsVisible();
    };
    EXPECT_TRUE(shown(0));
    EXPECT_TRUE(shown(11));
    EXPECT_FALSE(shown(12));
    // Three downs take the cursor from entry 0 to 12, in the fourth row. The list moves up one
    // row, so entries 0 to 3 disappear and 4 to 15 are shown.
    for (int i = 0; i < 3; ++i) Press(kDown);
    Settle();
    EXPECT_FALSE(shown(3));
    EXPECT_TRUE(shown(4));
    EXPECT_TRUE(shown(15));
    // A scroll of 46 is one row. The card itself has to stand where the layout function puts entry
    // 15 at that scroll.
    const qzVec3 at = DeckEditor::LibraryCellPosition(15, 46.0f);
    EXPECT_NEAR(m_editor->GetLibraryEntry(15).card->GetPosition().y, at.y, 1e-3f) << "cards follow the scroll";
}

TEST_F(DeckModeTest, PanelsSlotFramesTheScrollBarAndCountBadgesComeFromTheEditorsBank) {
    // Seventeen entries make five rows, so the scroll bar has somewhere to go, and entry 1 starts
    // with 12 copies for the two-digit badge.
    OpenDeck({{0, 1}, {1, 12}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1},
              {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}},
             0);
    struct Piece {
        const qzAnimComponent* piece;
        const char* sequence;
        qzVec3 at;
    };
    const float base = DeckEditor::kBase;
    const Piece pieces[] = {
        {m_editor->GetLibraryPanel(), "library", {-18.5f, base + 8.3f, -0.1f}},
        {m_editor->GetDeckPanel(), "deck", {14.7f, base + 8.3f, -0.1f}},
        {m_editor->GetSlotFrame(5), "openSquare", {DeckEditor::DeckSlotPosition(5).x, DeckEditor::DeckSlotPosition(5).y, 8.2f}},
        {m_editor->GetScrollPiece(0), "scrollBarTop", {-1.1f, base + 4.6f, 8.0f}},
        {m_editor->GetScrollPiece(2), "scrollBarTop", {-1.1f, base - 2.98f, 8.0f}},
        {m_editor->GetScrollPiece(3), "scrollBarMarker", {-1.1f, base + 4.7f, 7.9f}},
    };
    for (const Piece& p : pieces) {
        // A missing piece stops the test here, before the pointer is used below.
        ASSERT_NE(p.piece, nullptr) << p.sequence;
        EXPECT_TRUE(p.piece->IsSequence(p.sequence)) << p.sequence;
        EXPECT_NEAR(p.piece->m_position.x, p.at.x, 1e-4f) << p.sequence;
        EXPECT_NEAR(p.piece->m_position.y, p.at.y, 1e-4f) << p.sequence;
        EXPECT_NEAR(p.piece->m_position.z, p.at.z, 1e-4f) << p.sequence;
    }
    // Both caps use the same sequence, so the sign of the scale is what tells them apart.
    EXPECT_FLOAT_EQ(m_editor->GetScrollPiece(2)->m_scale.y, -1.0f) << "the bottom cap is the top one upside down";
    // Two digits take the wide badge, and a count dropping to one digit the narrow one again.
    EXPECT_TRUE(m_editor->GetLibraryEntry(0).badge->IsSequence("numBg1"));
    EXPECT_TRUE(m_editor->GetLibraryEntry(1).badge->IsSequence("numBg2"));
    // Moves to entry 1 and takes three cards: 12 - 3 = 9, the first count that fits the narrow
    // badge.
    Press(kRight);
    Press(kA);
    Press(kA);
    Press(kA);
    EXPECT_TRUE(m_editor->GetLibraryEntry(1).badge->IsSequence("numBg1"));
    // The marker runs down with the scroll.
    Press(kLeft);
    while (m_editor->GetState() != DeckEditor::kState_Library) Press(kRight);
    for (int i = 0; i < 4; ++i) Press(kDown);
    Settle();
    // The scroll is still easing after the presses, hence the wait before this. The marker is
    // checked against the editor's own scroll value for a list of five rows.
    EXPECT_NEAR(m_editor->GetScrollPiece(3)->m_position.y, DeckEditor::ScrollMarkerY(m_editor->GetScroll(), 5), 1e-4f);
    // Without this the check above would also pass if neither the list nor the marker had moved at
    // all.
    EXPECT_LT(m_editor->GetScrollPiece(3)->m_position.y, base + 4.7f - 1.0f);

    // The info panel's frame and the bottom bar, whose second row is hidden.
    const TiledRectAnim* lower = m_editor->GetLowerFrame();
    const TiledRectAnim* bar = m_editor->GetBottomBar();
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(lower->GetStyle(), 2);
    EXPECT_EQ(bar->GetStyle(), 12);
    // Columns and rows are packed into one number so that a single check covers both: 25 columns
    // and 5 rows give 2505.
    EXPECT_EQ(lower->GetColumns() * 100 + lower->GetRows(), 25u * 100 + 5u);
    EXPECT_EQ(bar->GetColumns() * 100 + bar->GetRows(), 25u * 100 + 2u);
    EXPECT_NEAR(lower->m_position.y, base - 5.48f, 1e-4f);
    EXPECT_NEAR(bar->m_position.y, base - 9.8f, 1e-4f);
    EXPECT_NEAR(bar->m_position.x, -20.0f, 1e-4f);
    ASSERT_NE(bar->GetVertices(), nullptr);
    // Skips the first row's 25 cells of four vertices each and reads the z of the next vertex, the
    // first of the second row. The row is still in the buffer; its depth is what hides it.
    EXPECT_EQ(bar->GetVertices()[25 * 4 * TiledRectAnim::kVertexFloats + 2], TiledRectAnim::kHiddenZ);

    DeckEditor crown(DeckEditor::kCrownMode, false);
    EXPECT_EQ(crown.GetDeckPanel(), nullptr) << "the crown menu has no deck grid";
    EXPECT_EQ(crown.GetSlotFrame(0), nullptr);
}

TEST_F(DeckModeTest, TheInfoPanelPreviewsTheCardUnderTheCursorWithItsNameAndDescription) {
    OpenDeck({{3, 1}, {7, 1}}, 1);
    struct Step {
        int button;
        int32_t shown;  // the card previewed, or none on an empty slot
    };
    // The first step presses nothing and checks the card shown on opening. The library holds two
    // cards, so the second right runs off its end onto deck slot 0, which holds card 5, and the
    // third reaches the empty slot 1.
    const Step steps[] = {{-1, 3}, {kRight, 7}, {kRight, 5}, {kRight, DeckEditor::kShownEmpty}};
    for (const Step& step : steps) {
        if (step.button >= 0) Press(step.button);
        EXPECT_EQ(m_editor->GetShownId(), step.shown);
        const std::string description = m_editor->GetInfoDescription()->m_renderObject.GetText();
        // kShownEmpty is no card id: there is no preview to read and the texts come from keys of
        // their own, so the card checks below must be skipped.
        if (step.shown == DeckEditor::kShownEmpty) {
            EXPECT_EQ(m_editor->GetPreview(), nullptr);
            EXPECT_EQ(InfoTitle(), MenuText("deck_empty_title"));
            EXPECT_EQ(description, MenuText("deck_empty"));
            continue;
        }
        ASSERT_NE(m_editor->GetPreview(), nullptr) << step.shown;
        EXPECT_EQ(m_editor->GetPreview()->m_cardId, step.shown);
        EXPECT_NEAR(m_editor->GetPreview()->GetPosition().x, -16.4f, 1e-4f);
        EXPECT_NEAR(m_editor->GetPreview()->GetPosition().y, -8.4f, 1e-4f);
        EXPECT_EQ(InfoTitle(), MenuText("card_name_" + std::to_string(step.shown)));
        EXPECT_EQ(description, MenuText("card_desc_" + std::to_string(step.shown)));
        // Two empty texts would have matched above, so this makes sure that a name was really
        // found.
        EXPECT_FALSE(InfoTitle().empty());
    }
}

TEST_F(DeckModeTest, AShortDeckCannotBeLeftAndTheEditKeepsToTheFile) {
    // The deck is one card short. Card 5 is listed with no copies, so the copy that comes off the
    // deck later has an entry to return to.
    OpenDeck({{5, 0}, {9, 1}}, 11);
    Press(kB);
    ASSERT_NE(m_editor->GetPrompt(), nullptr);
    EXPECT_EQ(m_editor->GetPrompt()->GetMessageId(), DeckEditor::kDeckFailMessage);
    // Back on a short deck doesn't leave: the editor waits behind the message until it is answered
    // and then goes back to the library.
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_LeaveCheck);
    EXPECT_FALSE(m_editor->IsDone());
    // Presses confirm for one frame in twenty, so that each counts as a new press whenever the
    // prompt is ready for it. The loop ends with the prompt, or after 600 frames, in which case
    // the check below fails.
    for (int i = 0; i < 600 && m_editor->GetPrompt(); ++i) Frame(i % 20 == 10 ? std::initializer_list<int>{kA} : std::initializer_list<int>{});
    EXPECT_EQ(m_editor->GetPrompt(), nullptr);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_Library);
    EXPECT_FALSE(m_editor->IsDone());

    // A card off the deck goes back to its entry; the twelfth card fills the deck and back leaves.
    Press(kLeft);
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Deck);
    // Left from the library's first column wraps to the last column of the deck's first row, which
    // is slot 3.
    EXPECT_EQ(m_editor->GetDeckCursor(), 3);
    Press(kA);
    EXPECT_EQ(m_editor->GetDeckCard(3), DeckEditor::kNone);
    Settle();
    EXPECT_EQ(m_editor->GetLibraryEntry(0).copies, 1);
    Press(kA);
    EXPECT_EQ(m_editor->GetDeckCard(3), DeckEditor::kNone) << "an empty slot refuses";
    Press(kRight);  // back to the library's first column
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Library);
    EXPECT_EQ(m_editor->GetLibraryCursor(), 0);
    // Slots 3 and 11 are both empty now. Card 5 goes into the lower one, and card 9, taken next,
    // gets slot 11 and completes the twelve.
    Press(kA);
    Press(kRight);
    Press(kA);
    EXPECT_EQ(m_editor->GetDeckCard(3), 5) << "the first empty slot takes the card";
    EXPECT_EQ(m_editor->GetDeckCard(11), 9);
    Press(kB);
    // The deck editor is done as soon as back is pressed on a full deck, without the 0.3 s that
    // the crown menu takes.
    EXPECT_TRUE(m_editor->IsDone());
    // The editor is destroyed before the session is read, so the checks see what stays behind once
    // it has gone.
    m_editor.reset();
    const CardCollection& cards = SessionManager::Get()->GetCardCollection();
    EXPECT_EQ(cards.m_deck[3], 5);
    EXPECT_EQ(cards.m_deck[11], 9);
    EXPECT_EQ(cards.m_library[0].copies, 0);
    EXPECT_EQ(cards.m_library[1].copies, 0);
    // The record keeps a deck card as its id plus one, so card 9 is stored as 10.
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().rCardDeck[11], 10u) << "stored for the next save";
}

TEST_F(DeckModeTest, LayoutAndScroll) {
    struct Cell {
        int32_t index;
        float scroll;
        qzVec3 at;
    };
    // Cells are 4.6 apart both ways, four to a row. Entry 5 is column 1, row 1: x is -17.7 + 4.6 =
    // -13.1 and y is 6.2 - 4.6 = 1.6 above the base. Scroll counts in tenths of a unit, so 46 is
    // one row, and the 92 for entry 11 lifts it by 9.2.
    const Cell cells[] = {{0, 0.0f, {-17.7f, -0.8f + 6.2f, 8.1f}}, {5, 0.0f, {-13.1f, -0.8f + 1.6f, 8.1f}},
                          {11, 92.0f, {-3.9f, -0.8f - 3.0f + 9.2f, 8.1f}}};
    for (const Cell& cell : cells) {
        const qzVec3 at = DeckEditor::LibraryCellPosition(cell.index, cell.scroll);
        EXPECT_NEAR(at.x, cell.at.x, 1e-4f) << cell.index;
        EXPECT_NEAR(at.y, cell.at.y, 1e-4f) << cell.index;
        EXPECT_NEAR(at.z, cell.at.z, 1e-4f) << cell.index;
    }
    const qzVec3 slot = DeckEditor::DeckSlotPosition(6, 2);
    EXPECT_NEAR(slot.x, 13.0f, 1e-4f);
    EXPECT_NEAR(slot.y, -0.8f + 1.6f, 1e-4f);
    EXPECT_NEAR(slot.z, 7.9f, 1e-4f);
    EXPECT_NEAR(DeckEditor::ScrollMarkerY(0.0f, 5), -0.8f + 4.7f, 1e-4f);
    // Five rows with three in sight can scroll by two, which is 92. At 46 the marker is halfway
    // between 4.7 and -5.78, or -0.54 from the base.
    EXPECT_NEAR(DeckEditor::ScrollMarkerY(46.0f, 5), -0.8f + (4.7f - 5.78f) / 2.0f, 1e-4f);
    EXPECT_NEAR(DeckEditor::ScrollMarkerY(92.0f, 5), -0.8f - 5.78f, 1e-4f);
    EXPECT_NEAR(DeckEditor::ScrollMarkerY(30.0f, 3), -0.8f + 4.7f, 1e-4f) << "a list that fits never scrolls";

    // Five rows: the fourth row brings the list up a row, a quarter of the way each frame.
    OpenDeck({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1},
              {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}},
             0);
    Press(kDown);
    Press(kDown);
    // Two downs reach entry 8 in the third row, which is still in sight, so the list has no reason
    // to move.
    EXPECT_EQ(m_editor->GetScrollTarget(), 0.0f);
    // A single Frame is used here instead of Press, because Press would run a second update and
    // the first step of the easing couldn't be seen.
    Frame({kDown});
    EXPECT_EQ(m_editor->GetLibraryCursor(), 12);
    EXPECT_EQ(m_editor->GetScrollTarget(), 46.0f);
    EXPECT_NEAR(m_editor->GetScroll(), 46.0f * 0.25f, 1e-4f);
    Frame({});
    // Each frame covers a quarter of what is left: 46 * 0.25 = 11.5 after the first, then 11.5 +
    // 34.5 * 0.25 = 20.125 after the second.
    EXPECT_NEAR(m_editor->GetScroll(), 46.0f * (1.0f - 0.75f * 0.75f), 1e-4f);
    Press(kDown);
    EXPECT_EQ(m_editor->GetLibraryCursor(), 16) << "down onto a short last row keeps to its last entry";
    EXPECT_EQ(m_editor->GetScrollTarget(), 92.0f);
    Press(kUp);
    Press(kUp);
    Press(kUp);
    EXPECT_EQ(m_editor->GetLibraryCursor(), 4);
    // At 92 the top row in sight is the third. Going up to entry 4 in the second row brings the
    // list back by just that one row, not to the top.
    EXPECT_EQ(m_editor->GetScrollTarget(), 46.0f);
}
// The crown menu on a collection and a card document of the test's making.
class CrownModeTest : public DeckModeTest {
protected:
    // Card 3: +2 health, -1 spin; 7: +1 health, +3 fancy; 9: +2 health; 11: +3 bash, -2 juice.
    void SetUp() override {
        // The base class has already loaded the demo document, so it is released below and loaded
        // again from the one with the modifiers this class needs.
        DeckModeTest::SetUp();
        fixture::CardDataRecipe cards = fixture::DemoCardDataRecipe();
        const std::pair<int32_t, std::array<int32_t, 7>> modifiers[] = {
            {3, {2, 0, -1, 0, 0, 0, 0}}, {7, {1, 0, 0, 0, 0, 0, 3}}, {9, {2, 0, 0, 0, 0, 0, 0}}, {11, {0, 0, 0, 3, -2, 0, 0}}};
        // Just the ability columns of these four cards are replaced; the rest of the demo data
        // stays as it is.
        for (const auto& [id, values] : modifiers) {
            for (size_t c = 0; c < 7; ++c) cards.cards[size_t(id)].abilities[c] = values[c];
        }
        CardDataManager::Release();
        m_folder->Write(CardDataManager::kPath, fixture::WriteCardData(cards));
        ASSERT_TRUE(CardDataManager::Load());
    }
    // The counterpart of OpenDeck for the crown, with the same order of record, session and
    // editor. The length of each list is the number of slots in that row, so {kNone} gives one
    // empty slot and {} gives a row without slots.
    void OpenCrown(std::initializer_list<CardCollection::Entry> library, std::array<std::vector<int32_t>, 2> rows) {
        CardCollection cards;
        for (const CardCollection::Entry& entry : library) cards.m_library[cards.m_libraryCount++] = entry;
        for (int32_t r = 0; r < 2; ++r) {
            cards.m_crownLengths[r] = int32_t(rows[size_t(r)].size());
            for (size_t c = 0; c < rows[size_t(r)].size(); ++c) cards.m_crown[r][c] = rows[size_t(r)][c];
        }
        SaveSlotRecord& active = SaveManager::Get()->GetActiveRecord();
        active = SaveSlotRecord();
        cards.WriteTo(active);
        SessionManager::Get()->Reset();
        m_editor = std::make_unique<DeckEditor>(DeckEditor::kCrownMode, true);
        Frame({});
        m_sounds->Clear();
    }
    void Wait(float seconds) {
        // Runs at least one frame beyond the given time, so a timer that ends exactly at that
        // moment has gone off.
        for (float t = 0.0f; t < seconds + kStep; t += kStep) Frame({});
    }
    std::string Text(const qzTextComponent* text) const { return text->m_renderObject.GetText(); }
    // The ids in the order the library lists them now, which is how the sort's result is read.
    std::vector<int32_t> LibraryIds() const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < m_editor->GetLibraryCount(); ++i) ids.push_back(m_editor->GetLibraryEntry(i).id);
        return ids;
    }
};

TEST_F(CrownModeTest, AConfirmedSlotGivesItsCardBackOpensTheLibraryAndTakesTheCardChosen) {
    // Card 3 is in the crown and also listed with no copies, so there is an entry for it to return
    // to. The lower row has no slots.
    OpenCrown({{3, 0}, {7, 1}}, {{{3}, {}}});
    EXPECT_EQ(Text(m_editor->GetLibraryHeader()), MenuText("crownmenu_crown"));
    EXPECT_FALSE(m_editor->IsLibraryShown());
    EXPECT_TRUE(m_editor->GetCrownPiece()->m_visible);
    EXPECT_TRUE(m_editor->GetCrownPiece()->IsSequence("crown"));
    EXPECT_NEAR(m_editor->GetCrownPiece()->m_position.z, 15.0f, 1e-4f);
    EXPECT_FALSE(m_editor->GetScepterPiece(0)->m_visible) << "the sceptre stands with the library";
    ASSERT_NE(m_editor->GetCrownSprite(0, 0), nullptr);
    EXPECT_EQ(m_editor->GetShownId(), 3);
    EXPECT_NEAR(m_editor->GetCrownSprite(0, 0)->GetPosition().x, DeckEditor::CrownSlotPosition(0, 0, 1).x, 1e-4f);

    Press(kA);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_OpenLibrary);
    // The slot is empty from the moment of the press, while the library is still opening and the
    // card is on its way.
    EXPECT_EQ(m_editor->GetCrownCard(0, 0), DeckEditor::kNone);
    // The panel is blank while the library opens. An empty slot under the cursor, checked further
    // down, is a different value, kShownEmpty.
    EXPECT_EQ(m_editor->GetShownId(), DeckEditor::kShownBlank);
    const TiledRectAnim* opening = m_editor->GetOpenFrame();
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->GetStyle(), 2);
    EXPECT_EQ(opening->GetColumns() * 100 + opening->GetRows(), 14u * 100 + 12u);
    EXPECT_NEAR(opening->m_position.x, -22.4f, 1e-4f);
    EXPECT_NEAR(opening->m_position.y, 9.6f, 1e-4f);
    Wait(DeckEditor::kOpenLibrarySeconds);
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Library);
    // The growing frame lives just as long as the opening state; the library's own pieces take
    // over from it.
    EXPECT_EQ(m_editor->GetOpenFrame(), nullptr);
    EXPECT_EQ(m_editor->GetLibraryEntry(0).copies, 1) << "the card given back counts once it lands";
    EXPECT_TRUE(m_editor->IsLibraryShown());
    EXPECT_FALSE(m_editor->GetCrownPiece()->m_visible);
    EXPECT_TRUE(m_editor->GetScepterPiece(3)->m_visible);
    EXPECT_TRUE(m_editor->GetScepterPiece(3)->IsSequence("scepterBottom"));
    EXPECT_EQ(Text(m_editor->GetLibraryHeader()), MenuText("deck_library"));
    EXPECT_EQ(Text(m_editor->GetHelp()), MenuText("crownmenu_replace_lib"));
    EXPECT_TRUE(m_editor->GetSortLabel()->IsVisible());

    // Back closes the library and leaves the slot as it is.
    Press(kB);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CloseLibrary);
    Wait(DeckEditor::kCloseLibrarySeconds);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    // Backing out is not an undo: the card given up when the slot was confirmed stays in the
    // library.
    EXPECT_EQ(m_editor->GetCrownCard(0, 0), DeckEditor::kNone);
    EXPECT_EQ(m_editor->GetShownId(), DeckEditor::kShownEmpty);

    // Again, now taking card 7: its last copy goes into the slot, which keeps it in the file.
    Press(kA);
    Wait(DeckEditor::kOpenLibrarySeconds);
    // Drops the sounds of opening, so the list below holds just the step to card 7 and the taking
    // of it.
    m_sounds->Clear();
    Press(kRight);
    EXPECT_EQ(m_editor->GetShownId(), 7);
    Press(kA);
    // One press does it all: the slot has card 7, the library has lost its copy and the closing
    // has begun, before any of the movement is over.
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CloseLibrary);
    EXPECT_EQ(m_editor->GetCrownCard(0, 0), 7);
    EXPECT_EQ(m_editor->GetLibraryEntry(1).copies, 0);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 82}, {0, 84}}));
    // The extra 0.3 s gives the card time to reach its slot before its position is checked.
    Wait(DeckEditor::kCloseLibrarySeconds + 0.3f);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    EXPECT_NEAR(m_editor->GetCrownSprite(0, 0)->GetPosition().y, DeckEditor::CrownSlotPosition(0, 0, 1).y, 1e-4f);
    m_editor.reset();
    const CardCollection& saved = SessionManager::Get()->GetCardCollection();
    EXPECT_EQ(saved.m_crown[0][0], 7);
    EXPECT_EQ(saved.m_library[0].copies, 1);
    EXPECT_EQ(saved.m_library[1].copies, 0);
}

TEST_F(CrownModeTest, TheCrownSlotsRunAlongTheirRowAndPassToTheAbilitiesAtTheEnds) {
    OpenCrown({{3, 1}}, {{{7, 9, 11}, {3}}});
    struct Step {
        int button;
        int32_t state, row, column, shown;
    };
    const int32_t slots = DeckEditor::kState_CrownSlots, grid = DeckEditor::kState_Abilities;
    // Down and up land on the first slot of the other row, whatever the column was: from column 2
    // down to 1, 0 and back up to 0, 0. Up from the upper row wraps to the lower one. Its single
    // slot is also its end, so right from there leads into the grid.
    const Step steps[] = {
        {kRight, slots, 0, 1, 9}, {kRight, slots, 0, 2, 11}, {kDown, slots, 1, 0, 3}, {kUp, slots, 0, 0, 7},
        {kRight, slots, 0, 1, 9}, {kUp, slots, 1, 0, 3},     {kRight, grid, 1, 0, DeckEditor::kShownBlank},
    };
    for (const Step& step : steps) {
        Press(step.button);
        EXPECT_EQ(m_editor->GetState(), step.state) << step.button;
        // In the grid the crown's row, column and card no longer apply, so just the state is
        // checked.
        if (step.state == grid) continue;
        EXPECT_EQ(m_editor->GetCrownRow(), step.row);
        EXPECT_EQ(m_editor->GetCrownColumn(), step.column);
        EXPECT_EQ(m_editor->GetShownId(), step.shown);
    }
    // Crown row 1 enters at ability row 3, as crown row 0 entered at ability row 0 in the grid's
    // own test.
    EXPECT_EQ(m_editor->GetAbilityRow(), 3) << "the lower row leads to every third category";
    EXPECT_EQ(m_editor->GetAbilityColumn(), 0);
    // Left past the grid comes back to the crown at the end of its row.
    Press(kLeft);
    // The grid was entered from crown row 1, but left from ability row 3 arrives in crown row 0,
    // at column 2, the last of its three slots.
    EXPECT_EQ(m_editor->GetState(), slots);
    EXPECT_EQ(m_editor->GetCrownRow(), 0);
    EXPECT_EQ(m_editor->GetCrownColumn(), 2);
}

TEST_F(CrownModeTest, SelectSortsByOneCategoryAtATimeAndTheLabelNamesTheNext) {
    // The one slot is empty, so confirm opens the library without sending a card back and the four
    // entries stay in the order given here.
    OpenCrown({{9, 1}, {11, 1}, {3, 1}, {7, 1}}, {{{DeckEditor::kNone}, {}}});
    Press(kA);
    Wait(DeckEditor::kOpenLibrarySeconds);
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Library);
    // The label counts from the category's index, while its text key counts from 1.
    auto label = [&](int32_t category) {
        return "Select: sort by " + MenuText("crownmenu_ability_" + std::to_string(category + 1));
    };
    EXPECT_EQ(Text(m_editor->GetSortLabel()), label(0));
    // By health, then by the sum of the rest: 3 (2, -1) after 9 (2, 0); 11 has no health.
    // Each sort starts from the last one's order; equal pairs keep it.
    const std::vector<int32_t> orders[] = {{9, 3, 7, 11}, {7, 9, 3, 11}, {7, 9, 11, 3}, {11, 7, 9, 3},
                                           {7, 9, 3, 11}, {7, 9, 3, 11}, {7, 9, 3, 11}};
    // For category 1 all four cards have 0, so the sum of the other modifiers decides: 7 has 4, 9
    // has 2, 3 and 11 have 1 each. That gives 7, 9, 3, 11, with 3 ahead of 11 because the health
    // sort left it there. For category 2, card 3's -1 puts it last.
    for (int32_t k = 0; k < 7; ++k) {
        Press(kSelect);
        EXPECT_EQ(LibraryIds(), orders[k]) << "sorted by " << k;
        // The label names the category that the next press will use, and after the seventh it
        // starts again at the first.
        EXPECT_EQ(Text(m_editor->GetSortLabel()), label((k + 1) % 7));
    }
    EXPECT_EQ(m_editor->GetSortCategory(), 0);
    // The sprites and counts follow their entries; the panel shows the card now under the cursor.
    EXPECT_EQ(m_editor->GetLibraryEntry(0).card->m_cardId, 7);
    EXPECT_NEAR(m_editor->GetLibraryEntry(0).card->GetPosition().x, DeckEditor::LibraryCellPosition(0, 0.0f).x, 1e-4f);
    // The cursor stays on cell 0 while the cards change under it, so the panel has to follow the
    // sort without any move.
    EXPECT_EQ(m_editor->GetShownId(), 7);
}

TEST_F(CrownModeTest, TheInfoPanelListsWhatTheCardAddsAndTakesAway) {
    OpenCrown({}, {{{3}, {11}}});
    // Builds a line as the panel should: the sign is separate and the number has none of its own,
    // so a change of -2 is passed as "-" and 2. The category counts from 1 here.
    auto line = [](const char* colour, const char* sign, int v, int category) {
        return std::string("<f c=") + colour + ">" + sign + std::to_string(v) + "</f> " +
               MenuText("crownmenu_ability_" + std::to_string(category));
    };
    // Gains and losses each get a line in category order, and a category the card leaves alone
    // gets none: card 3 has seven modifiers but two lines.
    EXPECT_EQ(Text(m_editor->GetInfoDescription()), line("0x00FF00", "+", 2, 1) + "\n" + line("0xFF0000", "-", 1, 3));
    EXPECT_EQ(InfoTitle(), MenuText("card_name_3"));
    Press(kDown);
    EXPECT_EQ(Text(m_editor->GetInfoDescription()), line("0x00FF00", "+", 3, 4) + "\n" + line("0xFF0000", "-", 2, 5));
}

// The crowned hero's card-ability levels are his crown's sum: set as the menu opens, as a slot gives its card back
// and as a card goes in; a crowned file made active sets them from its own crown, borrowing the card data.
TEST_F(CrownModeTest, TheLevelsFollowTheCrownAsItsSlotsChangeAndAsACrownedFileIsLoaded) {
    using Levels = std::vector<int32_t>;
    // Points at the session's own array, so each call of levels() reads the values as they are at
    // that moment.
    const int32_t* session = SessionManager::Get()->m_cardAbilityLevels;
    auto levels = [&] { return Levels(session, session + SessionManager::kCard_Abilities_Count); };
    // Cards 3, 9 and 11 from both rows add up: health 2 + 2 = 4, spin -1, bash 3 and juice -2.
    OpenCrown({{7, 1}}, {{{3, 9}, {11}}});
    EXPECT_EQ(levels(), (Levels{4, 0, -1, 3, -2, 0, 0})) << "the sum is kept as it is, below none too";
    EXPECT_EQ(Text(m_editor->GetBar(0)->GetLevelText()), "<f c=0xFF0000>2</f>") << "card 3 would take 2 of the 4";

    Press(kA);  // card 3 leaves the crown
    // Taking card 3 out removes its loss as well as its gain: health falls from 4 to 2 and spin
    // rises from -1 to 0.
    EXPECT_EQ(levels(), (Levels{2, 0, 0, 3, -2, 0, 0}));
    Wait(DeckEditor::kOpenLibrarySeconds);
    Press(kA);  // card 7 takes its place
    // Card 7 adds 1 health and 3 fancy, and the levels count it as soon as it is chosen, before
    // its flight ends.
    EXPECT_EQ(levels(), (Levels{3, 0, 0, 3, -2, 0, 3}));
    // The crown has to be in the active record before that record is copied into the debug slot
    // below.
    m_editor.reset();

    SaveManager& saves = *SaveManager::Get();
    const uint8_t activeSlot = saves.GetActiveSlotIndex();
    SaveSlotRecord& debug = saves.GetSlot(SaveManager::kDebugSlot);
    const auto savedDebug = std::make_unique<SaveSlotRecord>(debug);
    debug = saves.GetActiveRecord();
    // With the card data gone, switching to the crowned file has to load it for itself in order to
    // add up the modifiers.
    CardDataManager::Release();
    // Player type 3 is the hero with the crown. Type 0 gets the same record and the same crown, so
    // the type alone makes the difference between the two results.
    for (uint32_t type : {3u, 0u}) {
        SCOPED_TRACE(type);
        debug.uPlayerType = type;
        // Filled with a value that neither result has throughout, so levels left untouched by the
        // switch would be noticed, also where zeros are expected.
        for (int32_t& level : SessionManager::Get()->m_cardAbilityLevels) level = 1;
        saves.SetActiveSlot(SaveManager::kDebugSlot);
        const Levels expected = type == 3u ? Levels{3, 0, 0, 3, -2, 0, 3} : Levels(7, 0);
        EXPECT_EQ(levels(), expected) << "other heroes have no crown";
        EXPECT_FALSE(CardDataManager::IsLoaded()) << "the borrowed card data is let go";
    }
    debug = *savedDebug;
    // The first slot must be active again before TearDown, which writes the saved record into
    // whichever slot is active and would otherwise overwrite the debug one.
    saves.SetActiveSlot(activeSlot);
}

}  // namespace deck_editor_test
