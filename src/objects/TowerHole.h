#pragma once
// The tower hub's hole: it opens once all eight stages of the map (progress bits 0x2 to 0x100) are cleared
// and the mirror story step (second flag word bit 0x80000) has happened. Built by the object factory for
// TOWER_HOLE (295).
#include <cstdint>

#include "objects/AnimTile.h"

class TowerHole : public AnimTile {
public:
    static constexpr uint32_t kStageBits = 0x1FE;
    static constexpr uint32_t kMirrorFlag = 0x80000;

    TowerHole(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex);

    static bool IsOpen(uint32_t progress, uint32_t secondFlags);
};
