#pragma once
// A window frame drawn as a grid of 16-pixel tiles (1.6 world units each). It can open tile by tile.
// The frame draws its tiles as flat shapes in its style's colours: a border ring and a filled inside.
#include <cstdint>

#include "qzRenderComponent.h"
#include "qzShapeDraw.h"

class qzRenderPass;
class qzTexture;

class TiledRectAnim : public qzRenderComponent {
public:
    static constexpr float kTileSize = 1.6f;  // world units
    static constexpr float kBorder = 0.3f;    // the ring's width inside the outer edge
    static constexpr float kDepthBehind = 0.01f;  // drawn just behind what sits at the frame's depth
    // Sizes come from menu layouts: a side past this many tiles (about three screens) is held at it.
    static constexpr uint32_t kMaxSide = 64;
    enum Mode : int32_t { kMode_Built = 0, kMode_Opening = 3 };

    TiledRectAnim(int32_t style, bool option);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // (Re)creates the grid; an opening frame starts again from no tiles. Sides are held at kMaxSide (logged).
    void Build(uint32_t columns, uint32_t rows);
    // Jumps the opening to its end.
    void StepAnimation();
    // Shows or hides the frame in its pass; hidden, nothing of it is drawn.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible != 0; }
    bool IsOpening() const { return m_mode == kMode_Opening && m_openTiles < m_columns * m_rows; }
    uint32_t GetOpenTiles() const { return m_openTiles; }
    uint32_t GetColumns() const { return m_columns; }
    uint32_t GetRows() const { return m_rows; }
    int32_t GetStyle() const { return m_style; }
    float GetWidth() const { return float(m_columns) * kTileSize * m_tileScale; }
    float GetHeight() const { return float(m_rows) * kTileSize * m_tileScale; }
    // The border and inside colours of the style (0xAABBGGRR).
    static uint32_t BorderColour(int32_t style);
    static uint32_t FillColour(int32_t style);
    const qzShapeDraw& GetShape() const { return m_shape; }

    float m_tileScale = 1.0f;  // spacing of the tiles (a small icon's frame draws at 0.6)
    uint8_t m_option = 0;
    // Kept for tiles drawn from a sprite set, whose palette the engine's anim palette hook answers; the flat
    // tiles have no sprite set to ask for.
    uint8_t m_paletteHookOption = 0;
    float m_depth = 0.0f;
    float m_stepTime = 0.0f;  // seconds per tile while opening
    int32_t m_mode = kMode_Built;
    qzRenderPass* m_pass = nullptr;
    uint8_t m_visible = 1;
    uint8_t m_inPass = 0;
    // The palette the tiles draw through (the dialogue's override sets it); null: the frame's own.
    qzTexture* m_paletteTexture = nullptr;
    int32_t m_paletteIndex = -1;

private:
    void Draw();

    int32_t m_style;
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_openTiles = 0;
    float m_stepTimer = 0.0f;
    qzShapeDraw m_shape;
};
