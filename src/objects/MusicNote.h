#pragma once
// A floating music note: built with a position, a direction and a kind, it drifts along the direction.
// (Its sprite and fading come with the stage objects.)
#include <cstdint>

#include "stage/LevelObject.h"

class MusicNote : public LevelObject {
public:
    MusicNote(tqEnv* env, const qzVec3& position, const qzVec3& direction, int32_t kind)
        : LevelObject("MusicNote", env, nullptr, position), m_direction(direction), m_kind(kind) {}

    void Update(float dt) override {
        m_transform.m_position = m_transform.m_position + m_direction * dt;
        LevelObject::Update(dt);
    }

    qzVec3 m_direction;
    int32_t m_kind;
};
