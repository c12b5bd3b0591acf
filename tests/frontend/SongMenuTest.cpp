// The song menu: its song tables, the songs a save may choose, the header's counter, the paging of the grid and
// the blink of a song not yet chosen; then the menu itself in a world: the modal slot, choosing, the bard's
// description and the hero's name.
#include "frontend/SongMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzDemoScreensWriter.h"
#include "fixture/qzMenuWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "qzFont.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"
#include "qzAnimComponent.h"
#include "qzMenuItem.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "towns/BardNPC.h"
#include "towns/OolongNPC.h"

namespace song_menu_test {

// Turned-in (or collected) bits of songs 1 to count: song n owns bit n + 1, so song 1 is bit 1.
uint64_t FirstSongs(int count) {
    // Starting at 1 leaves bit 0 clear: a count of 3 gives binary 1110, and 0 gives an empty mask.
    // The shift is done in 64 bits because song 46 needs bit 46.
    uint64_t mask = 0;
    for (int m = 1; m <= count; ++m) mask |= uint64_t(1) << m;
    return mask;
}

TEST(SongMenuTables, TheSongTablesHoldTheirMusicEvents) {
    EXPECT_EQ(sizeof(SongMenu::kSongMenuMusic) / sizeof(int32_t), 46u);
    // The tables are indexed from 0, so entry 0 is song 1 and entry 45 is song 46.
    EXPECT_EQ(SongMenu::kSongMenuMusic[0], 52);
    EXPECT_EQ(SongMenu::kSongMenuMusic[41], 55) << "song 42: 55 here, 56 in the sound test";
    EXPECT_EQ(SongMenu::kSongMenuMusic[45], 19);
    EXPECT_EQ(SongMenu::kAlchemistSongMusic[3], 537);
    EXPECT_EQ(SongMenu::kAlchemistSongMusic[14], 542);
    // A threshold is the number of scrolls handed in that opens the song at that index: song 5
    // needs 3 and song 15 needs 41. The counter cases below step over both values.
    EXPECT_EQ(SongMenu::kAlchemistSongThresholds[4], 3u);
    EXPECT_EQ(SongMenu::kAlchemistSongThresholds[14], 41u);
}

TEST(SongMenuRules, TheAlchemistsCounterFollowsTheScrollsHandedIn) {
    struct Case {
        int turnedIn;
        const char* counter;
        int lastAvailable;  // 1-based
    };
    // The rows sit on either side of a threshold: 2 scrolls leave four songs and 3 open the fifth,
    // 40 leave fourteen and 41 open the last. With 46 the count stays at 15.
    const Case cases[] = {{0, "04/15", 4}, {2, "04/15", 4}, {3, "05/15", 5}, {40, "14/15", 14}, {41, "15/15", 15},
                          {46, "15/15", 15}};
    for (const Case& c : cases) {
        SaveSlotRecord record;
        record.uSongScrollsTurnedIn = FirstSongs(c.turnedIn);
        char counter[16];
        SongMenu::FormatCounter(record, true, counter, sizeof(counter));
        EXPECT_EQ(std::string(counter), c.counter) << c.turnedIn;
        // Together the two checks pin the exact end of the list. For 41 and 46 scrolls the second
        // one asks for song 16, which is past the table and has to be refused.
        EXPECT_TRUE(SongMenu::HasSong(record, true, c.lastAvailable)) << c.turnedIn;
        EXPECT_FALSE(SongMenu::HasSong(record, true, c.lastAvailable + 1)) << c.turnedIn;
    }
    // Song numbers start at 1, so 0 is refused although the first four songs need no scrolls.
    EXPECT_FALSE(SongMenu::HasSong(SaveSlotRecord(), true, 0));
}

TEST(SongMenuRules, TheArmouredHerosCounterCountsCollectedScrollsWhileItsSongsAreTheHandedInOnes) {
    SaveSlotRecord record;
    // The two masks differ on purpose: the counter has to read 3 from the collected one, while
    // HasSong has to stop at song 1 from the handed-in one.
    record.uSongScrollsCollected = FirstSongs(3);
    record.uSongScrollsTurnedIn = FirstSongs(1);
    char counter[16];
    SongMenu::FormatCounter(record, false, counter, sizeof(counter));
    EXPECT_EQ(std::string(counter), "03/46");
    EXPECT_TRUE(SongMenu::HasSong(record, false, 1));
    EXPECT_FALSE(SongMenu::HasSong(record, false, 2)) << "collected, not handed in: a question mark";
    // Collected and never chosen: song 2 (n 1) blinks although it shows a question mark; a chosen one does not.
    EXPECT_TRUE(SongMenu::IsNewSong(record, false, 1));
    // HasSong takes a song number from 1, but IsNewSong takes an index from 0. Index 1 is
    // therefore song 2, whose played bit is bit 2.
    record.uSongScrollsPlayed = uint64_t(1) << 2;
    EXPECT_FALSE(SongMenu::IsNewSong(record, false, 1));
    EXPECT_FALSE(SongMenu::IsNewSong(record, false, 5)) << "not collected";
    EXPECT_TRUE(SongMenu::IsBlinkOn(0.0f));
    EXPECT_TRUE(SongMenu::IsBlinkOn(0.49f));
    // The blink is on in the first half of a second, and 0.5 itself already belongs to the dark
    // half. 1.2 is 0.2 into the next second, so it is on again.
    EXPECT_FALSE(SongMenu::IsBlinkOn(0.5f));
    EXPECT_TRUE(SongMenu::IsBlinkOn(1.2f));
}

TEST(SongMenuRules, FortySixSongsMakeSixPagesAndTheGridWrapsFromTheLastToTheFirst) {
    // Eight slots make a page: 46 songs fill five pages and leave six over, and 15 songs fill one
    // and leave seven.
    const int pages = SongMenu::PageCount(46);
    EXPECT_EQ(pages, 6);
    EXPECT_EQ(SongMenu::PageCount(15), 2);
    // The last page shows songs 41 to 46 in slots 0 to 5.
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(SongMenu::IsSlotShown(5, slot, 46), slot < 6) << slot;
    // The arrow is hidden on the last page even though moving right from there still wraps to page
    // 0.
    EXPECT_FALSE(SongMenu::IsRightArrowShown(5, 46));
    EXPECT_TRUE(SongMenu::IsRightArrowShown(4, 46));
    // Page 1, slot 7 would be song 1 * 8 + 7 + 1 = 16, one more than the list holds; slot 6 is
    // song 15.
    EXPECT_FALSE(SongMenu::IsSlotShown(1, 7, 15));
    EXPECT_TRUE(SongMenu::IsSlotShown(1, 6, 15));
    // A page turn is read from the jump of the selection. Slots 0 to 3 are the upper row and 4 to
    // 7 the lower one; going from column 3 to column 0 means next page, and from 0 to 3 previous
    // page.
    struct Move {
        int page, previous, slot, next;
    };
    const Move moves[] = {
        {5, 3, 0, 0},  // right from column 3 on the last page: page 0
        {0, 7, 4, 1},  // right on the lower row
        {0, 0, 3, 5},  // left from column 0 on page 0: the last page
        {2, 4, 7, 1},
        {2, 1, 2, 2},  // inside the page
        {2, 0, 4, 2},  // down
    };
    for (const Move& m : moves) EXPECT_EQ(SongMenu::TurnPage(m.page, pages, m.previous, m.slot), m.next) << m.page << m.previous << m.slot;
}

TEST(SongMenuRules, TheHeroNameIsCutOnACharacterBoundary) {
    char out[8];
    // Eight bytes hold seven letters and the terminator.
    SongMenu::FitHeroName("ABCDEFGHIJ", false, out, sizeof(out));
    EXPECT_STREQ(out, "ABCDEFG");
    // Three two-byte letters and a third byte: the cut falls before the letter that does not fit whole.
    SongMenu::FitHeroName("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false, out, sizeof(out));
    EXPECT_STREQ(out, "\xC3\xA9\xC3\xA9\xC3\xA9");
    char wide[SongMenu::kNameBufferSize];
    const std::string name = std::string("AB") + SongMenu::kKanjiTitleWord;
    SongMenu::FitHeroName(name.c_str(), true, wide, sizeof(wide));
    // The break goes in front of the title word and adds one byte to the name.
    EXPECT_EQ(std::string(wide), std::string("AB\n") + SongMenu::kKanjiTitleWord);
    SongMenu::FitHeroName(name.c_str(), false, wide, sizeof(wide));
    EXPECT_EQ(std::string(wide), name) << "the break is for kanji only";
    const std::string longName(150, 'x');
    SongMenu::FitHeroName(longName.c_str(), false, wide, sizeof(wide));
    // A name that fills the buffer still leaves its last byte for the terminator.
    EXPECT_EQ(strlen(wide), SongMenu::kNameBufferSize - 1);
}

class SongMenuTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        // The layout is written to the rig's folder here so that it is in place before a test
        // opens a menu.
        m_folder->Write(fixture::kSongMenuLayout, fixture::WriteMenuLayout(fixture::SongMenuLayoutRecipe()));
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        m_world = new tqWorld(nullptr, 0);
    }
    void TearDown() override {
        // The world is deleted while the rig is still up. The current state is static, so it is
        // set back to 0 or the next test would inherit it.
        delete m_world;
        qzWorldManager::s_currentState = 0;
        PaletteInterfaceRig::TearDown();
    }
    // Gives the live record, so a test can set up the scrolls and also read the played bits that
    // the menu writes.
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    // Sets the buttons for this one frame; with the default empty list the frame runs with nothing
    // pressed.
    void Frame(SongMenu& menu, std::initializer_list<int> buttons = {}) {
        Input(buttons);
        menu.Update(kStep);
    }
    // A press and its release.
    void Press(SongMenu& menu, int button) {
        // The second frame releases the button, so that two calls in a row with the same button
        // count as two presses.
        Frame(menu, {button});
        Frame(menu);
    }
    bool RunUntil(SongMenu& menu, int32_t state) {
        // The limit of 600 frames makes a stuck menu fail the test instead of hanging it. No frame
        // runs if the menu is already in the wanted state.
        for (int i = 0; i < 600 && menu.GetState() != state; ++i) Frame(menu);
        return menu.GetState() == state;
    }
    // Counts what has been recorded so far, not what the last step played, so a test that needs a
    // difference has to note the count beforehand.
    int32_t CountPlays(int32_t event) const {
        const auto& plays = m_sounds->Plays();
        return int32_t(std::count_if(plays.begin(), plays.end(),
                                     [event](const qzSoundRecorder::Play& play) { return play.eventId == event; }));
    }
    // Gives -1 when there is no menu or the selection is none of the slots. The null test on the
    // selection keeps it from matching a slot that has no item.
    int32_t SelectedSlot(SongMenu& menu) const {
        qzMenuItem* selected = menu.GetMenu() ? menu.GetMenu()->GetSelectedItem() : nullptr;
        for (int32_t s = 0; s < SongMenu::kSlots; ++s) {
            if (selected && selected == menu.GetSlotItem(s)) return s;
        }
        return -1;
    }

