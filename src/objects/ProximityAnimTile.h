#pragma once
// An animated tile that switches, once and for good, to a second sequence when a hero comes near (a curtain that
// opens, a sign that lights up), optionally with a sound. The switch is kept in the spawn point's value A, so a
// rebuilt tile shows the switched sequence at once. Built by the object factory for PROXIMITY_ANIM_TILE (47).
#include <cfloat>
#include <cstdint>

#include "objects/AnimTile.h"
#include "qzSoundEmitter.h"

class ProximityAnimTile : public AnimTile {
public:
    static constexpr float kDefaultHalfWidth = 1.6f;  // a tile either side of the tile's x, any height and depth

    ProximityAnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex);
    ~ProximityAnimTile() override;

    void Update(float dt) override;

    bool m_triggered = false;
    qzVec3 m_triggerHalf{kDefaultHalfWidth, FLT_MAX, FLT_MAX};
    qzVec3 m_triggerOffset;  // box centre from the tile's position
    qzSoundEmitter m_sound;
    bool m_useY = false;

private:
    void PlayTriggerSequence();
    void Trigger();
};
