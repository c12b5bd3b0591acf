#pragma once
// A tile that a block takes out of its layer and draws itself. Take puts back the code the spawn point keeps
// in value A (a rebuilt block finds its tile where it was), reads the tile, clears it and keeps its code;
// the tile then draws as one quad at the block, mirrored by the code's flip bits, until the quad is destroyed
// (its buffer goes through the render device's deferred delete, as a frame in flight may still read it).
#include <cstdint>

#include "qzRenderObjectTiles.h"
#include "qzVec3.h"

class qzEnv;
class qzSpawnPoint;
class qzVertexBuffer;

class TileQuad {
public:
    static constexpr uint16_t kMirrorX = 0x2000, kMirrorY = 0x4000;

    TileQuad() = default;
    ~TileQuad();
    TileQuad(const TileQuad&) = delete;
    TileQuad& operator=(const TileQuad&) = delete;

    // Answers whether a tile stood at the point; halfSize is the quad's half size before the flips. layer may be StageLayer::kNoLayer (no tile); point may be null.
    // flips: whether the code's flip bits mirror the quad.
    bool Take(const qzEnv* env, int32_t layer, const qzVec3& at, qzSpawnPoint* point, float halfSize, bool flips = true);
    // Moves the quad to the point; SetShown puts it in the world pass or takes it out.
    void Place(const qzVec3& at);
    void Place(const qzVec3& at, float z);
    float GetDepth() const { return m_render.GetZ(); }
    void SetShown(bool shown);
    void SetTint(uint32_t colour) { m_render.m_tint = colour; }
    uint32_t GetTint() const { return m_render.m_tint; }
    // The tile's code as the layer stored it, 0 without one.
    uint16_t GetCode() const { return m_code; }
    // Corner x, y of the quad's first vertex (upper left as drawn): negative x when mirrored in x.
    float GetFirstX() const;
    float GetFirstY() const;
    bool IsPlaced() const { return m_render.IsInPass(); }

private:
    qzRenderObjectTiles m_render;
    qzVertexBuffer* m_buffer = nullptr;
    uint16_t m_code = 0;
};