    tqWorld* m_world = nullptr;
};

TEST_F(SongMenuTest, OpeningTakesTheModalSlotAndClosingGivesItBack) {
    SongMenu menu;
    EXPECT_EQ(menu.GetState(), SongMenu::kState_Closed);
    menu.Open();
    // Checked before any frame has run: Open itself takes the world's pause, without waiting for
    // the first Update.
    EXPECT_EQ(m_world->m_pauseKind, 7);
    EXPECT_EQ(m_world->m_pPauseObject, static_cast<qzComponent*>(&menu));
    Frame(menu);
    EXPECT_EQ(menu.GetState(), SongMenu::kState_Opening);
    EXPECT_TRUE(m_world->m_bModalMenuOpen);
    EXPECT_EQ(CountPlays(SongMenu::kSound_Open), 1);
    ASSERT_NE(menu.GetWindowFrame(0), nullptr);
    // The windows do not appear together: frame 0 is already opening while frame 3 stays hidden
    // until later.
    EXPECT_TRUE(menu.GetWindowFrame(0)->IsAnimating());
    EXPECT_FALSE(menu.GetWindowFrame(3)->IsVisible());
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
    EXPECT_EQ(CountPlays(SongMenu::kSound_Opened), 1);
    EXPECT_TRUE(menu.GetWindowFrame(3)->IsVisible());
    EXPECT_EQ(SelectedSlot(menu), 0);
    EXPECT_EQ(CountPlays(SongMenu::kSound_Move), 0) << "the first selection is silent";
    menu.Open();
    EXPECT_EQ(menu.GetState(), SongMenu::kState_Browsing) << "open only while closed";

    Press(menu, kB);
    // Press has run two frames; one more is given before the state is checked.
    Frame(menu);
    EXPECT_EQ(menu.GetState(), SongMenu::kState_Closing);
    EXPECT_EQ(CountPlays(SongMenu::kSound_Close), 1);
    // The item menu goes as soon as closing begins, while the pause is held until the state is
    // Closed.
    EXPECT_EQ(menu.GetMenu(), nullptr);
    EXPECT_EQ(m_world->m_pauseKind, 7) << "held until the windows have closed";
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Closed));
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
    EXPECT_FALSE(m_world->m_bModalMenuOpen);
    EXPECT_EQ(menu.GetWindowItem(0), nullptr);

    // Closed from column 3, the menu opens again on page 0, slot 0.
    menu.Open();
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
    // Three steps from slot 0 end in column 3 without leaving the page.
    for (int i = 0; i < 3; ++i) Press(menu, kRight);
    EXPECT_EQ(SelectedSlot(menu), 3);
    Press(menu, kB);
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Closed));
    menu.Open();
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
    // TurnPage takes a step from column 3 to column 0 for a move to the next page. If the old
    // column were kept across closing, the first selection of slot 0 would turn to page 1.
    EXPECT_EQ(menu.GetPage(), 0);
    EXPECT_EQ(SelectedSlot(menu), 0);
}

