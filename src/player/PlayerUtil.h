#pragma once
// Queries over the heroes that other subsystems share.
#include <cstdint>

namespace PlayerUtil {
// Upgrade bits set in the mask for the hero type: types 0 and 1 count every set bit, type 2 bits 0 to 6,
// other types none.
uint32_t CountUpgradeBits(uint32_t playerType, uint32_t mask);
// The palette a hero is drawn with. (Armour variants come with the heroes; until then the hero's base palette.)
int32_t GetPlayerPaletteId(uint32_t playerType, uint32_t armour);
}  // namespace PlayerUtil
