#pragma once
// Makes the controllers' light bars follow a colour-cycling tile layer (BG_PALETTE_CYCLE_REACT, 216): whenever
// the palette cycle of the layer named by "layer" moves on to another entry, every controller takes its colour.
// It has no body and draws nothing.
#include <cstdint>

#include "stage/LevelObject.h"

class qzRenderObjectTiles;

class BgPaletteCycleReact : public LevelObject {
public:
    BgPaletteCycleReact(tqEnv* env, qzSpawnPoint* spawnPoint);
    ~BgPaletteCycleReact() override;

    void Update(float dt) override;
    // The cycle entry a batch shows (0 to n - 1), or -1 when its palette has no cycle or no colours to read.
    static int32_t CycleIndex(const qzRenderObjectTiles& batch, int32_t* paletteEntry);

    int32_t m_layerIndex = 0;
    int32_t m_lastIndex = -1;
    const qzRenderObjectTiles* m_batch = nullptr;
};
