#pragma once
// Set to 1 by the full-screen overlays opened over a stage (the feats screen, the body swap screen over the
// pause menu) while they are open, and given back its earlier value when they close; gameplay code reads it.
#include <cstdint>

inline uint32_t g_sharedOverlayFlag = 0;
