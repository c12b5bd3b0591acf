/*
 * Draws a framed box as a single textured vertex buffer with four vertices per tile. Build
 * acquires the bank, fills the grid with the centre tile, overwrites the border with corners and
 * edges, and uploads the result. Opening and closing never rebuild the grid: they change the z of
 * tiles to hide or show them and shift the border tiles in the CPU copy, then upload again. Update
 * advances those steps by timer, places the render object and decides whether it belongs in its
 * pass. The tile names must therefore be set before Build, and the position after it, since
 * centring uses the tile counts.
 */
#include "hud/TiledRectAnim.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>

#include "hud/InterfaceTables.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzVertexBuffer.h"

namespace {
// (m0, m1, m2, m3): (x, y) -> (m0 x + m2 y, m1 x + m3 y); and the shift back into the tile's cell.
constexpr float kRotations[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {-1, 0, 0, -1}};
// A turn about the upper-left corner swings the tile out of its cell, which spans x 0 to 1.6 and y
// 0 to -1.6. Turn 1 maps (x, y) to (-y, x), so y becomes 0 to 1.6, and the shift of -1.6 brings it
// back.
constexpr float kShifts[4][2] = {{0.0f, 0.0f},
                                 {0.0f, -TiledRectAnim::kTileSize},
                                 {TiledRectAnim::kTileSize, 0.0f},
                                 {TiledRectAnim::kTileSize, -TiledRectAnim::kTileSize}};
constexpr uint32_t kF = TiledRectAnim::kVertexFloats;
}  // namespace

TiledRectAnim::TiledRectAnim(int32_t style, bool halfRows) : m_option(halfRows ? 1 : 0), m_style(style) {
    const InterfaceTables::FrameStyle& names = InterfaceTables::GetFrameStyle(style);
    m_bankPath = names.bank;
    m_centre = names.centre;
    m_corner = names.corner;
    m_bar = names.bar;
    m_cornerUpperLeft = names.upperLeft;
    m_cornerUpperRight = names.upperRight;
    m_cornerLowerLeft = names.lowerLeft;
    m_cornerLowerRight = names.lowerRight;
    m_edgeLeft = names.left;
    m_edgeRight = names.right;
    m_edgeTop = names.top;
    m_edgeBottom = names.bottom;
}

TiledRectAnim::~TiledRectAnim() { Release(); }

uint32_t TiledRectAnim::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Tile names, pass and style survive, so Build can call this first and start again from the same
// settings.
void TiledRectAnim::Release() {
    m_offsets.clear();
    // The render object hands the buffer to the device's deferred delete and leaves its pass.
    m_render.m_ownBuffer = m_vertexBuffer;
    m_render.Release();
    m_vertexBuffer = nullptr;
    m_inPass = 0;
    m_tileCount = 0;
    m_set.Reset();
    m_bank.Reset();
}

const float* TiledRectAnim::GetVertices() const {
    return m_vertexBuffer ? static_cast<const float*>(m_vertexBuffer->GetBuffer()) : nullptr;
}

// Rows run downwards, hence the negative y. With half rows and both scales at 1, column 3 of row 2
// starts at (4.8, -1.6).
qzVec3 TiledRectAnim::TileOrigin(uint32_t column, uint32_t row) const {
    const float rowFactor = m_option ? 0.5f : 1.0f;
    return qzVec3(float(column) * kTileSize * m_tileScale, -(float(row) * kTileSize * m_tileScale * rowFactor * m_verticalScale),
                  0.0f);
}

void TiledRectAnim::SetSlot(uint32_t slot, const char* name) {
    // The order of this table is the slot numbering that callers use, so entries can't be
    // reordered freely.
    const char** slots[kSlotCount] = {&m_bankPath,         &m_centre,          &m_corner,          &m_cornerUpperLeft,
                                      &m_cornerUpperRight, &m_cornerLowerLeft, &m_cornerLowerRight, &m_bar,
                                      &m_edgeLeft,         &m_edgeRight,       &m_edgeTop,          &m_edgeBottom,
                                      &m_singleTop,        &m_singleMiddle,    &m_singleBottom};
    if (slot < kSlotCount) *slots[slot] = name;
}

// No turn is asked for here, but the base rotation still applies inside WriteTile.
void TiledRectAnim::RewriteTile(const TileFrame& frame, uint32_t tile) {
    if (!m_vertexBuffer) return;
    WriteTile(frame, 0, tile);
    Upload();
}

