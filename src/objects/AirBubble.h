#pragma once
// An air bubble rising through water. (Its rise and popping come with the stage objects.)
#include "stage/LevelObject.h"

class AirBubble : public LevelObject {
public:
    AirBubble(tqEnv* env, const qzVec3& position) : LevelObject("AirBubble", env, nullptr, position) {}

    float m_drawBias = 0.0f;
    float m_depth = 0.0f;
};
