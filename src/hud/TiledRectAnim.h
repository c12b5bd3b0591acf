#pragma once
// A window frame drawn as a grid of 16-pixel tiles (1.6 world units each). It can open tile by tile.
// (The tiles' images come with the menu work; until then the frame keeps its grid, place and opening.)
#include <cstdint>

#include "qzRenderComponent.h"

class qzRenderPass;

class TiledRectAnim : public qzRenderComponent {
public:
    static constexpr float kTileSize = 1.6f;  // world units
    enum Mode : int32_t { kMode_Built = 0, kMode_Opening = 3 };

    TiledRectAnim(int32_t style, bool option);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // (Re)creates the grid; an opening frame starts again from no tiles.
    void Build(uint32_t columns, uint32_t rows);
    // Jumps the opening to its end.
    void StepAnimation();
    bool IsOpening() const { return m_mode == kMode_Opening && m_openTiles < m_columns * m_rows; }
    uint32_t GetOpenTiles() const { return m_openTiles; }
    uint32_t GetColumns() const { return m_columns; }
    uint32_t GetRows() const { return m_rows; }
    int32_t GetStyle() const { return m_style; }

    uint8_t m_option = 0;
    uint8_t m_paletteHookOption = 0;
    float m_depth = 0.0f;
    float m_stepTime = 0.0f;  // seconds per tile while opening
    int32_t m_mode = kMode_Built;
    qzRenderPass* m_pass = nullptr;
    uint8_t m_visible = 1;
    uint8_t m_inPass = 0;

private:
    int32_t m_style;
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_openTiles = 0;
    float m_stepTimer = 0.0f;
};
