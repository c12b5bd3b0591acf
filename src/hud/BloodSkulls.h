#pragma once
// The reaper's and the alchemist's stage collectables, counted for the completion ratio.
#include <cstdint>

struct SaveSlotRecord;

// Set bits 0 to 29 over the 32 words of the slot's stage collectables.
uint32_t CountBloodSkulls(const SaveSlotRecord& record);
