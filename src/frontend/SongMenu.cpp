#include "frontend/SongMenu.h"

#include <cstdio>

#include "save/SaveData.h"
#include "towns/SongScroll.h"

namespace {
bool HasBit(uint64_t mask, int32_t bit) { return bit >= 0 && bit < 64 && (mask >> bit) & 1u; }
}  // namespace

bool SongMenu::HasSong(const SaveSlotRecord& record, bool alchemist, int32_t m) {
    if (!alchemist) return HasBit(record.uSongScrollsTurnedIn, m);
    if (m < 1 || m > kAlchemistSongCount) return false;
    return SongScroll::CountPlayed(record) >= kAlchemistSongThresholds[m - 1];
}

uint32_t SongMenu::CountAvailable(const SaveSlotRecord& record, bool alchemist) {
    if (!alchemist) return SongScroll::CountCollected(record);
    const uint32_t turnedIn = SongScroll::CountPlayed(record);
    uint32_t count = 0;
    for (uint32_t threshold : kAlchemistSongThresholds) count += threshold <= turnedIn;
    return count;
}

void SongMenu::FormatCounter(const SaveSlotRecord& record, bool alchemist, char* out, size_t size) {
    const int32_t total = alchemist ? kAlchemistSongCount : kSongCount;
    snprintf(out, size, "%02i/%02i", int32_t(CountAvailable(record, alchemist)), total);
}

int32_t SongMenu::TurnPage(int32_t page, int32_t pageCount, int32_t previousSlot, int32_t slot) {
    const int32_t last = kColumns - 1;
    if (previousSlot % kColumns == last && slot % kColumns == 0) return page + 1 < pageCount ? page + 1 : 0;
    if (slot % kColumns == last && previousSlot % kColumns == 0) return page > 0 ? page - 1 : pageCount - 1;
    return page;
}

bool SongMenu::IsNewSong(const SaveSlotRecord& record, bool alchemist, int32_t n) {
    const bool have = alchemist ? HasSong(record, true, n + 1) : HasBit(record.uSongScrollsCollected, n + 1);
    return have && !HasBit(record.uSongScrollsPlayed, n + 1);
}

bool SongMenu::IsBlinkOn(float blinkTimer) { return int32_t(blinkTimer * 60.0f) % 60 < 30; }
