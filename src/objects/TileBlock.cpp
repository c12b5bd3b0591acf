/*
 * Builds a solid box the size of its level node and covers it with a copy of the tiles that a
 * layer holds at that place. The constructor makes the body first, then samples the layer once per
 * whole tile and packs the quads into one vertex buffer. Vertices are relative to the block's
 * centre, so Update only has to move the render object to the body. AcceptsSize is the check to
 * make before construction; the constructor repeats it and leaves out the mesh if it fails.
 */
#include "objects/TileBlock.h"

#include <cmath>

#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzGpuObject.h"
#include "qzLayerManager.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzVertexBuffer.h"

namespace {
constexpr float kHalfTile = 0.8f;
constexpr uint32_t kFlipX = 0x2000, kFlipY = 0x4000;
constexpr uint32_t kBodyStatic = 0;

uint32_t NodeName(const qzSpawnPoint* point) { return point ? point->m_nameHash : 0; }

// The whole tiles a block of the node's scale spans, in float: the counts are cast only once they are bounded.
void TileGrid(const qzVec3& scale, float* columns, float* rows) {
    *columns = std::floor(std::fabs(scale.x) * 0.1f / TileBlock::kTileSize);
    *rows = std::floor(std::fabs(scale.y) * 0.1f / TileBlock::kTileSize);
}

bool GridFits(float columns, float rows) {
    // The product alone is not enough: a huge column count with zero rows multiplies to 0, yet
    // would not survive the cast to an integer. A NaN fails these comparisons and is refused as
    // well.
    return columns <= float(TileBlock::kMaxTiles) && rows <= float(TileBlock::kMaxTiles) &&
           columns * rows <= float(TileBlock::kMaxTiles);
}
}  // namespace

bool TileBlock::AcceptsSize(const qzSpawnPoint* spawnPoint, const qzVec3& scale) {
    float columns = 0.0f, rows = 0.0f;
    TileGrid(scale, &columns, &rows);
    if (GridFits(columns, rows)) return true;
    LogLevelNode(spawnPoint, "tile block of %g x %g pixels: more than %u tiles, not built", double(scale.x),
                 double(scale.y), kMaxTiles);
    return false;
}

