#pragma once
// One spawn of a wave, in the memory of the scene that runs the waves: the enemy's ObjectType, where it comes,
// the size handed to the factory (the sign of x is its facing), its delay after the wave's spawns are made, and
// whether it holds the wave back while it lives, and how the enemy enters (0 walks in from where it is made,
// 1 jumps in).
#include <cstdint>

#include "qzVec3.h"

struct WaveSpawnDesc {
    int32_t type = 0;
    qzVec3 position;
    qzVec3 size{1.0f, 1.0f, 1.0f};
    float delay = 0.0f;  // seconds
    bool counted = false;
    int32_t entryMode = 0;
};
