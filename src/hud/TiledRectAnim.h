#pragma once
// A box of the interface: a grid of 1.6-unit tiles cut from one bank, its corners and edges made from the
// corner and bar tiles by quarter turns unless the style names tiles of their own. The whole grid is one
// vertex buffer drawn by one render object. It can open (rows from the middle outwards), close (the reverse)
// and widen (columns from the middle), one step per step time.
#include <cstdint>
#include <vector>

#include "qzAnbBank.h"
#include "qzAnbSpriteSet.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzRenderComponent.h"

class qzRenderPass;
class qzTexture;
class qzVertexBuffer;

class TiledRectAnim : public qzRenderComponent {
public:
    static constexpr float kTileSize = 1.6f;  // world units
    static constexpr float kHiddenZ = -10000.0f;
    static constexpr float kDefaultStepTime = 0.033333335f;
    // Sizes come from menu layouts: a side past this many tiles (about three screens) is held at it.
    static constexpr uint32_t kMaxSide = 64;
    static constexpr uint32_t kVertexFloats = 5;  // x, y, z, u, v
    enum Mode : int32_t { kMode_Built = 0, kMode_OpenRows = 1, kMode_CloseRows = 2, kMode_Opening = 3 };
    enum FollowFlags : uint32_t { kFollow_Position = 1 };

    // One tile's template: the first frame's quad of a named sequence.
    struct TileFrame {
        const float* quad = nullptr;  // four (x, y, z, u, v) vertices, or null when the name is null
    };

    // halfRows: rows 0.8 units apart instead of 1.6.
    TiledRectAnim(int32_t style, bool halfRows);
    ~TiledRectAnim() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // (Re)creates the grid from the tile names; counts and mode start again. Sides are held at kMaxSide.
    void Build(uint32_t columns, uint32_t rows);
    // Position = (x, y, z) + GetCenterOffset(): (x, y) becomes the centre of the box.
    void SetPosition(float x, float y, float z);
    qzVec3 GetCenterOffset() const;
    void SetVisible(bool visible);
    void SetRenderPass(qzRenderPass* pass);
    void Open();
    void Close();
    bool IsAnimating() const;
    // Rewrites every tile for the mode and counts, then uploads.
    void StepAnimation();
    // Parks the second row's tiles out of sight.
    void HideRows();
    // The template's quad rotated by rotation + the base rotation (modulo 4) about the tile's upper-left corner,
    // shifted back into the cell and moved to (x, y); z 0, the template's texture coordinates.
    void WriteTileQuad(const TileFrame& frame, int32_t rotation, float* vertices, uint32_t tile, float x, float y) const;
    // Frame frameIndex (modulo the sequence's frame count) of the named sequence of the tile bank. Null name:
    // an empty frame.
    TileFrame FindTileFrame(const char* name, uint32_t frameIndex = 0) const;
    // Rewrites one tile of the built grid with a frame, then uploads the vertices again.
    void RewriteTile(const TileFrame& frame, uint32_t tile);
    // The numbered slots: 0 the bank, then the tile names in the order of the members below (1 centre, 2 corner,
    // 3 to 6 the upper-left, upper-right, lower-left and lower-right corners, 7 bar, 8 to 11 the left, right, top
    // and bottom edges, 12 to 14 the single-column top, middle and bottom). A slot past 14 is ignored.
    static constexpr uint32_t kSlotCount = 15;
    void SetSlot(uint32_t slot, const char* name);

    bool IsVisible() const { return m_visible != 0; }
    bool IsOpening() const { return IsAnimating(); }
    uint32_t GetColumns() const { return m_columns; }
    uint32_t GetRows() const { return m_rows; }
    int32_t GetStyle() const { return m_style; }
    float GetWidth() const { return float(m_columns) * kTileSize * m_tileScale; }
    float GetHeight() const { return float(m_rows) * kTileSize * m_tileScale; }
    // The CPU copy of the vertex buffer (four vertices per tile), or null before a Build with a bank.
    const float* GetVertices() const;
    qzParticleEffectAnimRenderer& GetRenderObject() { return m_render; }

    // Tile names (sequence names of the bank) and the bank, from the style; callers may replace any before Build.
    const char* m_bankPath;
    const char* m_centre;
    const char* m_corner;
    const char* m_bar;
    const char* m_cornerUpperLeft;
    const char* m_cornerUpperRight;
    const char* m_cornerLowerLeft;
    const char* m_cornerLowerRight;
    const char* m_edgeLeft;
    const char* m_edgeRight;
    const char* m_edgeTop;
    const char* m_edgeBottom;
    const char* m_singleTop = nullptr;
    const char* m_singleMiddle = nullptr;
    const char* m_singleBottom = nullptr;

    float m_tileScale = 1.0f;      // spacing of the tile origins; tiles keep their size
    float m_verticalScale = 1.0f;  // the vertical spacing only
    uint8_t m_option = 0;          // half rows
    int32_t m_baseRotation = 0;    // quarter turns added to every tile's
    uint8_t m_animatable = 0;      // Build keeps the offsets that opening, closing and widening need
    // Ask the palette hook for the set's palette (the dialogue's frames set it).
    uint8_t m_paletteHookOption = 0;
    float m_depth = 0.0f;  // added to the position's z
    int32_t m_mode = kMode_Built;
    uint32_t m_shownRows = 0;
    uint32_t m_shownColumns = 0;
    uint32_t m_stepAmount = 1;
    float m_stepTime = kDefaultStepTime;
    float m_stepTimer = 0.0f;
    uint8_t m_centreBothEnds = 0;
    const qzTransformComponent* m_follow = nullptr;
    uint32_t m_followFlags = 0;
    qzRenderPass* m_pass = nullptr;
    uint8_t m_visible = 1;
    uint8_t m_inPass = 0;
    // The palette the tiles draw through (the dialogue's override sets it); null: the frame's own.
    qzTexture* m_paletteTexture = nullptr;
    int32_t m_paletteIndex = -1;

private:
    void Release();
    void WriteTile(const TileFrame& frame, int32_t rotation, uint32_t tile);
    void SetTileShown(float* vertices, uint32_t tile, bool shown) const;
    void MoveTile(float* vertices, uint32_t tile, float x, float y, float z);
    void Upload();
    qzVec3 TileOrigin(uint32_t column, uint32_t row) const;

    int32_t m_style;
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_tileCount = 0;
    std::vector<qzVec3> m_offsets;
    qzAnbBankRef m_bank;
    qzAnbSpriteSetRef m_set;
    qzVertexBuffer* m_vertexBuffer = nullptr;
    qzTexture* m_ownPalette = nullptr;
    qzParticleEffectAnimRenderer m_render;
};
