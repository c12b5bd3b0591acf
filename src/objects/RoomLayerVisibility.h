#pragma once
// Shows and hides named tile layers as the camera moves. Spawned with the "at once" kind it is never culled and
// acts every frame: a rectangle node shows its layers and hides its off-layers (and may set the controllers'
// light colour) while it covers the camera's room; a point node (size 1 x 1) sets its layers once the view has
// passed it, the rightmost passed point of a layer deciding, decided again after every room change. Any other
// kind acts only when the spawn manager builds it (its layers to "START_ON") and when it goes (back to the
// opposite, unless "DONE"). Built by the object factory for ROOM_LAYER_VISIBILITY (258).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzBox.h"

class RoomLayerVisibility : public LevelObject {
public:
    static constexpr uint32_t kMaxLayers = 10;      // "LAYER1".."LAYER10", "LAYEROFF1".."LAYEROFF10"
    static constexpr float kRectScale = 0.05f;      // node pixels to half extents in units
    static constexpr float kRoomMargin = 0.01f;     // a rectangle as large as a room still covers it
    static constexpr uint32_t kNeverCulledKind = 3;

    RoomLayerVisibility(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~RoomLayerVisibility() override;

    void Update(float dt) override;
    void SetLayersVisible(bool visible);
    bool IsPointNode() const;
    bool IsNeverCulled() const;

    qzVec3 m_nodeSize;
    int32_t m_onLayers[kMaxLayers] = {};
    uint32_t m_onCount = 0;
    int32_t m_offLayers[kMaxLayers] = {};
    uint32_t m_offCount = 0;
    bool m_startOn = false;
    bool m_restoreOnDestroy = true;
    int32_t m_forceFrames = 1;  // further updates that apply without a room change
    bool m_passed = false;
    bool m_obeyY = false;
    bool m_obeyNegY = false;
    qzBox m_box;
    uint32_t m_colour = 0xffffffffu;  // bytes red, green, blue, alpha
    bool m_hasColour = false;

private:
    uint32_t ReadLayers(const char* keyFormat, int32_t (&layers)[kMaxLayers]);
    void UpdateRoom();
    void UpdatePoint();
    bool HasPassed() const;
};
