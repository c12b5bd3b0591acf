#pragma once
// Built by the object factory for VALVE (100): a wheel the hero spins by hitting it. Other objects name it
// with their "VALVE" key and read how far it is open. (The wheel's hits and spin-down come with the wheel;
// until then the spin values stay as set.)
#include "stage/LevelObject.h"

class Valve : public LevelObject {
public:
    Valve(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("Valve", env, spawnPoint, position) {}

    // 0 while the wheel rests, up to 1 spun at the top rate.
    float GetOpenAmount() const { return m_remaining / m_peak * m_rate * 0.5f; }

    float m_remaining = 0.0f;  // spin left
    float m_rate = 0.0f;       // spin rate, 0 to 2.0
    float m_peak = 1.0f;       // spin left right after the last hit
};
