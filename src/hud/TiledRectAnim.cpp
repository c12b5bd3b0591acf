#include "hud/TiledRectAnim.h"

#include <algorithm>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzObject.h"

namespace {
constexpr uint32_t kTrianglesPerBox = 2;
}

TiledRectAnim::TiledRectAnim(int32_t style, bool option) : m_option(option ? 1 : 0), m_style(style) {}

uint32_t TiledRectAnim::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

uint32_t TiledRectAnim::BorderColour(int32_t style) { return style == 2 ? 0xFFF8F0E8u : 0xFFC0C0C0u; }

uint32_t TiledRectAnim::FillColour(int32_t style) { return style == 2 ? 0xFF60200Cu : 0xFF302820u; }

void TiledRectAnim::Build(uint32_t columns, uint32_t rows) {
    if (columns > kMaxSide || rows > kMaxSide) {
        qzLog("Frame of %u x %u tiles held at %u a side\n", columns, rows, kMaxSide);
        columns = std::min(columns, kMaxSide);
        rows = std::min(rows, kMaxSide);
    }
    m_columns = columns;
    m_rows = rows;
    m_openTiles = m_mode == kMode_Opening ? 0 : columns * rows;
    m_stepTimer = 0.0f;
    // Room for every open tile while opening, or the ring and the inside once open.
    m_shape.Release();
    const uint32_t boxes = columns * rows > 2 ? columns * rows : 2;
    m_shape.Init(nullptr, boxes * kTrianglesPerBox, 0);
    m_inPass = 0;
}

void TiledRectAnim::StepAnimation() {
    m_openTiles = m_columns * m_rows;
    m_mode = kMode_Built;
}

void TiledRectAnim::SetVisible(bool visible) {
    m_visible = visible ? 1 : 0;
    if (!visible) {
        m_shape.SetRenderPass(nullptr);
        m_inPass = 0;
    }
}

void TiledRectAnim::Draw() {
    const uint32_t tiles = m_columns * m_rows;
    if (!m_visible || !m_pass || tiles == 0) {
        m_shape.SetRenderPass(nullptr);
        m_inPass = 0;
        return;
    }
    m_shape.SetRenderPass(m_pass);
    m_inPass = 1;
    m_shape.SetPosition(qzVec3(m_position.x, m_position.y, m_position.z + m_depth + kDepthBehind));
    qzBox box;
    if (m_openTiles >= tiles) {
        const float w = GetWidth(), h = GetHeight();
        box.Set(qzVec3(w * 0.5f, -h * 0.5f, 0.0f), w * 0.5f, h * 0.5f, 0.0f);
        m_shape.DrawBox(box, BorderColour(m_style), true);
        box.Set(qzVec3(w * 0.5f, -h * 0.5f, 0.0f), w * 0.5f - kBorder, h * 0.5f - kBorder, 0.0f);
        m_shape.DrawBox(box, FillColour(m_style), true);
    } else {
        // Opening: the tiles open row by row, left to right.
        const float tile = kTileSize * m_tileScale, half = tile * 0.5f;
        for (uint32_t t = 0; t < m_openTiles; ++t) {
            const float x = float(t % m_columns) * tile + half, y = -(float(t / m_columns) * tile + half);
            box.Set(qzVec3(x, y, 0.0f), half, half, 0.0f);
            m_shape.DrawBox(box, FillColour(m_style), true);
        }
    }
    m_shape.Update(0.0f);
}

void TiledRectAnim::Update(float dt) {
    qzRenderComponent::Update(dt);
    if (m_mode == kMode_Opening) {
        const uint32_t tiles = m_columns * m_rows;
        // A step time of 0 opens everything at once rather than spinning forever.
        if (m_stepTime <= 0.0f) {
            StepAnimation();
        } else {
            m_stepTimer += dt;
            while (m_openTiles < tiles && m_stepTimer >= m_stepTime) {
                m_stepTimer -= m_stepTime;
                ++m_openTiles;
            }
            if (m_openTiles >= tiles) m_mode = kMode_Built;
        }
    }
    Draw();
}