TileBlock::TileBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("TileBlock", env, spawnPoint, position, scale) {
    // The block's size is the node's scale; the entity itself stays unscaled.
    m_transform.m_scale = kUnitScale;
    const float width = std::fabs(scale.x) * 0.1f;
    const float height = std::fabs(scale.y) * 0.1f;
    m_halfExtents = qzVec3(width / 2.0f, height / 2.0f, 1.0f);
    m_cullMode = 1;

    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, m_halfExtents, position, this, 1.0f, kCategory, false);
    m_pBody->SetGravityScale(0.0f);
    const bool noClimb = spawnPoint && spawnPoint->GetProperty("noclimb");
    // The no-climb bit is added to the usual category, so whatever looks for kCategory still finds
    // the block.
    m_pBody->SetFilter(noClimb ? (kCategory | kNoClimbCategory) : kCategory, kMask);
    m_pBody->SetBodyType(kBodyStatic);
    AttachPhysics(m_pBody);
    // The tile sampling below starts from the body's position, so it has to be settled before the
    // mesh is built.
    m_pBody->SetPosition(position);
    SetPosition(position);

    float columnsSpanned = 0.0f, rowsSpanned = 0.0f;
    TileGrid(scale, &columnsSpanned, &rowsSpanned);
    // The factory refuses a larger block; one built directly gets no mesh.
    const bool fits = GridFits(columnsSpanned, rowsSpanned);
    const uint32_t columns = fits ? uint32_t(columnsSpanned) : 0u;
    const uint32_t rows = fits ? uint32_t(rowsSpanned) : 0u;
    // Created even when it holds no vertices, so the destructor and the getters have a buffer on
    // each early return below. Each tile takes four vertices.
    m_pVertexBuffer = new qzVertexBuffer(kVertexLayout_PosTex, columns * rows * 4, GL_STATIC_DRAW);
    if (!fits) return;

    const char* layerName = spawnPoint ? spawnPoint->GetProperty("LAYER") : nullptr;
    if (!layerName) layerName = "PF";
    qzLayerManager* layers = env->m_layerManager;
    // Without a layer manager the index is -1 and the count 0, so the range check below also
    // covers that case and layers is not used after it.
    const int32_t layer = layers ? layers->FindLayer(layerName) : -1;
    const int32_t layerCount = layers ? int32_t(layers->m_layers) : 0;
    QZ_ASSERT_TEXT(layer >= 0 && layer < layerCount, "index >= 0 && index < (s32)m_layers",
                   "TileBlock: level node %08x names no tile layer \"%s\"", NodeName(spawnPoint), layerName);
    if (layer < 0 || layer >= layerCount) return;
    if (layers->HasBatches(layer)) {
        m_renderObject.m_texture = const_cast<qzTexture*>(layers->GetLayerTexture(layer));
        m_renderObject.m_palette = const_cast<qzTexture*>(layers->GetLayerPalette(layer));
        m_renderObject.m_paletteStart = layers->GetLayerHeader(layer)->m_paletteStart;
    }
    m_renderObject.m_stencilMask = 1;

    const qzVec3 centre = m_pBody->GetPosition();
    const float originX = centre.x - m_halfExtents.x;
    const float originY = centre.y - m_halfExtents.y;
    // A mirrored block reads the layer from left to right but places the columns from right to
    // left. With 3 columns of 1.6 units on a block 4.8 wide, column 0 is centred at x 1.6 instead
    // of -1.6.
    const bool mirrored = (spawnPoint ? spawnPoint->m_scale.x : scale.x) < 0.0f;
    float* out = static_cast<float*>(m_pVertexBuffer->GetBuffer());
    uint32_t vertIdx = 0;
    for (uint32_t i = 0; i < columns; ++i) {
        for (uint32_t j = 0; j < rows; ++j) {
            // Samples the middle of each tile, well away from the edges where rounding could pick
            // a neighbour.
            const float sampleX = originX + kTileSize * float(i) + kHalfTile;
            const float sampleY = originY + kTileSize * float(j) + kHalfTile;
            uint16_t code = 0;
            const qzTexture* texture = nullptr;
            const qzLayerUV* uv = layers->GetTile(layer, sampleX, sampleY, &code, &texture);
            // Empty cells add no vertices, so the quads stay packed and vertIdx can end below the
            // allocated count.
            if (!uv) continue;
            // Codes are stored one above their flag word.
            const uint32_t flags = uint32_t(code) - 1u;
            // A negative half size swaps the quad's corners while the texture coordinates stay as
            // they are, which flips the picture. Mirroring negates it again, so a tile already
            // flipped in x comes out unflipped in a mirrored block.
            float sx = (flags & kFlipX) ? -kHalfTile : kHalfTile;
            if (mirrored) sx = -sx;
            const float sy = (flags & kFlipY) ? -kHalfTile : kHalfTile;
            const float cx = mirrored ? float(columns - i) * kTileSize - kHalfTile - m_halfExtents.x
                                      : kTileSize * float(i) + kHalfTile - m_halfExtents.x;
            const float cy = kTileSize * float(j) + kHalfTile - m_halfExtents.y;
            const qzLayerUV& a = uv[0];
            const qzLayerUV& b = uv[1];
            const float quad[4 * kPosTexFloats] = {cx - sx, cy + sy, 0.0f, a.u, a.v, cx + sx, cy + sy, 0.0f, b.u, a.v,
                                                      cx - sx, cy - sy, 0.0f, a.u, b.v, cx + sx, cy - sy, 0.0f, b.u, b.v};
            for (uint32_t k = 0; k < 4 * kPosTexFloats; ++k) out[vertIdx * kPosTexFloats + k] = quad[k];
            vertIdx += 4;
        }
    }
    QZ_ASSERT_TEXT(vertIdx, "vertIdx", "TileBlock: level node %08x covers no tile of layer \"%s\"",
                   NodeName(spawnPoint), layerName);
    // With no tile found, the block stays solid but is not added to the render pass.
    if (!vertIdx) return;
    m_pVertexBuffer->m_vertexCount = vertIdx;
    m_pVertexBuffer->Upload();
    m_renderObject.m_vertexBuffer = m_pVertexBuffer;
    m_renderObject.m_firstVertex = 0;
    // The count must fit 16 bits, which limits kMaxTiles to 16383 at four vertices a tile.
    m_renderObject.m_vertexCount = uint16_t(vertIdx);
    m_renderObject.SetTranslation(centre.x, centre.y, 0.0f);
    qzRenderPass::AddRenderObject(qzRenderPass::Get(qzRenderPass::kPass_World), &m_renderObject);
}

TileBlock::~TileBlock() {
    // The render object leaves the pass's list and drops its pointer before the buffer is given
    // up, so the pass cannot reach a deleted mesh through it.
    m_renderObject.m_listNode.Unlink();
    m_renderObject.m_vertexBuffer = nullptr;
    // A frame in flight may still read the mesh; without a device there is no frame to wait for.
    if (qzRenderDevice::Exists()) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_pVertexBuffer);
    else delete m_pVertexBuffer;
}

void TileBlock::Update(float dt) {
    qzEntity::Update(dt);
    // Read after the base update, so the mesh is drawn where the body stands at the end of this
    // update.
    const qzVec3 at = m_pBody ? m_pBody->GetPosition() : GetPosition();
    m_renderObject.SetTranslation(at.x, at.y, 0.0f);
}

const float* TileBlock::GetVertices() const {
    return m_pVertexBuffer ? static_cast<const float*>(m_pVertexBuffer->GetBuffer()) : nullptr;
}

uint32_t TileBlock::GetVertexCount() const { return m_pVertexBuffer ? m_pVertexBuffer->m_vertexCount : 0; }
