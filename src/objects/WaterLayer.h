#pragma once
// Built by the object factory for WATERLAYER (268): a body of water that rises and falls along its level path.
// It carries up to six art layers, six level collision layers (the water volumes, static bodies teleported by
// the water's movement, and platforms floating in them, character boxes carried through their extra velocity)
// and six underwater layers drawn last and cut off at the surface. Live water layers are listed, so swimmers
// can find the layer that owns a water body and ride its motion. Without "PATH" it stands still at its node.
#include <cstdint>

#include "qzList.h"
#include "stage/LevelObject.h"

class PathMotionComponent;
class qzPhysicsComponent;

class WaterLayer : public LevelObject {
public:
    static constexpr int32_t kSlots = 6;
    static constexpr int32_t kNone = -1;
    static constexpr uint32_t kPlatformCategory = 0x1000;
    static constexpr uint32_t kCarriedPlatformCategory = 0x1001;
    static constexpr float kClipBelowSurface = 0.8f;
    static constexpr float kRebuildStep = 0.16f;  // surface movement that rebuilds the underwater tiles
    static constexpr float kDefaultShakeEnd = 0.25f;

    WaterLayer(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~WaterLayer() override;

    void Update(float dt) override;

    // The live water layers, oldest first; process-wide.
    static qzList<WaterLayer>& GetList();
    // The first listed water layer whose collision layers hold the body, else null.
    static WaterLayer* FindByBody(const qzList<WaterLayer>& list, const qzPhysicsComponent* body);

    qzVec3 m_pathStart;
    int32_t m_iLayerIndex[kSlots];
    int32_t m_iUWLayerIndex[kSlots];
    qzVec3 m_offset;
    qzVec3 m_previousOffset;
    qzVec3 m_delta;  // the water's movement in the current update
    float m_surfaceY = 0.0f;
    float m_builtSurfaceY = 0.0f;  // 0: no underwater rebuild yet
    int32_t m_firstUWOrder = 0;
    bool m_rebuilt = false;
    int32_t m_collisionLayerIndex[kSlots];
    qzListNode<WaterLayer> m_listNode;
    PathMotionComponent* m_pPath = nullptr;

private:
    template <typename Fn>
    void ForEachBody(Fn&& fn) const;
    static bool IsPlatform(const qzPhysicsComponent* body);
    bool Carries(const qzPhysicsComponent* body) const;  // a platform this layer took over
    qzVec3 CurrentPosition() const;
    void ReadLayerKeys(const char* format, int32_t* slots, bool collision);
    void SetClipBands();
};
