/*
 * Keeps a grid of plague blocks in m_cells and moves them between two owners: small tiles belong
 * to the grid until they break, while big blocks are children of the environment's root and are
 * only pointed at from here. Setup fixes the grid's size, kind and origin, which CellCentre and
 * the later steps rely on, so it has to come first. Each Update hands breaking blocks to Release
 * and, in the large grid, may move the field down one row through ScrollOneRow. SpawnBlocks
 * measures free and occupied rows per column, lets DropRow pick a row, and ends in DropBigBlock,
 * which clears four cells and marks them covered. Callers of DropBigBlock keep m_bigBlockCount up
 * to date, and Release takes the count down again.
 */
#include "heroes/PlagueBlockManager.h"

#include <algorithm>
#include <cmath>

#include "objects/DirtBlock.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {

constexpr float kHalfCell = 0.8f;
constexpr int32_t kSmallCols = 23, kSmallRows = 9;
// Distances from the room's edges to the centre of cell (0, 0). In the large grid 0.8 is half a
// cell, so column 0 is flush with the room's left side; 2.4 leaves one whole cell of 1.6 free
// beside it. The top drop of 6.4 equals four cells.
constexpr float kSmallLeftInset = 2.4f, kLargeLeftInset = 0.8f, kTopDrop = 6.4f;

// A requested break counts as well as an entered one. Update steps a small tile only while it
// forms, so a finished tile would not get to act on its request by itself; Release puts it under
// the root for that.
bool IsBreaking(const DirtBlock* block) {
    const qzStateMachine& machine = block->m_stateMachine;
    return block->GetState() == DirtBlock::kStateBreak ||
           (machine.m_requestPending && machine.m_requestedState == DirtBlock::kStateBreak);
}

// Columns and rows an area covers, measured from a reference point of the grid; rows grow downwards.
struct Span {
    // Rows grow downwards, so rowBottom is the larger index of the two.
    int32_t colMin, colMax, rowBottom, rowTop;
};

// Dividing by a negative cell turns world height, which grows upwards, into a row index that grows
// downwards. Nothing is clamped, so an area outside the grid gives negative or too large indices.
Span SpanOf(const qzVec3& reference, const qzVec3& centre, const qzVec3& halfExtent) {
    const qzVec3 lower = centre - halfExtent, upper = centre + halfExtent;
    const float cell = PlagueBlockManager::kCellSize;
    return {int32_t(std::floor((lower.x - reference.x) / cell + 0.5f)),
            int32_t(std::floor((upper.x - reference.x) / cell + 0.5f)),
            int32_t(std::floor((lower.y - reference.y) / -cell + 0.5f)),
            int32_t(std::floor((upper.y - reference.y) / -cell + 0.5f))};
}

}  // namespace

PlagueBlockManager::~PlagueBlockManager() {
    if (!m_bSetUp) return;
    // Only the small tiles are ours; big blocks are the environment's and may already be gone.
    for (auto& row : m_cells) {
        for (Cell& cell : row) {
            if (cell.block && cell.covered == 0) delete cell.block;
            cell = Cell();
        }
    }
}

void PlagueBlockManager::Setup(tqEnv* env, uint8_t mode, int32_t param, const qzBox& room, bool noTiles, bool large) {
    Setup(env, mode, param, room.m_centre, room.m_halfExtents, noTiles, large);
}

// Kind, origin and environment must be stored before the tile loop at the end, because NewTile and
// CellCentre read them. Without an environment the sizes are still set but the field stays empty.
void PlagueBlockManager::Setup(tqEnv* env, uint8_t mode, int32_t param, const qzVec3& center,
                               const qzVec3& halfExtent, bool noTiles, bool large) {
    if (m_bSetUp) {
        // A second set-up lays the field anew: the tiles of the first one would otherwise be lost.
        for (auto& row : m_cells) {
            for (Cell& cell : row) {
                if (cell.block && cell.covered == 0) delete cell.block;
            }
        }
    }
    // The cells are wiped even on a first set-up, so big-block pointers and covered marks of an
    // earlier field can't survive into the new one.
    m_scrolledRows = 0;
    for (auto& row : m_cells) {
        for (Cell& cell : row) cell = Cell();
    }
    m_pEnv = env;
    m_mode = mode;
    m_param = param;
    m_center = center;
    m_anchor = center;
    m_halfExtent = halfExtent;
    m_bSetUp = true;
    m_bEvenDrop = false;
    m_bChanged = false;
    m_blocksAboveCamera = 0;
    m_bigBlockCount = 0;

    m_cols = large ? kTilesCol : kSmallCols;
    m_rows = large ? kTilesRow : kSmallRows;
    m_kind = large ? kLargeKind : kSmallKind;
    if (noTiles) --m_rows;
    // Worked example for the small grid: a room centred on x 0 with a half width of 20 puts column
    // 0 at x -17.6. Tiles start at row 4, so their first centres lie 6.4 + 4 * 1.6 = 12.8 below
    // the room's top.
    m_origin = qzVec3(m_anchor.x - m_halfExtent.x + (large ? kLargeLeftInset : kSmallLeftInset),
                      m_anchor.y + m_halfExtent.y - kTopDrop, 0.0f);
    if (noTiles || !env) return;
    for (int32_t row = kFirstTileRow; row < m_rows; ++row) {
        for (int32_t col = 0; col < m_cols; ++col) m_cells[row][col].block = NewTile(row, col, large);
    }
}

