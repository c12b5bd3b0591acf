#pragma once
// What the reaper's source files share.
#include <cstdint>

class qzTexture;

namespace vorozer {
// The reaper's curios are sub-weapons 13 to 24.
constexpr int32_t kFirstCurio = 13, kLastCurio = 24;
// The palette of that id, null without the palette manager.
qzTexture* Palette(int32_t id);
constexpr uint32_t Bit(int n) { return 1u << n; }
// The floor's contact bit of a breakable or sinking body.
constexpr uint32_t kBreakableFloor = 0x8000;
// The reaper's character in the body-swap table (its suit variant 2 is the guest look).
constexpr uint32_t kBodySwapCharacter = 6;
bool NameCode(uint32_t code);
// The sepia scenes (game states 37 to 40, 90 and 152), where the reaper keeps its own look.
bool InSepiaScene();
}  // namespace vorozer
