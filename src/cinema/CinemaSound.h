#pragma once
// The vignettes' one-shot sounds: numbered events in sound scene 0, started and left to play out.
#include <cstdint>

namespace CinemaSound {
void Play(int32_t eventId, float volume = 1.0f);
}  // namespace CinemaSound