// The caller stores the tile in m_cells, which then owns it: the destructor or a new Setup deletes
// it unless Release has handed it to the root before.
DirtBlock* PlagueBlockManager::NewTile(int32_t row, int32_t col, bool hidden) {
    auto* tile = new DirtBlock(m_pEnv, nullptr, CellCentre(row, col), m_kind, 1, 0);
    tile->m_objectType = OBJECTTYPE_PLAGUE_BLOCK;
    if (IsLarge()) tile->m_cullMode = 0;
    if (hidden) tile->m_anim->SetVisible(false);
    // Kept by the manager, not under the root: it never updates on its own until it breaks.
    tile->Update(0.0f);
    return tile;
}

void PlagueBlockManager::Release(int32_t row, int32_t col) {
    Cell& cell = m_cells[row][col];
    DirtBlock* block = cell.block;
    // The cell is emptied before the loop below, so the block's own cell already reads as free
    // there.
    cell = Cell();
    if (!block) return;
    if (block->m_size == 0) {
        --m_bigBlockCount;
        // A big block's pointer sits in its lower-left cell, so its area is this row and the one
        // above. After scrolling the pointer can reach row 0, where the row above is -1, hence the
        // bounds check. A cell that holds a block of its own keeps its mark.
        for (int32_t r = row - 1; r <= row; ++r) {
            for (int32_t c = col; c <= col + 1; ++c) {
                if (r < 0 || r >= kTilesRow || c < 0 || c >= kTilesCol) continue;
                if (!m_cells[r][c].block) m_cells[r][c].covered = 0;
            }
        }
    } else if (m_pEnv) {
        qzEntity::AddChild(m_pEnv->GetRootEntity(), block);
    }
}

// The zero-length update lets the block take up the break before it leaves the grid. m_bChanged
// stays as it was, so blocks cleared by a drop or by BreakAllBlocks don't count as lost.
void PlagueBlockManager::BreakNow(int32_t row, int32_t col) {
    DirtBlock* block = m_cells[row][col].block;
    if (!block) return;
    if (block->GetState() != DirtBlock::kStateBreak) block->RequestState(DirtBlock::kStateBreak);
    block->Update(0.0f);
    Release(row, col);
}

void PlagueBlockManager::Update(float dt) {
    if (!m_bSetUp) return;
    m_blocksAboveCamera = 0;
    for (int32_t row = 0; row < m_rows; ++row) {
        for (int32_t col = 0; col < m_cols; ++col) {
            DirtBlock* block = m_cells[row][col].block;
            if (!block) continue;
            if (IsBreaking(block)) {
                Release(row, col);
                m_bChanged = true;
            } else if (block->m_size == 1 && block->GetState() == DirtBlock::kStateForm) {
                block->Update(dt);
            }
        }
    }
    if (!IsLarge() || !m_pEnv || !m_pEnv->m_camera) return;

    const qzGameCamera* camera = m_pEnv->m_camera;
    const float halfView = camera->GetViewHeight() * camera->GetZoom() * 0.5f;
    const float lower = camera->GetTarget().y - halfView, upper = camera->GetTarget().y + halfView;
    // Finds the first row whose centre is under the view's lower edge. The count below covers the
    // rows before it, those in view included; when no row is that low, the last row is left out.
    int32_t firstBelow = m_rows - 1;
    for (int32_t row = 0; row < m_rows; ++row) {
        if (m_origin.y - kCellSize * float(row) < lower) {
            firstBelow = row;
            break;
        }
    }
    for (int32_t row = 0; row < firstBelow; ++row) {
        for (int32_t col = 0; col < m_cols; ++col) m_blocksAboveCamera += m_cells[row][col].block ? 1 : 0;
    }
    // Moves at most one row per update. With the view's upper edge at 100 the limit is 98.4: a top
    // row at 99 scrolls to 97.4 and then rests.
    if (m_origin.y > upper - kCellSize) ScrollOneRow();
}

