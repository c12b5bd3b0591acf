#pragma once
// What the enemies' physics bodies share.
#include <cstdint>

// The world categories an enemy's body stands on and is stopped by.
constexpr uint32_t kEnemyBodyMask = 0x82C7;
// Heavy enough that a hero walking into the body never pushes it.
constexpr float kEnemyBodyMass = 10000.0f;
