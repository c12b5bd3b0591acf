#pragma once
// The save-slot values that game code names by role, each mapped onto one key of the slot record.
#include <cstdint>

#include "framework/SaveData.h"

namespace SaveSlotFields {
// One bit per cleared stage (tqEnv::GetStageBit) and the story's milestones.
inline uint32_t& StoryFlags(SaveSlotRecord& slot) { return slot.uProgressFlags; }
// The second word of story flags: scenes seen, hub windows broken, the alchemist's interlude (bit 19).
inline uint32_t& SecondFlagWord(SaveSlotRecord& slot) { return slot.uDialogueFlags; }
// The reaper's progress through the sepia tower; 7 plays the sepia form.
inline uint32_t& ReaperFormValue(SaveSlotRecord& slot) { return slot.uMapActionState; }
// The money the slot has ever carried out of stage i (0 to 12).
inline uint32_t& StageHaul(SaveSlotRecord& slot, uint32_t index) { return slot.rStageMoney[index]; }
// Seconds of play: the global block's and the slot's.
inline double& GlobalPlayTime() { return SaveData::GetGlobalBlock().fTotalPlayTime; }
inline double& SlotPlayTime(SaveSlotRecord& slot) { return slot.fPlayTime; }
}  // namespace SaveSlotFields