// The returned quad points into the sprite set's own vertices and is borrowed, so don't keep it
// past the next Build, which drops the set. A null name or an unbuilt grid gives an empty frame,
// while a name the bank lacks trips the assert.
TiledRectAnim::TileFrame TiledRectAnim::FindTileFrame(const char* name, uint32_t frameIndex) const {
    TileFrame frame;
    if (!name || !m_bank || !m_set) return frame;
    const qzAnbSequenceNode* sequence = m_bank->FindSequence(qzHashString(name));
    QZ_ASSERT_TEXT(sequence && sequence->m_frameCount > 0, "index < GetSize()", "tile \"%s\" of %s", name, m_bankPath);
    // The index wraps: frame 5 of a three-frame sequence is frame 2.
    const uint32_t image = qzAnbBank::GetFrame(sequence, frameIndex % sequence->m_frameCount)->m_imageIndex;
    QZ_ASSERT_TEXT(image < m_set->GetImageCount(), "index < GetSize()", "tile \"%s\" of %s", name, m_bankPath);
    const qzAnbSprite* sprite = m_set->GetImage(image);
    const qzVertexBuffer* source = m_set->GetVertexBuffer();
    if (!source || sprite->m_vertexCount < 4) return frame;
    frame.quad = static_cast<const float*>(source->GetBuffer()) + uint32_t(sprite->m_firstVertex) * kF;
    return frame;
}

void TiledRectAnim::WriteTileQuad(const TileFrame& frame, int32_t rotation, float* vertices, uint32_t tile, float x,
                                  float y) const {
    if (!frame.quad) return;
    // A sum past the table's four turns wraps around rather than reading past it.
    const int32_t turn = ((rotation + m_baseRotation) % 4 + 4) % 4;
    const float* m = kRotations[turn];
    // Three vertices are enough to rebuild the rectangle, which relies on the order upper left,
    // upper right, lower left, lower right and on sides parallel to the axes. The texture
    // coordinates stay with their vertices, so the picture turns with the quad.
    const float x0 = frame.quad[0], y0 = frame.quad[1], x1 = frame.quad[kF], y2 = frame.quad[2 * kF + 1];
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y2}, {x1, y2}};
    float* out = vertices + tile * 4 * kF;
    for (uint32_t v = 0; v < 4; ++v) {
        const float cx = corners[v][0], cy = corners[v][1];
        out[v * kF + 0] = m[0] * cx + m[2] * cy + x + kShifts[turn][0];
        out[v * kF + 1] = m[1] * cx + m[3] * cy + y + kShifts[turn][1];
        out[v * kF + 2] = 0.0f;
        out[v * kF + 3] = frame.quad[v * kF + 3];
        out[v * kF + 4] = frame.quad[v * kF + 4];
    }
}

void TiledRectAnim::WriteTile(const TileFrame& frame, int32_t rotation, uint32_t tile) {
    // The range test also protects the two lines below: the count is above zero only for a grid
    // with columns, and Build creates the buffer before its first write. An empty frame leaves the
    // tile as it was.
    if (!frame.quad || tile >= m_tileCount) return;
    float* vertices = static_cast<float*>(m_vertexBuffer->GetBuffer());
    const qzVec3 origin = TileOrigin(tile % m_columns, tile / m_columns);
    if (rotation != 0 || m_baseRotation != 0) {
        WriteTileQuad(frame, rotation, vertices, tile, origin.x, origin.y);
        return;
    }
    qzParticleEffectAnimRenderer::CopyQuad(frame.quad, vertices + tile * 4 * kF, origin.x, origin.y, 0.0f);
}

