#pragma once
// One tile of the stage's grid in world units, the measure of the enemies' reaches and probes.
constexpr float kTileSize = 1.6f;
