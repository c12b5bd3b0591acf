#pragma once
// Built by the object factory for CRUSHINGLAYER (114): carries up to six tile layers and six collision layers of
// the stage along a path, so that walls and ceilings of the stage itself close in, rise or fall. The moving
// boxes push what they meet; the crush tests here decide whether a body caught between them dies.
#include "objects/DrivenLayers.h"
#include "stage/LevelObject.h"

class CrushState;
class PathMotionComponent;

class CrushingLayer : public LevelObject {
public:
    // Category a crushing box carries while it moves toward what it touches.
    static constexpr uint32_t kCrushingCategory = DrivenLayers::kMovingCategory;
    static constexpr uint32_t kSoftCategory = 0x4000;
    static constexpr float kDefaultShakeEnd = 0.25f;

    CrushingLayer(tqEnv* env, qzSpawnPoint* spawnPoint);
    ~CrushingLayer() override;

    void Update(float dt) override;

    // The body is squeezed by a moving crushing box (or a side sensor's push or block): held between floor and
    // ceiling (soft shapes do not count) or between both walls.
    static bool IsCrushed(const CrushState* state);
    // The body is pressed between both walls by a moving crushing box or a push.
    static bool IsSqueezedSideways(const CrushState* state);

    qzVec3 m_pathStart;
    DrivenLayers m_layers;
    bool m_suddenDeath = false;
    qzVec3 m_offset;
    qzVec3 m_prevOffset;
    PathMotionComponent* m_pathMotion = nullptr;
};
