/*
 * Assembles a framed box from separate animation components, one per tile, which the box owns and
 * deletes. Build creates the tiles row by row with the centre picture inside, then gives the
 * corners and edges their pieces through SetPiece, which handles both place and sequence. Moving,
 * hiding, linking to a parent and changing pass afterwards go through the existing tiles one by
 * one, so those calls reach only what the last Build made.
 */
#include "hud/TiledSpriteBox.h"

#include <algorithm>

#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzHashString.h"
#include "qzRenderPass.h"

namespace {
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kHalfTurn = 3.1415927f;
constexpr uint8_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
}  // namespace

uint32_t TiledSpriteBox::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

TiledSpriteBox::TiledSpriteBox() : m_pass(qzRenderPass::Get(qzRenderPass::kPass_Screen)) {}

TiledSpriteBox::~TiledSpriteBox() { DeleteTiles(); }

void TiledSpriteBox::DeleteTiles() {
    for (qzAnimComponent* tile : m_tiles) delete tile;
    m_tiles.clear();
    m_columns = m_rows = 0;
}

void TiledSpriteBox::Update(float dt) {
    for (qzAnimComponent* tile : m_tiles) tile->Update(dt);
}

// The place is counted from m_origin, with rows going down. A null name, or one the bank lacks,
// still moves and turns the tile but leaves its sequence as it was. The index must belong to the
// built grid, since both m_tiles and m_columns are used unchecked.
void TiledSpriteBox::SetPiece(uint32_t index, const char* name, float angle, float shiftX, float shiftY) {
    qzAnimComponent* tile = m_tiles[index];
    const float column = static_cast<float>(index % m_columns), row = static_cast<float>(index / m_columns);
    tile->m_position = m_origin + qzVec3(column * kTileSize + shiftX, -row * kTileSize + shiftY, 0.0f);
    tile->m_rotation = angle + m_turn;
    const qzAnbBank* bank = tile->GetBank();
    if (name && bank && bank->FindSequence(qzHashString(name))) tile->PlayHash(qzHashString(name), -1, 1.0f);
}

