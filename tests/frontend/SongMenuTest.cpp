// The song menu's rules: its song tables, the songs a save may choose, the header's counter, the paging of the
// grid and the blink of a song not yet chosen.
#include "frontend/SongMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "save/SaveData.h"

namespace song_menu_test {

// Turned-in (or collected) bits of songs 1 to count: song n owns bit n + 1, so song 1 is bit 1.
uint64_t FirstSongs(int count) {
    uint64_t mask = 0;
    for (int m = 1; m <= count; ++m) mask |= uint64_t(1) << m;
    return mask;
}

TEST(SongMenuTables, TheSongTablesHoldTheirMusicEvents) {
    EXPECT_EQ(sizeof(SongMenu::kSongMenuMusic) / sizeof(int32_t), 46u);
    EXPECT_EQ(SongMenu::kSongMenuMusic[0], 52);
    EXPECT_EQ(SongMenu::kSongMenuMusic[41], 55) << "song 42: 55 here, 56 in the sound test";
    EXPECT_EQ(SongMenu::kSongMenuMusic[45], 19);
    EXPECT_EQ(SongMenu::kAlchemistSongMusic[3], 537);
    EXPECT_EQ(SongMenu::kAlchemistSongMusic[14], 542);
    EXPECT_EQ(SongMenu::kAlchemistSongThresholds[4], 3u);
    EXPECT_EQ(SongMenu::kAlchemistSongThresholds[14], 41u);
}

TEST(SongMenuRules, TheAlchemistsCounterFollowsTheScrollsHandedIn) {
    struct Case {
        int turnedIn;
        const char* counter;
        int lastAvailable;  // 1-based
    };
    const Case cases[] = {{0, "04/15", 4}, {2, "04/15", 4}, {3, "05/15", 5}, {40, "14/15", 14}, {41, "15/15", 15},
                          {46, "15/15", 15}};
    for (const Case& c : cases) {
        SaveSlotRecord record;
        record.uSongScrollsTurnedIn = FirstSongs(c.turnedIn);
        char counter[16];
        SongMenu::FormatCounter(record, true, counter, sizeof(counter));
        EXPECT_EQ(std::string(counter), c.counter) << c.turnedIn;
        EXPECT_TRUE(SongMenu::HasSong(record, true, c.lastAvailable)) << c.turnedIn;
        EXPECT_FALSE(SongMenu::HasSong(record, true, c.lastAvailable + 1)) << c.turnedIn;
    }
    EXPECT_FALSE(SongMenu::HasSong(SaveSlotRecord(), true, 0));
}

TEST(SongMenuRules, TheArmouredHerosCounterCountsCollectedScrollsWhileItsSongsAreTheHandedInOnes) {
    SaveSlotRecord record;
    record.uSongScrollsCollected = FirstSongs(3);
    record.uSongScrollsTurnedIn = FirstSongs(1);
    char counter[16];
    SongMenu::FormatCounter(record, false, counter, sizeof(counter));
    EXPECT_EQ(std::string(counter), "03/46");
    EXPECT_TRUE(SongMenu::HasSong(record, false, 1));
    EXPECT_FALSE(SongMenu::HasSong(record, false, 2)) << "collected, not handed in: a question mark";
    // Collected and never chosen: song 2 (n 1) blinks although it shows a question mark; a chosen one does not.
    EXPECT_TRUE(SongMenu::IsNewSong(record, false, 1));
    record.uSongScrollsPlayed = uint64_t(1) << 2;
    EXPECT_FALSE(SongMenu::IsNewSong(record, false, 1));
    EXPECT_FALSE(SongMenu::IsNewSong(record, false, 5)) << "not collected";
    EXPECT_TRUE(SongMenu::IsBlinkOn(0.0f));
    EXPECT_TRUE(SongMenu::IsBlinkOn(0.49f));
    EXPECT_FALSE(SongMenu::IsBlinkOn(0.5f));
    EXPECT_TRUE(SongMenu::IsBlinkOn(1.2f));
}

TEST(SongMenuRules, FortySixSongsMakeSixPagesAndTheGridWrapsFromTheLastToTheFirst) {
    const int pages = SongMenu::PageCount(46);
    EXPECT_EQ(pages, 6);
    EXPECT_EQ(SongMenu::PageCount(15), 2);
    // The last page shows songs 41 to 46 in slots 0 to 5.
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(SongMenu::IsSlotShown(5, slot, 46), slot < 6) << slot;
    EXPECT_FALSE(SongMenu::IsRightArrowShown(5, 46));
    EXPECT_TRUE(SongMenu::IsRightArrowShown(4, 46));
    EXPECT_FALSE(SongMenu::IsSlotShown(1, 7, 15));
    EXPECT_TRUE(SongMenu::IsSlotShown(1, 6, 15));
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

}  // namespace song_menu_test