void PlagueBlockManager::ScrollOneRow() {
    // The origin drops by one cell while the contents move up one index, so each surviving block
    // keeps its world position. Both must happen together, and before NewTile, which places the
    // fresh row from the new origin.
    m_origin.y -= kCellSize;
    ++m_scrolledRows;
    for (int32_t col = 0; col < m_cols; ++col) {
        DirtBlock* block = m_cells[0][col].block;
        if (!block) continue;
        if (block->GetState() != DirtBlock::kStateBreak) block->RequestState(DirtBlock::kStateBreak);
        Release(0, col);
        m_bChanged = true;
    }
    for (int32_t row = 1; row < m_rows; ++row) {
        std::copy(std::begin(m_cells[row]), std::end(m_cells[row]), std::begin(m_cells[row - 1]));
    }
    const int32_t last = m_rows - 1;
    // After the copy the last row still duplicates the pointers and marks of the row above, so it
    // is cleared before new tiles go in.
    for (int32_t col = 0; col < kTilesCol; ++col) m_cells[last][col] = Cell();
    for (int32_t col = 0; col < m_cols; ++col) m_cells[last][col].block = NewTile(last, col, false);
}

bool PlagueBlockManager::DropBigBlock(int32_t row, int32_t col) {
    if (!m_pEnv || row < 1 || row >= kTilesRow || col < 0 || col >= kTilesCol - 1) {
        qzLog("PlagueBlockManager: no big block at row %d, column %d: outside the grid\n", int(row), int(col));
        return false;
    }
    auto* block = new DirtBlock(m_pEnv, nullptr, CellCentre(row, col), m_kind, 0, 0);
    block->m_cullMode = 0;
    block->m_objectType = OBJECTTYPE_PLAGUE_BLOCK;
    qzEntity::AddChild(m_pEnv->GetRootEntity(), block);
    // Old blocks go first, because Release resets cells and covered marks. Were the new pointer or
    // marks stored before this loop, they would be wiped or the new block broken.
    for (int32_t r = row - 1; r <= row; ++r) {
        for (int32_t c = col; c <= col + 1; ++c) {
            // The grid's blocks have no spawn node, so there is no linked object's value to clear.
            BreakNow(r, c);
        }
    }
    for (int32_t r = row - 1; r <= row; ++r) {
        for (int32_t c = col; c <= col + 1; ++c) m_cells[r][c].covered = 1;
    }
    m_cells[row][col].block = block;
    return true;
}

// A covered cell stops the count even though it holds no pointer. A fresh small field gives 4 for
// each column, as its tiles start at row 4.
int32_t PlagueBlockManager::CountFreeRows(int32_t* out) const {
    for (int32_t col = 0; col < m_cols; ++col) {
        int32_t row = 0;
        while (row < m_rows && !m_cells[row][col].block && m_cells[row][col].covered == 0) ++row;
        out[col] = row;
    }
    return m_cols;
}

void PlagueBlockManager::GetColumnRange(const qzVec3& center, const qzVec3& halfExtent, int32_t& first,
                                        int32_t& last) const {
    const float x0 = m_origin.x + kHalfCell;
    first = int32_t(std::floor((center.x - halfExtent.x - x0) / kCellSize + 0.5f));
    last = int32_t(std::floor((center.x + halfExtent.x - x0) / kCellSize + 0.5f));
}

int32_t PlagueBlockManager::GetOccupiedRows(int32_t* rowsA, int32_t* rowsB, const qzVec3& boxCenter,
                                            const qzVec3& boxHalfExtent) const {
    const qzVec3 reference(m_origin.x + kHalfCell, m_origin.y - kCellSize, m_origin.z);
    Span players[8];
    int32_t playerCount = 0;
    const int32_t active = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < active && playerCount < 8; ++i) {
        const Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        const qzPhysicsCharacter* body = player->GetBody();
        // Without a body the player counts as a single point at its position.
        const qzVec3 centre = body ? body->GetPosition() : player->GetPosition();
        const qzVec3 half = body ? body->GetHalfExtents() : qzVec3();
        players[playerCount++] = SpanOf(reference, centre, half);
    }
    const Span box = SpanOf(reference, boxCenter, boxHalfExtent);

    for (int32_t col = 0; col < m_cols; ++col) {
        const Span* player = nullptr;
        // The first listed player over a column decides its rows; others in the same column are
        // ignored.
        for (int32_t i = 0; i < playerCount && !player; ++i) {
            if (players[i].colMin <= col && col <= players[i].colMax) player = &players[i];
        }
        const bool inBox = box.colMin <= col && col <= box.colMax;
        if (!player && !inBox) {
            rowsA[col] = -1;
            continue;
        }
        // Where a player and the box share a column, the higher of the two bottoms and the lower
        // of the two tops win. Player rows 4 to 6 and box rows 1 to 3 give rowsA 3 and rowsB 4.
        int32_t bottom = m_rows, top = 0;
        if (player) {
            bottom = std::min(bottom, player->rowBottom);
            top = std::max(top, player->rowTop);
        }
        if (inBox) {
            bottom = std::min(bottom, box.rowBottom);
            top = std::max(top, box.rowTop);
        }
        rowsA[col] = bottom;
        rowsB[col] = top;
    }
    return m_cols;
}

