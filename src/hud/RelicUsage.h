#pragma once
// The relic kinds used against an enemy, one bit per kind in the active save record's uSubweaponTypeKill;
// using every kind 1 to 10 unlocks achievement 4.
#include <cstdint>

class RelicUsage {
public:
    static constexpr uint32_t kAllRelicsMask = 0x7fe;  // kinds 1 to 10
    static constexpr uint32_t kAchievementAllRelics = 4;

    static void Reset();
    static uint32_t GetUsedMask();
};

void MarkRelicUsed(int32_t kind);
