#pragma once
// The reaper's and the alchemist's stage collectables, counted for the completion ratio.
#include <cstdint>

struct SaveSlotRecord;

// Set bits 0 to 29 over the 32 words of the slot's stage collectables.
uint32_t CountBloodSkulls(const SaveSlotRecord& record);
// Whether a stage's collectible bit is set; false for a stage index or a bit outside 0 to 31 (-1 is no stage).
bool IsStageCollectableSet(int32_t stageIndex, int32_t bit, const SaveSlotRecord& record);