TEST_F(SongMenuTest, ChoosingANewSongStopsItsBlinkMarksItPlayedAndPlaysItAsTheWorldsMusic) {
    // Both masks are needed: the collected bits make a song blink as new, and the handed-in bits
    // make it available to choose.
    Record().uSongScrollsCollected = FirstSongs(2);
    Record().uSongScrollsTurnedIn = FirstSongs(2);
    SongMenu menu;
    menu.Open();
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
    // Song 2 (slot 1) is new: flash palette in the first half of each second, normal in the second.
    Frame(menu);
    EXPECT_EQ(menu.GetSlotPalette(1), SongMenu::kPalette_Flash);
    // The 35 frames carry the blink past its half-second mark, and the 30 after them into the next
    // second.
    for (int i = 0; i < 35; ++i) Frame(menu);
    EXPECT_EQ(menu.GetSlotPalette(1), SongMenu::kPalette_Normal);
    for (int i = 0; i < 30; ++i) Frame(menu);
    EXPECT_EQ(menu.GetSlotPalette(1), SongMenu::kPalette_Flash);

    Press(menu, kRight);
    EXPECT_EQ(SelectedSlot(menu), 1);
    EXPECT_EQ(CountPlays(SongMenu::kSound_Move), 1);
    const char* title = menu.GetTitleText() ? menu.GetTitleText()->m_renderObject.GetText() : nullptr;
    ASSERT_NE(title, nullptr);
    EXPECT_STRNE(title, " ") << "an available song shows its name";
    Press(menu, kA);
    EXPECT_EQ(m_world->m_musicId, 36) << "song 2's music";
    EXPECT_TRUE(menu.m_songChosen);
    // The chosen index counts from 0, so song 2 is index 1, while its played bit below is bit 2.
    EXPECT_EQ(menu.m_chosenIndex, 1);
    EXPECT_EQ(Record().uSongScrollsPlayed, uint64_t(1) << 2);
    // Sixty frames reach both halves of the blink seen above, so a flash that had not stopped
    // would be caught.
    for (int i = 0; i < 60; ++i) {
        Frame(menu);
        ASSERT_EQ(menu.GetSlotPalette(1), SongMenu::kPalette_Normal) << i;
    }

    // An empty slot: no name, nothing is chosen, no music changes.
    Press(menu, kRight);
    EXPECT_STREQ(menu.GetTitleText()->m_renderObject.GetText(), " ");
    Press(menu, kA);
    // Pressing A on the empty slot keeps the earlier choice, its music and the played bits as they
    // were.
    EXPECT_EQ(menu.m_chosenIndex, 1);
    EXPECT_EQ(m_world->m_musicId, 36);
    EXPECT_EQ(Record().uSongScrollsPlayed, uint64_t(1) << 2);
}

