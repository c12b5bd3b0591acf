#pragma once
// What the town's dancers share: the co-op partners walked up to watch, the players' input for a show, and a
// value eased toward its target at a steady rate.
#include <cstdint>

namespace DanceMoves {
// Every active player but player 0 walks to 1.6 left of the dancer at 0.4 (at player 0's height, or its own).
void WalkPartnersIn(float dancerX, bool atFirstPlayersHeight);
void SetPlayersInput(bool on);
// An opaque controller-light colour (the light's words hold red lowest, then green and blue).
inline uint32_t LightColour(uint32_t red, uint32_t green, uint32_t blue) {
    return 0xFF000000u | ((blue & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (red & 0xFFu);
}
// Moves value toward target by at most step.
void Approach(float& value, float target, float step);
}  // namespace DanceMoves
