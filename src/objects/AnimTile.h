#pragma once
// A level animation tile: a sprite from the node's animation keys that sits on its tile layer and moves with the
// layer's parallax offset. Besides its update it is placed again after the camera and layers moved each frame,
// so it never lags a frame behind the layer it decorates. Built by the object factory for ANIM_TILE (46); the
// tower hub's decorations build on it.
#include <cstdint>

#include "stage/LevelObject.h"
#include "stage/tqEnv.h"

class qzAnimComponent;
class qzLayerManager;

class AnimTile : public LevelObject, public PostTransformObject {
public:
    static constexpr float kOffsetX = 0.8f;       // the node's x is a tile's right half
    static constexpr float kDepthLift = 0.02f;    // drawn this much nearer than the layer once placed
    static constexpr float kBuildDepthLift = 0.001f;
    static constexpr float kScaleHack = 1.005f;   // closes the seams between neighbouring scaled tiles

    AnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex,
             const char* className = "AnimTile");

    void Update(float dt) override;
    void OnPostTransform(float dt) override;
    const qzEntity* GetOwnerEntity() const override { return this; }
    // The node's animSequence value, empty without one.
    const char* GetSequenceName() const;
    // Whether the tile's layer is drawn; true when the stage has no such layer.
    bool IsOnVisibleLayer() const;

    qzAnimComponent* m_pAnim = nullptr;  // null when the node names no bank: the tile is dead
    float m_paletteTime = 0.0f;
    float m_playRate = 1.0f;
    qzVec3 m_offset;  // from the layer's origin
    bool m_paletteFromLayer = false;
    bool m_hasJapaneseSequence = false;
    bool m_japaneseShown = false;
    bool m_hasPalette = false;
    bool m_useTint = false;
    bool m_gear = false;  // turns in step with every gear of the stage

private:
    qzLayerManager* Layers() const;
    qzVec3 LayerPosition(const qzLayerManager* layers) const;
    void TakeLayerColours(const qzLayerManager* layers);
};
