#pragma once
// An opaque black bar at one edge of the view, drawn only while the camera shakes, so that the shaking view
// never shows past the level's edge. It draws after the camera has moved each frame. Built by the object
// factory for SCREEN_SHAKE_BORDER (192).
#include <cstdint>

#include "stage/LevelObject.h"
#include "stage/tqEnv.h"

class qzShapeDraw;

class ScreenShakeBorder : public LevelObject, public PostTransformObject {
public:
    enum Type : int8_t { kTop = 0, kBottom = 1, kLeft = 2, kType4 = 4, kType5 = 5, kRight = 6 };
    static constexpr uint32_t kBlack = 0xff000000u;
    static constexpr float kInFront = 4.0f;

    // The bar's half extents and its offset from the view's centre, for a view of width and height.
    struct Bar {
        qzVec3 halfExtents;
        qzVec3 offset;
    };
    static Bar GetBar(int8_t type, float viewWidth, float viewHeight);

    ScreenShakeBorder(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    void OnPostTransform(float dt) override;
    const qzEntity* GetOwnerEntity() const override { return this; }

    qzShapeDraw* m_shape = nullptr;  // owned as a component
    int8_t m_type = kTop;
};
