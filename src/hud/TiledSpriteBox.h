#pragma once
// A box of 1.6-unit tiles laid out like a window frame (centre, corners and edges made by quarter turns of one
// corner and one bar piece), each tile its own animation sprite, so tiles animate and can follow a moving owner.
// Level objects whose size comes from the level draw themselves with it.
#include <cstdint>
#include <vector>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;

class TiledSpriteBox : public qzComponent {
public:
    static constexpr float kTileSize = 1.6f;  // world units
    // Sizes come from level data: a side past this many tiles is held at it (logged).
    static constexpr uint32_t kMaxSide = 256;

    TiledSpriteBox();
    ~TiledSpriteBox() override;

    // Updates every tile sprite.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Destroys the previous sprites and makes columns x rows new ones at the origin.
    void Build(uint32_t columns, uint32_t rows);
    // Moves every sprite by the change of origin (its offset from the parent when it follows one).
    void SetPosition(float x, float y, float z);
    // Links every sprite into its render pass, or unlinks it.
    void SetVisible(bool on);
    // The sprites follow the parent's position and scale from where they stand now, as offsets from it.
    void SetListener(const qzTransformComponent* parent);
    // Every sprite goes to the object pass, where stage objects draw.
    void ResetRenderPass();

    uint32_t GetColumns() const { return m_columns; }
    uint32_t GetRows() const { return m_rows; }
    uint32_t GetTileCount() const { return static_cast<uint32_t>(m_tiles.size()); }
    qzAnimComponent* GetTile(uint32_t index) const { return m_tiles[index]; }
    // Valid until the next Build.
    qzAnimComponent* const* GetTiles() const { return m_tiles.data(); }
    const qzVec3& GetOrigin() const { return m_origin; }

    // Piece names: sequences of the bank, looked up when the box is built. Overrides are null unless set.
    const char* m_bankPath = "dialogue/textBG.anb";
    const char* m_centre = "center";
    const char* m_corner = "corner";
    const char* m_bar = "bar";
    const char* m_upperLeft = nullptr;
    const char* m_upperRight = nullptr;
    const char* m_lowerRight = nullptr;
    const char* m_lowerLeft = nullptr;
    const char* m_top = nullptr;
    const char* m_bottom = nullptr;
    const char* m_right = nullptr;
    const char* m_left = nullptr;
    const char* m_singleMiddle = nullptr;  // one column: its middle tiles
    const char* m_singleTop = nullptr;     // one column: its top tile
    const char* m_singleBottom = nullptr;  // one column: its bottom tile
    float m_turn = 0.0f;  // radians added to every tile's own angle when the box is built
    qzRenderPass* m_pass;
    const qzTransformComponent* m_parent = nullptr;

private:
    void DeleteTiles();
    // Shows the named piece on the tile (a name the bank lacks shows nothing), turned by angle about the
    // tile's origin and shifted back into its cell.
    void SetPiece(uint32_t index, const char* name, float angle, float shiftX, float shiftY);

    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    std::vector<qzAnimComponent*> m_tiles;  // owned
    qzVec3 m_origin;
};