void TiledRectAnim::Build(uint32_t columns, uint32_t rows) {
    Release();
    if (columns > kMaxSide || rows > kMaxSide) {
        qzLog("Frame of %u x %u tiles held at %u a side\n", columns, rows, kMaxSide);
        columns = std::min(columns, kMaxSide);
        rows = std::min(rows, kMaxSide);
    }
    m_columns = columns;
    m_rows = rows;
    m_tileCount = columns * rows;
    // Without these offsets MoveTile does nothing, so m_animatable has to be set before Build for
    // the border to travel.
    if (m_animatable) m_offsets.assign(m_tileCount, qzVec3(0.0f, 0.0f, 0.0f));
    m_shownRows = m_shownColumns = 0;
    m_mode = kMode_Built;
    m_stepTimer = 0.0f;
    if (m_tileCount == 0) return;
    // Data without the interface banks still runs: the frame keeps its size and draws nothing.
    if (!m_bankPath || !qzFileReader::IsInData(m_bankPath)) {
        qzLog("TiledRectAnim: no tile bank \"%s\"; the frame stays empty\n", m_bankPath ? m_bankPath : "");
        // A zero count turns later tile writes into no-ops, while m_columns and m_rows keep the
        // requested size for layout.
        m_tileCount = 0;
        return;
    }
    m_bank = qzAnbBank::Acquire(m_bankPath);
    m_set = qzAnbSpriteSet::Acquire(m_bankPath);
    QZ_ASSERT_TEXT(m_bank->IsSingleTexture(), "m_singleTexture", "%s", m_bankPath);
    if (!m_pass) m_pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);

    qzTexture* palette = nullptr;
    if (m_paletteHookOption) palette = qzParticleEffectAnimRenderer::ChoosePalette(m_set, *m_bank.Get());
    m_ownPalette = palette;
    if (m_set->GetImageCount() > 0) {
        // The first image supplies the texture for the whole draw, which is why the bank must have
        // a single texture. An image that borrows its texture has the owner build it.
        qzAnbSprite* first = qzParticleEffectAnimRenderer::BatchImage(*m_set.Get(), palette != nullptr, 0);
        if (!first->IsBuilt()) (first->m_textureOwner ? first->m_textureOwner : first)->BuildTexture();
        m_render.m_texture = first->GetTexture();
    }
    m_vertexBuffer = new qzVertexBuffer(kVertexLayout_PosTex, m_tileCount * 4, GL_STATIC_DRAW);
    m_render.m_vertexBuffer = m_vertexBuffer;
    m_render.m_firstVertex = 0;
    // The cast can't overflow: the largest grid is 64 x 64 tiles, or 16384 vertices.
    m_render.m_vertexCount = uint16_t(m_tileCount * 4);

    // One column wide: the single-column tiles stand in for the centre, the sides and the corners.
    const char* centre = m_centre;
    const char* left = m_edgeLeft;
    const char* right = m_edgeRight;
    const char* upperLeftOverride = m_cornerUpperLeft;
    const char* upperRightOverride = m_cornerUpperRight;
    const char* lowerLeftOverride = m_cornerLowerLeft;
    const char* lowerRightOverride = m_cornerLowerRight;
    if (columns == 1) {
        // The top and bottom edges need no substitute, because a single column has no tiles
        // between its corners.
        if (m_singleMiddle) centre = left = right = m_singleMiddle;
        if (m_singleTop) upperLeftOverride = upperRightOverride = m_singleTop;
        if (m_singleBottom) lowerLeftOverride = lowerRightOverride = m_singleBottom;
    }
    const TileFrame centreTile = FindTileFrame(centre);
    const TileFrame corner = FindTileFrame(m_corner);
    const TileFrame bar = FindTileFrame(m_bar);
    const TileFrame upperLeft = upperLeftOverride ? FindTileFrame(upperLeftOverride) : corner;
    const TileFrame top = m_edgeTop ? FindTileFrame(m_edgeTop) : bar;

    // The centre goes everywhere first, so a border tile with no frame of its own still shows the
    // centre picture.
    for (uint32_t tile = 0; tile < m_tileCount; ++tile) WriteTile(centreTile, 0, tile);
    WriteTile(upperLeft, 0, 0);
    // A named corner is used as drawn; the shared corner tile is turned so that its upper-left
    // point lands on the right corner. Turn 2, for example, takes (0, 0) to (1.6, 0), the upper
    // right.
    auto cornerTile = [&](const char* override, int32_t rotation, uint32_t tile) {
        if (override) WriteTile(FindTileFrame(override), 0, tile);
        else WriteTile(corner, rotation, tile);
    };
    // In a one-column grid this is tile 0 again, so the upper-right choice replaces the upper-left
    // one. In a one-row grid the lower corners likewise replace the upper ones.
    cornerTile(upperRightOverride, 2, columns - 1);
    cornerTile(lowerRightOverride, 3, (rows - 1) * columns + columns - 1);
    cornerTile(lowerLeftOverride, 1, (rows - 1) * columns);
    if (top.quad) {
        for (uint32_t c = 1; c + 1 < columns; ++c) WriteTile(top, 0, c);
    }
    // Covers the tiles strictly between two corners: a side of 4 writes positions 1 and 2, a side
    // of 2 none. A named edge is used unturned, the bar with the given turn.
    auto edge = [&](const char* override, int32_t rotation, auto tileOf, uint32_t count) {
        if (!override && !bar.quad) return;
        const TileFrame frame = override ? FindTileFrame(override) : bar;
        for (uint32_t i = 1; i + 1 < count; ++i) WriteTile(frame, override ? 0 : rotation, tileOf(i));
    };
    edge(m_edgeBottom, 3, [&](uint32_t c) { return (rows - 1) * columns + c; }, columns);
    edge(right, 2, [&](uint32_t r) { return r * columns + columns - 1; }, rows);
    edge(left, 1, [&](uint32_t r) { return r * columns; }, rows);
    Upload();
    // Hiding edits the z of vertices already written, so it has to follow the tile writes.
    if (m_style == 13) HideRows();
}

