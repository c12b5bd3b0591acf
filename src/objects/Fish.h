#pragma once
// A fish left by an underwater death drop: kinds 0 to 2, facing at random, rising to a height. (Its swimming and
// collection come with the stage objects.)
#include <cstdint>

#include "framework/LevelObject.h"

class Fish : public LevelObject {
public:
    Fish(tqEnv* env, int32_t kind, const qzVec3& position) : LevelObject("Fish", env, nullptr, position), m_kind(kind) {}

    // The pickup rise: up at speed until the height.
    void StartRise(float speed, float height) {
        m_riseSpeed = speed;
        m_riseHeight = height;
    }

    int32_t m_kind;
    float m_riseSpeed = 0.0f;
    float m_riseHeight = 0.0f;
};
