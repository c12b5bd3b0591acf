#pragma once
// The reaper's and the alchemist's stage collectables, counted for the completion ratio.
#include <cstdint>

struct SaveSlotRecord;

// Set bits 0 to 29 over the 32 words of the slot's stage collectables.
uint32_t CountBloodSkulls(const SaveSlotRecord& record);
// Whether a stage's collectible bit is set; false for a stage index or a bit outside 0 to 31 (-1 is no stage).
bool IsStageCollectableSet(int32_t stageIndex, int32_t bit, const SaveSlotRecord& record);
// Set bits 0 to 29 of one stage's word; 0 for a stage index outside 0 to 31 (-1 is no stage).
uint32_t CountStageBloodSkulls(int32_t stageIndex, const SaveSlotRecord& record);
// Whether any stage word has any of the bits 0 to 29 set.
bool HasAnyBloodSkull(const SaveSlotRecord& record);
