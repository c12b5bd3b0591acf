#include "hud/RelicHUD.h"

#include "save/SessionManager.h"

namespace {
constexpr uint8_t kRelicMagicCost[25] = {0, 4, 8, 2, 6, 8, 6, 20, 4, 6, 6, 0, 0,
                                         10, 10, 18, 14, 18, 7, 10, 25, 20, 40, 20, 6};
constexpr int32_t kNoRelic = 26;

// The name code that makes the slot free; 0 for none.
uint32_t FreeCode(int32_t slot) {
    if (slot >= 1 && slot <= 10) return static_cast<uint32_t>(slot + 5);
    if (slot >= 13 && slot <= 22) return static_cast<uint32_t>(slot - 7);
    if (slot == 23) return 237;
    if (slot == 24) return 238;
    return 0;
}
}  // namespace

uint8_t GetRelicMagicCost(int32_t slot, bool applyModifiers) {
    uint8_t cost = 0;
    if (slot >= 0 && slot < 25) cost = kRelicMagicCost[slot];
    else if (slot == kNoRelic) cost = 1;
    if (!applyModifiers) return cost;
    const uint32_t code = FreeCode(slot);
    if (code && SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code)) return 0;
    return cost;
}
