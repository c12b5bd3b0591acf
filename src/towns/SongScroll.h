#pragma once
// Music sheets found in the stages and handed to the musician.
#include <cstdint>

struct SaveSlotRecord;

class SongScroll {
public:
    static constexpr uint32_t kCount = 47;  // scrolls 0 to 46
    // Sheets collected in the slot: set bits 0 to 46 of its collected mask.
    static uint32_t CountCollected(const SaveSlotRecord& record);
    // Sheets handed to the musician: set bits 0 to 46 of the slot's turned-in mask.
    static uint32_t CountPlayed(const SaveSlotRecord& record);
    // Sheets collected and not yet handed in.
    static uint32_t CountUnplayed(const SaveSlotRecord& record);
    // The lowest sheet collected and not yet handed in; kCount when there is none.
    static uint32_t FirstUnplayed(const SaveSlotRecord& record);
    // Whether the sheet of this index was collected; an index outside the mask never was.
    static bool HasScroll(const SaveSlotRecord& record, int32_t index);
};