TEST_F(SongMenuTest, StartOnASongGoesToTheDescriptionAndReturnsToTheSamePageAndSlotSilently) {
    // With the full list handed in, the slots of the last page hold songs that can be described.
    Record().uSongScrollsTurnedIn = FirstSongs(46);
    SongMenu menu;
    menu.Open();
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
    Press(menu, kLeft);  // from column 0 of page 0 to the last page, column 3
    Press(menu, kLeft);  // column 2
    EXPECT_EQ(menu.GetPage(), 5);
    EXPECT_EQ(SelectedSlot(menu), 2);
    EXPECT_FALSE(menu.GetArrow(1)->m_visible) << "the last page has no right arrow";
    // Label 6 on page 5 would stand for song 47, past the list; label 5 stands for song 46.
    EXPECT_FALSE(menu.GetNumberLabel(6)->IsVisible());
    EXPECT_TRUE(menu.GetNumberLabel(5)->IsVisible());
    // Taken after the moves above, so that the check on the way back sees a sound added by the
    // return alone.
    const int32_t moves = CountPlays(SongMenu::kSound_Move);

    Press(menu, kStart);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), SongMenu::kState_Describing);
    // The number counts from 1: 5 * 8 + 2 + 1 = 43.
    EXPECT_EQ(menu.m_describeNumber, 43) << "page 5, slot 2";
    // Asking for the story marks the song as played too, although it was not chosen with A.
    EXPECT_NE(Record().uSongScrollsPlayed & (uint64_t(1) << 43), 0u);
    EXPECT_EQ(menu.GetWindowItem(0), nullptr) << "the windows go while the bard tells the story";
    EXPECT_EQ(menu.GetMenu(), nullptr);
    // -1 means that no description is asked for. Once the request is cleared, the menu's own
    // updates bring it from Describing back to Browsing.
    menu.m_describeNumber = -1;  // the bard's part
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
    EXPECT_EQ(menu.GetPage(), 5);
    EXPECT_EQ(SelectedSlot(menu), 2);
    EXPECT_EQ(CountPlays(SongMenu::kSound_Move), moves) << "no selection sound on the way back";
    // The pause is still held after the description, so the world did not take it back on the way.
    EXPECT_EQ(m_world->m_pauseKind, 7);

    // Right from column 3 of the last page turns to page 0.
    Press(menu, kRight);
    EXPECT_EQ(menu.GetPage(), 5);
    // The first press only went from column 2 to column 3; this one leaves column 3 and wraps.
    Press(menu, kRight);
    EXPECT_EQ(menu.GetPage(), 0);
    EXPECT_EQ(SelectedSlot(menu), 0);
}

