#pragma once
// One wave, in the memory of the scene that runs the waves: its spawns come after `delay`, and it is cleared once
// the counted spawns alive are at most `threshold`. The spawn list ends with a null pointer.
#include <cstdint>

struct WaveSpawnDesc;

struct WaveDesc {
    float delay = 0.0f;  // seconds
    int32_t threshold = 0;
    WaveSpawnDesc** spawns = nullptr;  // owned by the wave's author
};
