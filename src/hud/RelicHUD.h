#pragma once
// The relic slots: slots 1 to 10 are the armoured hero's relics, 11 and 12 his chalices, 13 to 24 the
// reaper's; 26 means no relic.
#include <cstdint>

// Magic cost of a slot; with modifiers the name code bound to the slot makes it free.
uint8_t GetRelicMagicCost(int32_t slot, bool applyModifiers);
