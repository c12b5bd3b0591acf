#pragma once
// The relics used in the current stage, one bit per relic kind; using every relic 1 to 10 unlocks achievement 4.
#include <cstdint>

class RelicUsage {
public:
    static constexpr uint32_t kAllRelicsMask = 0x7fe;  // kinds 1 to 10
    static constexpr uint32_t kAchievementAllRelics = 4;

    static void Reset() { s_usedMask = 0; }
    static uint32_t GetUsedMask() { return s_usedMask; }

private:
    friend void MarkRelicUsed(int32_t kind);
    static inline uint32_t s_usedMask = 0;
};

void MarkRelicUsed(int32_t kind);
