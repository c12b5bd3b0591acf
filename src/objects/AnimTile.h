#pragma once
// A level animation tile: a sprite from the node's animation keys (animResource, animSequence, animPlayrate,
// useTint) that stays on its tile layer, placed at the layer's offset plus its base position every frame.
// Built by the object factory for ANIM_TILE (46); the tower hub's decorations build on it.
#include <cstdint>

#include "stage/LevelObject.h"

class qzAnimComponent;

class AnimTile : public LevelObject {
public:
    AnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex,
             const char* className = "AnimTile");

    void Update(float dt) override;
    // The node's animSequence value, empty without one.
    const char* GetSequenceName() const;
    // Whether the tile's layer is drawn; true when the stage has no such layer.
    bool IsOnVisibleLayer() const;

    qzAnimComponent* m_pAnim = nullptr;
    qzVec3 m_basePosition;
    bool m_useTint = false;
};
