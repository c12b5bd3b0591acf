#pragma once
// A solid rectangle of the stage drawn with the tiles of a level tile layer: the tiles under its rectangle are
// copied into a mesh of its own at construction, and a static box of the same size stands there. The node's
// scale is the rectangle's size in pixels. Built by the object factory for TILE_BLOCK (316).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzParticleEffectAnimRenderer.h"

class qzPhysicsComponent;
class qzVertexBuffer;

class TileBlock : public LevelObject {
public:
    static constexpr uint32_t kCategory = 4;
    static constexpr uint32_t kNoClimbCategory = 0x10000;
    static constexpr uint32_t kMask = 1;
    static constexpr float kTileSize = 1.6f;

    // Four vertices a tile within the mesh's 16-bit draw count: a block of 128 x 128 tiles is far larger than any
    // stage needs.
    static constexpr uint32_t kMaxTiles = 0xFFFF / 4;

    // A node whose size covers more than kMaxTiles tiles (or is not a number) is refused, and logged naming it:
    // the factory builds nothing for it.
    static bool AcceptsSize(const qzSpawnPoint* spawnPoint, const qzVec3& scale);
    TileBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~TileBlock() override;

    void Update(float dt) override;

    // The copied tiles, x, y, z, u, v a vertex and four vertices a tile; null before construction ends.
    const float* GetVertices() const;
    uint32_t GetVertexCount() const;

    qzVec3 m_halfExtents;
    qzPhysicsComponent* m_pBody = nullptr;
    qzParticleEffectAnimRenderer m_renderObject;
    qzVertexBuffer* m_pVertexBuffer = nullptr;
};