// Starts from the lowest free cell and needs two free rows, the block being two high. Over an
// occupied column the row is at least rowsA + 2: with 4 free rows and rowsA 3 it is max(3, 5) = 5,
// so the block takes rows 4 and 5. Just the left column is measured; DropBigBlock clears what it
// meets in the right one.
int32_t PlagueBlockManager::DropRow(int32_t col, const int32_t* freeRows, const int32_t* rowsA) const {
    int32_t row = freeRows[col] - 1;
    if (row <= 0) return -1;
    if (rowsA[col] >= 0) {
        if (rowsA[col] >= m_rows - 2) return -1;
        row = std::max(row, rowsA[col] + 2);
    }
    return row;
}

// DropBigBlock checks against the 17 rows of the array, so the tighter limit of the 9-row grid has
// to be applied here.
bool PlagueBlockManager::TryDrop(int32_t row, int32_t col) {
    // Every drop row stays inside the rows in use, whatever the owner's box and the players cover.
    if (row < 1 || row > m_rows - 1) return false;
    return DropBigBlock(row, col);
}

int32_t PlagueBlockManager::SpreadDrops(int32_t parts, const int32_t* freeRows, const int32_t* rowsA) {
    // One column is held back because a block is two wide. With 23 columns, three parts are 7 wide
    // (0-6, 7-13, 14-20) and two parts are 11 wide (0-10, 11-21), so col + 1 stays at 22 or less.
    const int32_t n = (m_cols - 1) / parts;
    int32_t dropped = 0;
    for (int32_t k = 0; k < parts; ++k) {
        int32_t col = 0, row = -1;
        for (int32_t draw = 1; draw <= kMaxDraws + 1; ++draw) {
            col = k * n + int32_t(qzRandomInt() % uint32_t(n));
            row = DropRow(col, freeRows, rowsA);
            if (row >= 0) {
                if (k > 0 && rowsA[col] >= 0) row = rowsA[col] + 2;
                break;
            }
            // Out of draws: the last column drawn takes a block high up, whatever stands there.
            if (draw > kMaxDraws) row = kForcedDropRow;
        }
        dropped += TryDrop(row, col) ? 1 : 0;
    }
    return dropped;
}

void PlagueBlockManager::SpawnBlocks(bool flag, const qzVec3& boxCenter, const qzVec3& boxHalfExtent) {
    if (!m_bSetUp || !m_pEnv) return;
    // Both measurements are taken once, before the first drop, and aren't refreshed as blocks
    // land.
    int32_t freeRows[kTilesCol] = {}, rowsA[kTilesCol] = {}, rowsB[kTilesCol] = {};
    CountFreeRows(freeRows);
    GetOccupiedRows(rowsA, rowsB, boxCenter, boxHalfExtent);

    if (m_bEvenDrop) {
        // Steps of three leave a one-column gap between two-wide blocks: 0, 3, 6 and so on up to
        // 21. The pattern is used once, then the flag clears itself.
        for (int32_t col = 0; col < m_cols - 1; col += 3) {
            const int32_t row = DropRow(col, freeRows, rowsA);
            if (row >= 0 && TryDrop(row, col)) ++m_bigBlockCount;
        }
        m_bEvenDrop = false;
        return;
    }
    if (IsLarge()) {
        int32_t col = int32_t(qzRandomInt() % 3u);
        while (col < m_cols - 1) {
            const int32_t row = DropRow(col, freeRows, rowsA);
            if (row >= 0 && TryDrop(row, col)) ++m_bigBlockCount;
            // The next block starts 3 to 9 columns on, so two blocks of one call can't overlap.
            col += 3 + int32_t(qzRandomInt() % 7u);
        }
        return;
    }
    m_bigBlockCount += SpreadDrops(flag ? 3 : 2, freeRows, rowsA);
}

// Walks the whole array instead of the rows and columns in use; unused cells hold null and are
// skipped.
void PlagueBlockManager::BreakAllBlocks() {
    for (int32_t row = 0; row < kTilesRow; ++row) {
        for (int32_t col = 0; col < kTilesCol; ++col) {
            if (m_cells[row][col].block) BreakNow(row, col);
        }
    }
}

void PlagueBlockManager::ShowAllBlocks() {
    for (int32_t col = 0; col < kTilesCol; ++col) {
        for (int32_t row = 0; row < kTilesRow; ++row) {
            DirtBlock* block = m_cells[row][col].block;
            if (!block || !block->m_anim || block->m_anim->m_visible) continue;
            block->m_anim->SetVisible(true);
            block->Update(0.0f);
        }
    }
}
