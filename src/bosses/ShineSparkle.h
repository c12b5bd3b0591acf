#pragma once
// The sparkle a scene tosses up (a physics-bodied prop of the bosses); its body and glint come with them, so for
// now it keeps the velocity it is given.
#include "stage/LevelObject.h"

class ShineSparkle : public LevelObject {
public:
    ShineSparkle(tqEnv* env, const qzVec3& position, const qzVec3& velocity)
        : LevelObject("ShineSparkle", env, nullptr, position), m_velocity(velocity) {}

    qzVec3 m_velocity;
};
