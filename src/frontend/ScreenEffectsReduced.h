#pragma once
// The reduced-flashing setting ("option_screenEffect"): while on, screen flashes and lightning flicker stay off.
// The options screen keeps it in the save's global block.
#include "save/SaveData.h"

inline bool ScreenEffectsReduced() { return SaveData::GetGlobalBlock().uScreenEffectType > 0; }
