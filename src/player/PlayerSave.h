#pragma once
// What a hero reads of the save data: the active slot (a default slot while no save manager runs, as in tools
// and tests) and the global relic-button setting.
#include <cstdint>

#include "save/SaveData.h"
#include "save/SaveManager.h"

namespace PlayerSave {
inline const SaveSlotRecord& ActiveSlot() {
    static const SaveSlotRecord s_default;
    return SaveManager::Exists() ? SaveManager::Get()->GetActiveRecord() : s_default;
}

// 1 when the relic sits on its own button for the campaign's hero (bit playerType of uRelicInputType).
inline int32_t RelicInputTypeFor(uint32_t playerType) {
    if (playerType >= 32) return 0;
    return (SaveData::GetGlobalBlock().uRelicInputType >> playerType) & 1u ? 1 : 0;
}

// The campaigns of the reaper (2) and the crowned hero (3), whose stages several objects tune apart.
inline bool IsReaperOrCrownedCampaign() {
    const uint32_t type = ActiveSlot().uPlayerType;
    return type == 2 || type == 3;
}
}  // namespace PlayerSave