TEST_F(SongMenuTest, StartOnAnEmptySlotOrForTheAlchemistDoesNothing) {
    {
        // The inner scope ends this menu before the record is changed and a second one opens. The
        // record has no scrolls yet, so slot 0 is empty.
        SongMenu menu;
        menu.Open();
        ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
        Press(menu, kStart);
        Frame(menu);
        EXPECT_EQ(menu.GetState(), SongMenu::kState_Browsing);
        EXPECT_EQ(menu.m_describeNumber, -1);
    }
    Record().uPlayerType = 1;
    Record().uSongScrollsTurnedIn = FirstSongs(2);
    SongMenu menu;
    // Switches the list before the menu is opened: 15 songs on two pages instead of 46 on six.
    menu.UseAlchemistSongs();
    EXPECT_EQ(menu.GetSongCount(), 15);
    EXPECT_EQ(menu.GetPageCount(), 2);
    menu.Open();
    ASSERT_TRUE(RunUntil(menu, SongMenu::kState_Browsing));
    ASSERT_NE(menu.GetCounterText(), nullptr);
    ASSERT_NE(menu.GetCounterText()->m_renderObject.GetText(), nullptr);
    // Two scrolls are below the threshold of 3, so just the four free songs are counted.
    EXPECT_STREQ(menu.GetCounterText()->m_renderObject.GetText(), "04/15");
    // Slot 0 does hold a song here, as the A press below shows, so Start is refused because of the
    // alchemist's list and not for an empty slot.
    Press(menu, kStart);
    Frame(menu);
    EXPECT_EQ(menu.GetState(), SongMenu::kState_Browsing);
    EXPECT_EQ(menu.m_describeNumber, -1);
    Press(menu, kA);
    EXPECT_EQ(m_world->m_musicId, 36) << "the alchemist's first song";
}

