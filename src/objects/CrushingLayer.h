#pragma once
// Built by the object factory for CRUSHINGLAYER (114).
#include "stage/LevelObject.h"

class CrushState;

class CrushingLayer : public LevelObject {
public:
    // Category a crushing box carries while it moves toward what it touches.
    static constexpr uint32_t kCrushingCategory = 0x1000;
    static constexpr uint32_t kSoftCategory = 0x4000;

    CrushingLayer(tqEnv* env, qzSpawnPoint* spawnPoint) : LevelObject("CrushingLayer", env, spawnPoint, qzVec3()) {}

    // The body is squeezed by a moving crushing box (or a side sensor's push or block): held between floor and
    // ceiling (soft shapes do not count) or between both walls.
    static bool IsCrushed(const CrushState* state);
    // The body is pressed between both walls by a moving crushing box or a push.
    static bool IsSqueezedSideways(const CrushState* state);
};
