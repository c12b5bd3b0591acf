#pragma once
// The gameplay environment of a stage. (Its physics, combat, spawning and players come with the gameplay
// environment work.)
#include <cstdint>

#include "qzEnv.h"

class tqEnv : public qzEnv {
public:
    explicit tqEnv(int32_t mode) : m_mode(mode) {}

    static bool IsHitStopActive(const tqEnv* env) { return env->m_hitStopTime > 0.0f; }

    // The game-state row's mode: 0 stage, 1 event or town, 2 encounter, 3 challenge, 4 versus battle,
    // 5 arena battleground, 6 cinematic.
    int32_t m_mode;
    float m_hitStopTime = 0.0f;  // seconds
};
