#pragma once
// The song-scroll list a town's musician opens: its song tables, which songs a save may choose, the counter of
// the header and the paging of its grid of eight scrolls. The menu's windows, grid and states are not built yet:
// these are the rules they are to read.
#include <cstddef>
#include <cstdint>

struct SaveSlotRecord;

class SongMenu {
public:
    static constexpr int32_t kSlots = 8;  // per page, 4 columns by 2 rows
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kSongCount = 46;
    static constexpr int32_t kAlchemistSongCount = 15;
    // Music event ids of sound scene 2, by 0-based song. Song 42 is 55 here where the sound test plays 56.
    static constexpr int32_t kSongMenuMusic[kSongCount] = {
        52, 36, 30, 47, 61, 62, 63, 66, 67, 59, 69, 37, 21, 28, 27, 16, 17, 33, 34, 40, 14, 15, 42,
        32, 20, 48, 31, 57, 10, 39, 35, 38, 18, 51, 50, 49, 41, 26, 43, 53, 54, 55, 23, 22, 25, 19};
    static constexpr int32_t kAlchemistSongMusic[kAlchemistSongCount] = {36,  47,  61,  537, 543, 10,  534, 533,
                                                                        541, 549, 39,  539, 538, 544, 542};
    // Handed-in scrolls at which the alchemist's song n becomes available.
    static constexpr uint32_t kAlchemistSongThresholds[kAlchemistSongCount] = {0,  0,  0,  0,  3,  6,  10, 16,
                                                                               22, 28, 32, 36, 39, 40, 41};

    // Song number m is 1-based: the armoured hero's turned-in bit m, or the alchemist's threshold.
    static bool HasSong(const SaveSlotRecord& record, bool alchemist, int32_t m);
    // The header's first figure: collected scrolls for the armoured hero, available songs for the alchemist.
    static uint32_t CountAvailable(const SaveSlotRecord& record, bool alchemist);
    // "%02i/%02i" of the available and total songs.
    static void FormatCounter(const SaveSlotRecord& record, bool alchemist, char* out, size_t size);
    static int32_t PageCount(int32_t songCount) { return songCount / kSlots + 1; }
    static bool IsSlotShown(int32_t page, int32_t slot, int32_t shownCount) { return page * kSlots + slot < shownCount; }
    static bool IsRightArrowShown(int32_t page, int32_t shownCount) { return (page + 1) * kSlots < shownCount; }
    // The page after the selection moved from the previous slot to the slot: right from the last column turns to
    // the next page (the first after the last), left from the first column to the previous one.
    static int32_t TurnPage(int32_t page, int32_t pageCount, int32_t previousSlot, int32_t slot);
    // A song collected (for the alchemist: available) and never chosen in the menu blinks.
    static bool IsNewSong(const SaveSlotRecord& record, bool alchemist, int32_t n);
    // The first half of each second of the blink timer.
    static bool IsBlinkOn(float blinkTimer);
};
