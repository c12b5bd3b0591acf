#include "hud/TiledRectAnim.h"

#include "qzObject.h"

TiledRectAnim::TiledRectAnim(int32_t style, bool option) : m_option(option ? 1 : 0), m_style(style) {}

uint32_t TiledRectAnim::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void TiledRectAnim::Build(uint32_t columns, uint32_t rows) {
    m_columns = columns;
    m_rows = rows;
    m_openTiles = m_mode == kMode_Opening ? 0 : columns * rows;
    m_stepTimer = 0.0f;
}

void TiledRectAnim::StepAnimation() {
    m_openTiles = m_columns * m_rows;
    m_mode = kMode_Built;
}

void TiledRectAnim::Update(float dt) {
    qzRenderComponent::Update(dt);
    if (m_mode != kMode_Opening) return;
    const uint32_t tiles = m_columns * m_rows;
    // A step time of 0 opens everything at once rather than spinning forever.
    if (m_stepTime <= 0.0f) {
        StepAnimation();
        return;
    }
    m_stepTimer += dt;
    while (m_openTiles < tiles && m_stepTimer >= m_stepTime) {
        m_stepTimer -= m_stepTime;
        ++m_openTiles;
    }
    if (m_openTiles >= tiles) m_mode = kMode_Built;
}