TEST_F(SongMenuTest, TheBardOpensTheMenuTellsTheStoryAskedForAndPerformsTheChosenSong) {
    Record().uSongScrollsTurnedIn = FirstSongs(3);
    m_folder->Write(BardNPC::kBank, fixture::WriteAnb(fixture::StillsBank({"idle", "celebrate", "music1", "music2", "music3", "music4"})));
    BardNPC bard(m_world->m_pEnv, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    SongMenu* menu = bard.GetSongMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->IsAlchemist()) << "the bard's own songs until the cameo";
    bard.OpenSongList();
    EXPECT_EQ(m_world->m_pPauseObject, static_cast<qzComponent*>(menu));
    // Updates the bard and not the menu, so the menu gets its frames through the bard, as do the
    // choice and the request.
    auto step = [&](std::initializer_list<int> buttons) {
        Input(buttons);
        bard.Update(kStep);
    };
    for (int i = 0; i < 600 && menu->GetState() != SongMenu::kState_Browsing; ++i) step({});
    ASSERT_EQ(menu->GetState(), SongMenu::kState_Browsing);
    // Right moves to slot 1, song 2, and the empty step releases the button before A chooses it.
    step({kRight});
    step({});
    step({kA});
    step({});
    // The performed song is an index from 0, so song 2 is 1.
    EXPECT_EQ(bard.GetPerformedSong(), 1);
    EXPECT_EQ(m_world->m_musicId, 36);
    step({kStart});
    step({});
    step({});
    EXPECT_EQ(menu->GetState(), SongMenu::kState_Describing);
    // In the test above the request stayed until the test cleared it; here the bard has done so
    // within these three frames, while the menu is still describing.
    EXPECT_EQ(menu->m_describeNumber, -1) << "the bard takes the request";
    // No button is pressed from here on: the telling has to end by itself within 600 frames and
    // hand control back to the grid.
    for (int i = 0; i < 600 && menu->GetState() != SongMenu::kState_Browsing; ++i) step({});
    EXPECT_EQ(menu->GetState(), SongMenu::kState_Browsing);
    char key[64];
    // The key is built from the song number counted from 1, not from the index that
    // GetPerformedSong returns.
    ASSERT_TRUE(BardNPC::FormatDescriptionKey(2, key, sizeof(key)));
    EXPECT_STREQ(key, "NPC_bard_scroll_2_desc_01");
}