void TiledRectAnim::Upload() {
    if (m_vertexBuffer) m_vertexBuffer->Upload();
}

void TiledRectAnim::SetTileShown(float* vertices, uint32_t tile, bool shown) const {
    // Only z changes, so the vertex count stays fixed and showing the tile again restores it
    // without a rewrite.
    for (uint32_t v = 0; v < 4; ++v) vertices[(tile * 4 + v) * kF + 2] = shown ? 0.0f : kHiddenZ;
}

void TiledRectAnim::MoveTile(float* vertices, uint32_t tile, float x, float y, float z) {
    if (tile >= m_offsets.size()) return;
    // The arguments are the total shift from the tile's built place, not an increment, so
    // repeating a call moves nothing. From a stored y of -3.2 to a target of -1.6 the vertices
    // rise by 1.6. The z is stored but not applied.
    const qzVec3 delta = qzVec3(x, y, z) - m_offsets[tile];
    for (uint32_t v = 0; v < 4; ++v) {
        vertices[(tile * 4 + v) * kF + 0] += delta.x;
        vertices[(tile * 4 + v) * kF + 1] += delta.y;
    }
    m_offsets[tile] = qzVec3(x, y, z);
}

void TiledRectAnim::HideRows() {
    if (!m_vertexBuffer || m_rows < 2) return;
    float* vertices = static_cast<float*>(m_vertexBuffer->GetBuffer());
    for (uint32_t tile = m_columns; tile < 2 * m_columns; ++tile) SetTileShown(vertices, tile, false);
    Upload();
}

// Works from the mode and the shown counts alone and doesn't change them; Update does the
// counting.
void TiledRectAnim::StepAnimation() {
    if (!m_vertexBuffer) return;
    float* vertices = static_cast<float*>(m_vertexBuffer->GetBuffer());
    const int32_t columns = int32_t(m_columns), rows = int32_t(m_rows);
    if (m_mode == kMode_OpenRows || m_mode == kMode_CloseRows) {
        const int32_t shown = int32_t(m_shownRows);
        // The outer rows are pulled in by whole tiles, as the integer division drops the half.
        // With 6 rows and 2 shown, (2 - 6 + 1) / 2 is -1, so the top row sits one tile lower and
        // the bottom row one higher. At 0 shown it is -2 and the two rows meet in the middle.
        const float shift = kTileSize * float((shown - rows + 1) / 2);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                const uint32_t tile = uint32_t(r * columns + c);
                if (r == 0 || r == rows - 1) {
                    SetTileShown(vertices, tile, true);
                    MoveTile(vertices, tile, 0.0f, r == 0 ? shift : -shift, 0.0f);
                } else {
                    SetTileShown(vertices, tile, std::abs(r - rows / 2) <= shown / 2);
                }
            }
        }
    } else if (m_mode == kMode_Opening) {
        const int32_t shown = int32_t(m_shownColumns);
        const float shift = kTileSize * float((shown - columns + 1) / 2);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                const uint32_t tile = uint32_t(r * columns + c);
                if (c == 0 || c == columns - 1) {
                    SetTileShown(vertices, tile, true);
                    MoveTile(vertices, tile, c != 0 && m_centreBothEnds ? shift : -shift, 0.0f, 0.0f);
                } else {
                    bool hidden = std::abs(c - columns / 2) > shown / 2;
                    // With an odd number of columns an even count has no exact middle, so a tile
                    // must be near both candidates. For 7 columns and 2 shown, columns 2 to 4 pass
                    // the first test and 3 to 5 the second, leaving 3 and 4.
                    if (m_centreBothEnds && shown % 2 == 0) hidden = hidden || std::abs(c - (columns + 1) / 2) > shown / 2;
                    SetTileShown(vertices, tile, !hidden);
                }
            }
        }
    }
    Upload();
}

