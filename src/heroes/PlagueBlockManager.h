#pragma once
// The breakable block field of the alchemist's arenas: one-cell plague tiles laid out at set-up, two-by-two big
// blocks its owner drops into chosen columns, blocks leaving the grid as they break, and (large form) a field that
// scrolls one row at a time as the camera follows the fight down the pit. Cells are 1.6 square; row 0 is the top.
// The owner calls Setup once and adds the manager to its entity so that Update runs every frame.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class DirtBlock;
class tqEnv;
struct qzBox;

class PlagueBlockManager : public qzComponent {
public:
    static constexpr int32_t kTilesRow = 17;
    static constexpr int32_t kTilesCol = 25;
    static constexpr float kCellSize = 1.6f;
    static constexpr int32_t kLargeKind = 9, kSmallKind = 8;  // DirtBlock kinds of the two grids
    static constexpr int32_t kFirstTileRow = 4;
    static constexpr int32_t kForcedDropRow = 2;   // a drop that found no usable column in its draws
    static constexpr int32_t kMaxDraws = 20;

    struct Cell {
        DirtBlock* block = nullptr;
        // 1 in the four cells of a big block (the pointer sits in its lower-left one); small tiles keep 0, which
        // tells the manager's own tiles from the environment's big blocks without touching either.
        int32_t covered = 0;
    };

    PlagueBlockManager() = default;
    ~PlagueBlockManager() override;

    void Update(float dt) override;

    // Lays out the grid: small (23 x 9, kind 8) or large (25 x 17, kind 9); noTiles takes the last row off and
    // leaves the field empty, otherwise rows 4 down are filled with small tiles (hidden in the large grid).
    void Setup(tqEnv* env, uint8_t mode, int32_t param, const qzVec3& center, const qzVec3& halfExtent, bool noTiles,
               bool large);
    void Setup(tqEnv* env, uint8_t mode, int32_t param, const qzBox& room, bool noTiles, bool large);

    // Drops new big blocks: the regular pattern when m_bEvenDrop is set, scattered in the large grid, else three
    // (flag) or two drops spread over the columns. The box counts like a player: blocks land above it.
    void SpawnBlocks(bool flag, const qzVec3& boxCenter, const qzVec3& boxHalfExtent);
    // One big block with its lower-left quarter at (row, col): 1 <= row < rows, 0 <= col < kTilesCol - 1. Blocks
    // already in its four cells break at once. The caller counts it in m_bigBlockCount. A cell outside that
    // range is logged and nothing drops (false).
    bool DropBigBlock(int32_t row, int32_t col);
    // Per column: rowsA the lowest row and rowsB the highest row a player or the box stands over (rowsA -1 and
    // rowsB untouched for a free column). Answers the column count.
    int32_t GetOccupiedRows(int32_t* rowsA, int32_t* rowsB, const qzVec3& boxCenter, const qzVec3& boxHalfExtent) const;
    // The columns an area spans (not clamped to the grid).
    void GetColumnRange(const qzVec3& center, const qzVec3& halfExtent, int32_t& first, int32_t& last) const;
    // Per column, the free cells from the top (out holds kTilesCol). Answers the column count.
    int32_t CountFreeRows(int32_t* out) const;
    // Breaks every block in the grid and empties it; small tiles go to the environment to finish breaking.
    void BreakAllBlocks();
    // Makes every hidden block visible.
    void ShowAllBlocks();

    // The names the bosses' own code calls these by.
    void Summon(bool lowHealthPattern, const qzVec3& position, const qzVec3& halfExtent) {
        SpawnBlocks(lowHealthPattern, position, halfExtent);
    }
    int32_t FindOccupiedColumns(int32_t* firstRows, int32_t* lastRows, const qzVec3& boxPosition,
                                const qzVec3& boxHalfExtent) const {
        return GetOccupiedRows(firstRows, lastRows, boxPosition, boxHalfExtent);
    }
    void GetColumnSpan(float x, float halfWidth, int32_t& first, int32_t& last) const {
        GetColumnRange(qzVec3(x, 0.0f, 0.0f), qzVec3(halfWidth, 0.0f, 0.0f), first, last);
    }
    void RefreshBlocks() { BreakAllBlocks(); }
    // How far the field has scrolled down since set-up, in world units (the small field never scrolls).
    float GetDepth() const { return kCellSize * float(m_scrolledRows); }
    // A block left the grid since set-up (the owner's "arena kept whole" check).
    bool HasLostBlock() const { return m_bChanged; }

    const Cell& GetCell(int32_t row, int32_t col) const { return m_cells[row][col]; }
    qzVec3 CellCentre(int32_t row, int32_t col) const {
        return m_origin + qzVec3(kCellSize * float(col), -kCellSize * float(row), 0.0f);
    }

    int32_t m_kind = 0;
    qzVec3 m_origin;
    bool m_bSetUp = false;
    bool m_bEvenDrop = false;
    bool m_bChanged = false;
    tqEnv* m_pEnv = nullptr;
    Cell m_cells[kTilesRow][kTilesCol];
    int32_t m_bigBlockCount = 0;
    qzVec3 m_center;
    qzVec3 m_anchor;
    int32_t m_param = 0;
    qzVec3 m_halfExtent;
    int32_t m_cols = 0;
    int32_t m_rows = 0;
    int32_t m_blocksAboveCamera = 0;
    int32_t m_scrolledRows = 0;
    uint8_t m_mode = 0;

private:
    bool IsLarge() const { return m_kind == kLargeKind; }
    DirtBlock* NewTile(int32_t row, int32_t col, bool hidden);
    // Takes the block of the cell out of the grid: a big block frees the covered cells of its area that lie in
    // the array, a small tile joins the environment's root to finish breaking. The cell becomes empty.
    void Release(int32_t row, int32_t col);
    // Breaks the cell's block at once, then releases it.
    void BreakNow(int32_t row, int32_t col);
    void ScrollOneRow();
    // The drop row of a column, or -1 when the column cannot take a block.
    int32_t DropRow(int32_t col, const int32_t* freeRows, const int32_t* rowsA) const;
    // Drops in the column when the row is inside 1 .. rows - 1; answers whether it dropped.
    bool TryDrop(int32_t row, int32_t col);
    // The spread drops of the small grid: one per part of the columns.
    int32_t SpreadDrops(int32_t parts, const int32_t* freeRows, const int32_t* rowsA);
};