TEST_F(SongMenuTest, TheBardsLeadInLineNamesTheSongItExplains) {
    fixture::StringTableRecipe menus = fixture::InterfaceStringsRecipe();
    // Row names and cells are parallel lists, so a row added to one needs its cells added to the
    // other in the same order.
    menus.rows.push_back("songscroll_2_name");
    menus.cells.push_back({std::string("Lullaby"), std::string("FR:Lullaby"), std::string("Lullaby")});
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(menus));
    fixture::StringTableRecipe table = fixture::DemoDialogueRecipe();
    table.rows.push_back(BardNPC::kPreExplainKey);
    // The last cell is the spoken line, and its %s is the place where the song's name is put. The
    // speaker cell leads to the \"Guide: \" in front of the expected text.
    table.cells.push_back({std::string(BardNPC::kPreExplainKey), std::string("guide"), std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, std::nullopt, std::string("Ah, %s!")});
    m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(table));
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
    m_folder->Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
    DialogueManager& dialogue = DialogueManager::Get();
    // Init comes after the dialogue, speaker and portrait files have been written, so that they
    // are there to be loaded.
    dialogue.Init();
    m_folder->Write(BardNPC::kBank, fixture::WriteAnb(fixture::StillsBank({"idle"})));
    BardNPC bard(m_world->m_pEnv, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    // The 2 is a song number from 1 and selects the songscroll_2_name row added above.
    bard.ExplainSong(2);
    // Has to hold before page 0 is read on the next line, so it stops the test instead of just
    // recording a failure.
    ASSERT_EQ(dialogue.GetPageCount(), 1u);
    EXPECT_STREQ(dialogue.GetPage(0).text->m_renderObject.GetText(), "Guide: Ah, Lullaby!");
    // The dialogue manager and the fonts are shared and outlive this test, so the inserted name,
    // the open page and the fonts are cleared by hand.
    dialogue.SetInsertText(nullptr);
    dialogue.Close();
    qzFont::DestroyAll();
    qzFont::ResetPoolsForTests();
}

TEST_F(SongMenuTest, TheAlchemistsCollectorOpensTheMenuAndPerformsTheChosenSong) {
    Record().uPlayerType = 1;
    // A collector needs a look to live: the node names its bank.
    m_folder->Write("NPCs/oolong.anb", fixture::WriteAnb(fixture::StillsBank({"idle"})));
    const qzLevelProperty keys[] = {{qzHashString("animResource"), "NPCs/oolong.anb"}};
    qzSpawnPoint point;
    // The point refers to the array and does not own it, so the array has to outlive the point and
    // the count has to match it.
    point.m_properties = keys;
    point.m_propertyCount = 1;
    OolongNPC collector(m_world->m_pEnv, &point, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    ASSERT_FALSE(collector.IsDead());
    collector.OpenSongList();
    SongMenu* menu = collector.GetSongMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsAlchemist());
    EXPECT_EQ(m_world->m_pPauseObject, static_cast<qzComponent*>(menu));
    // As with the bard, the menu gets its frames through its owner's Update.
    auto step = [&](std::initializer_list<int> buttons) {
        Input(buttons);
        collector.Update(kStep);
    };
    for (int i = 0; i < 600 && menu->GetState() != SongMenu::kState_Browsing; ++i) step({});
    ASSERT_EQ(menu->GetState(), SongMenu::kState_Browsing);
    // Browsing alone chooses nothing: the collector reports no song until A is pressed.
    EXPECT_EQ(collector.GetSong(), OolongNPC::kNoSong);
    step({kA});
    step({});
    // GetSong gives the music event, 36, where the bard's GetPerformedSong gives an index into the
    // list.
    EXPECT_EQ(collector.GetSong(), 36);
    EXPECT_EQ(m_world->m_musicId, 36) << "the alchemist's first song";
}

}  // namespace song_menu_test