qzVec3 TiledRectAnim::GetCenterOffset() const {
    // The width is halved exactly, the height by whole tiles: a 5 x 5 grid gives (-4.0, 3.2).
    return qzVec3(-float(m_columns) * 0.8f, float(m_rows / 2) * kTileSize, 0.0f);
}

void TiledRectAnim::SetPosition(float x, float y, float z) { m_position = qzVec3(x, y, z) + GetCenterOffset(); }

// Hiding takes effect at once; showing waits for the next Update to put the object back in its
// pass.
void TiledRectAnim::SetVisible(bool visible) {
    m_visible = visible ? 1 : 0;
    if (!visible) {
        m_render.m_listNode.Unlink();
        m_inPass = 0;
    }
}

// Leaving the old pass here lets the next Update see the object as unlinked and add it to the new
// one.
void TiledRectAnim::SetRenderPass(qzRenderPass* pass) {
    m_render.m_listNode.Unlink();
    m_inPass = 0;
    m_pass = pass;
}

// Draws the current row count straight away; the count itself first grows after a full step time.
void TiledRectAnim::Open() {
    m_mode = kMode_OpenRows;
    m_stepTimer = m_stepTime;
    StepAnimation();
}

// Closes from the current m_shownRows. Build leaves that at 0, so an animatable box that was never
// opened jumps straight to its closed look.
void TiledRectAnim::Close() {
    m_mode = kMode_CloseRows;
    m_stepTimer = m_stepTime;
    StepAnimation();
}

bool TiledRectAnim::IsAnimating() const {
    switch (m_mode) {
    case kMode_OpenRows: return m_shownRows < m_rows;
    case kMode_CloseRows: return m_shownRows > 0;
    case kMode_Opening: return m_shownColumns < m_columns;
    default: return false;
    }
}

void TiledRectAnim::Update(float dt) {
    qzRenderComponent::Update(dt);
    // Open and Close start the timer. Code that sets kMode_Opening through the public member must
    // also set m_stepTimer above zero, or the columns never advance.
    if (m_mode != kMode_Built && m_stepTimer > 0.0f) {
        m_stepTimer -= dt;
        if (m_stepTimer <= 0.0f) {
            // The timer restarts in full and drops any overshoot, so a long frame still makes one
            // step: 0.1 s at the default step time moves the count once, not three times.
            m_stepTimer = m_stepTime;
            if (m_mode == kMode_OpenRows && m_shownRows < m_rows) {
                m_shownRows = std::min(m_shownRows + m_stepAmount, m_rows);
                StepAnimation();
            } else if (m_mode == kMode_Opening && m_shownColumns < m_columns) {
                m_shownColumns = std::min(m_shownColumns + m_stepAmount, m_columns);
                StepAnimation();
            } else if (m_mode == kMode_CloseRows && m_shownRows > 0) {
                // The counts are unsigned, so the comparison keeps 1 - 2 from wrapping to a huge
                // number.
                m_shownRows = m_shownRows > m_stepAmount ? m_shownRows - m_stepAmount : 0;
                StepAnimation();
            }
        }
    }
    qzVec3 at = m_position;
    if (m_follow && (m_followFlags & kFollow_Position)) at = at + m_follow->m_position;
    m_render.SetTranslation(at.x, at.y, at.z + m_depth);
    // The palette set from outside wins over the one Build chose.
    m_render.m_palette = m_paletteTexture ? m_paletteTexture : m_ownPalette;
    // A box without a bank has no vertex buffer and so never enters a pass, whatever its
    // visibility.
    const bool drawn = m_visible && m_pass && m_vertexBuffer;
    if (drawn && !m_render.IsInPass()) qzRenderPass::AddRenderObject(m_pass, &m_render);
    if (!drawn && m_render.IsInPass()) m_render.m_listNode.Unlink();
    m_inPass = m_render.IsInPass() ? 1 : 0;
}
