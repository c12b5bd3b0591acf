#pragma once
// The save-slot values that game code names by role, each mapped onto one key of the slot record.
#include <cstdint>

#include "save/SaveData.h"
#include "tables/GameState.h"

namespace SaveSlotFields {
// One bit per cleared stage (tqEnv::GetStageBit) and the story's milestones.
inline uint32_t& StoryFlags(SaveSlotRecord& slot) { return slot.uProgressFlags; }
// The second word of story flags: scenes seen, hub windows broken, the alchemist's interlude (bit 19).
inline uint32_t& SecondFlagWord(SaveSlotRecord& slot) { return slot.uDialogueFlags; }
// The reaper's sepia flashback owed at 2, 5 and 7 cleared stages until its scene has been seen: its game state,
// else -1.
inline int32_t OwedSepiaState(const SaveSlotRecord& slot) {
    uint32_t stages = 0;
    for (uint32_t bit = 1; bit <= 8; ++bit) stages += (slot.uProgressFlags >> bit) & 1u;
    if (stages == 2 && !(slot.uDialogueFlags & 0x10u)) return GAMESTATE_SEPIA_INTRO;
    if (stages == 5 && !(slot.uDialogueFlags & 0x20u)) return GAMESTATE_SEPIA_SHIELD;
    if (stages == 7 && !(slot.uDialogueFlags & 0x40u)) return GAMESTATE_SEPIA_DEATH;
    return -1;
}
// The reaper's progress through the sepia tower; 7 plays the sepia form.
inline uint32_t& ReaperFormValue(SaveSlotRecord& slot) { return slot.uMapActionState; }
// The money the slot has ever carried out of stage i (0 to 12).
inline uint32_t& StageHaul(SaveSlotRecord& slot, uint32_t index) { return slot.rStageMoney[index]; }
// The third word of story flags: stage-end milestones (0x80 the alchemist's stage 46, 0xc0 stage 20).
inline uint32_t& ThirdFlagWord(SaveSlotRecord& slot) { return slot.uInfoFlags; }
// Not 0 while the slot plays a new-game-plus cycle.
inline uint32_t& CycleWord(SaveSlotRecord& slot) { return slot.uGameCompleteCount; }
// One bit per campaign collectable of stage i (by its running index in the level), 32 stages.
inline uint32_t& StageCollected(SaveSlotRecord& slot, uint32_t index) { return slot.rStageCollectables[index]; }
// The alchemist's progress through the ghost hunt.
inline uint32_t& GhostHuntValue(SaveSlotRecord& slot) { return slot.uGhostRoomsCleared; }
// The crowned hero's hub route: 1 the armorer, 2 the king's hall, else the village.
inline uint32_t& CrownRouteValue(SaveSlotRecord& slot) { return slot.uLastVillage; }
// Campaign bits of the heroes whose campaign was completed, and completed in a new-game-plus cycle.
inline uint32_t& CampaignsCompleted() { return SaveData::GetGlobalBlock().uCampaignsCleared; }
inline uint32_t& GamePlusCampaignsCompleted() { return SaveData::GetGlobalBlock().uGamePlusCampaignsCleared; }
// The alchemist's two stage values that the quick-start bomb loadout sets: the recipe level (0 to 3) and the
// powder progress.
inline uint32_t& AlchemistRecipeLevel(SaveSlotRecord& slot) { return slot.uAlchemyRecipeLevel; }
inline uint32_t& AlchemistStageValue(SaveSlotRecord& slot) { return slot.uPowdersSampled; }
// Seconds of play: the global block's and the slot's.
inline double& GlobalPlayTime() { return SaveData::GetGlobalBlock().fTotalPlayTime; }
inline double& SlotPlayTime(SaveSlotRecord& slot) { return slot.fPlayTime; }
// The alchemist's bursts, counted at each burst start (quoted by dialogue as "%u").
inline uint32_t& BurstStatistic(SaveSlotRecord& slot) { return slot.rStats[12]; }
// Money the armoured hero picked up while phased.
inline uint32_t& PhaseMoney(SaveSlotRecord& slot) { return slot.rStats[26]; }
// Health tonics drunk (the lightning boss compares it across its fight).
inline uint32_t& TonicsUsed(SaveSlotRecord& slot) { return slot.rStats[7]; }
}  // namespace SaveSlotFields