void TiledSpriteBox::Build(uint32_t columns, uint32_t rows) {
    DeleteTiles();
    if (columns > kMaxSide || rows > kMaxSide) {
        qzLog("TiledSpriteBox: %u x %u tiles held at %u a side\n", columns, rows, kMaxSide);
        columns = std::min(columns, kMaxSide);
        rows = std::min(rows, kMaxSide);
    }
    m_columns = columns;
    m_rows = rows;
    const uint32_t count = columns * rows;
    if (count == 0) return;

    const char *centre = m_centre, *upperLeft = m_upperLeft, *upperRight = m_upperRight, *lowerRight = m_lowerRight,
               *lowerLeft = m_lowerLeft, *right = m_right, *left = m_left;
    // A single column has its own pieces. Where one is null, the corners below fall back to the
    // corner piece and the sides to the bar.
    if (columns == 1) {
        centre = right = left = m_singleMiddle;
        upperLeft = upperRight = m_singleTop;
        lowerLeft = lowerRight = m_singleBottom;
    }
    m_tiles.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        auto* tile = new qzAnimComponent(m_pass);
        tile->SetAnb(m_bankPath);
        m_tiles.push_back(tile);
        const uint32_t column = index % columns, row = index / columns;
        // In a 4 x 4 box only columns 1 and 2 of rows 1 and 2 are interior. Border tiles are just
        // placed here and get their picture below.
        const bool interior = column > 0 && column + 1 < columns && row > 0 && row + 1 < rows;
        SetPiece(index, interior ? centre : nullptr, 0.0f, 0.0f, 0.0f);
        tile->Update(0.0f);
    }

    // Corners: an override as it is, or the corner piece turned into place.
    const uint32_t last = count - 1, topRight = columns - 1, bottomLeft = (rows - 1) * columns;
    SetPiece(0, upperLeft ? upperLeft : m_corner, 0.0f, 0.0f, 0.0f);
    if (upperRight) SetPiece(topRight, upperRight, 0.0f, 0.0f, 0.0f);
    else SetPiece(topRight, m_corner, -kQuarterTurn, kTileSize, 0.0f);
    if (lowerRight) SetPiece(last, lowerRight, 0.0f, 0.0f, 0.0f);
    else SetPiece(last, m_corner, kHalfTurn, kTileSize, -kTileSize);
    if (lowerLeft) SetPiece(bottomLeft, lowerLeft, 0.0f, 0.0f, 0.0f);
    else SetPiece(bottomLeft, m_corner, kQuarterTurn, 0.0f, -kTileSize);

    // Edges: an override as it is, or the bar turned into place; no pass without either.
    if (m_top || m_bar) {
        // The loop bounds leave the corners alone: 5 columns give positions 1 to 3, and 2 columns
        // give none.
        for (uint32_t c = 1; c + 1 < columns; ++c) SetPiece(c, m_top ? m_top : m_bar, 0.0f, 0.0f, 0.0f);
    }
    if (m_bottom || m_bar) {
        for (uint32_t c = 1; c + 1 < columns; ++c) {
            if (m_bottom) SetPiece(bottomLeft + c, m_bottom, 0.0f, 0.0f, 0.0f);
            else SetPiece(bottomLeft + c, m_bar, kHalfTurn, kTileSize, -kTileSize);
        }
    }
    if (right || m_bar) {
        for (uint32_t r = 1; r + 1 < rows; ++r) {
            if (right) SetPiece(r * columns + topRight, right, 0.0f, 0.0f, 0.0f);
            else SetPiece(r * columns + topRight, m_bar, -kQuarterTurn, kTileSize, 0.0f);
        }
    }
    // After the single-column swap, left may hold the middle piece, so this tests the local name
    // and not the member.
    if (left || m_bar) {
        for (uint32_t r = 1; r + 1 < rows; ++r) {
            if (left) SetPiece(r * columns, left, 0.0f, 0.0f, 0.0f);
            else SetPiece(r * columns, m_bar, kQuarterTurn, 0.0f, -kTileSize);
        }
    }
    // The border tiles were placed and given sequences after their first update, so they need
    // another one to take up the change.
    for (qzAnimComponent* tile : m_tiles) tile->Update(0.0f);
}

// Tiles move by the difference from the old origin, which keeps their corner shifts: going from x
// = 2 to x = 5 adds 3 to each. A tile with a parent takes its place from the local offset, so that
// is what has to change.
void TiledSpriteBox::SetPosition(float x, float y, float z) {
    const qzVec3 origin(x, y, z);
    const qzVec3 change = origin - m_origin;
    m_origin = origin;
    for (qzAnimComponent* tile : m_tiles) {
        if (tile->m_parent) tile->m_localOffset += change;
        else tile->m_position += change;
        tile->Update(0.0f);
    }
}

void TiledSpriteBox::SetVisible(bool on) {
    for (qzAnimComponent* tile : m_tiles) tile->SetVisible(on);
}

void TiledSpriteBox::SetListener(const qzTransformComponent* parent) {
    m_parent = parent;
    for (qzAnimComponent* tile : m_tiles) {
        // The current position becomes the offset from the parent, so the box's origin now counts
        // from the parent and no longer from the world. Clearing the parent leaves the offsets
        // untouched.
        if (parent) tile->m_localOffset = tile->m_position;
        tile->SetParent(parent, kFollowPositionAndScale);
    }
}

void TiledSpriteBox::ResetRenderPass() {
    // Storing the pass as well as applying it makes tiles from a later Build use the world pass
    // too.
    m_pass = qzRenderPass::Get(qzRenderPass::kPass_World);
    for (qzAnimComponent* tile : m_tiles) tile->SetRenderPass(m_pass);
}
