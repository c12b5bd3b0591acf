// The block field of the alchemist's arenas: its layout, big-block drops, blocks leaving as they break, and the
// large field scrolling down with the camera.
#include "heroes/PlagueBlockManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "objects/DirtBlock.h"
#include "objects/HeroStageFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace plague_block_manager_test {

using Manager = PlagueBlockManager;

// Anchor and extent of the arena: the small grid's origin is (2.4, 13.6), the large one's (0.8, 13.6).
const qzVec3 kAnchor(20.0f, 10.0f, 0.0f);
const qzVec3 kHalf(20.0f, 10.0f, 1.0f);

// The plague banks: a defence box of the block's square and no burst, so a breaking block breaks no neighbour.
fixture::AnbRecipe BlockBank(float half) {
    const float px = half * 10.0f;
    const fixture::AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, -px, px - 1, px - 1, 0}};
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(1, 1, 0xff8040c0u)};
    for (const char* name : {"idle", "cracked"}) bank.sequences.push_back({name, {{0, 0.1f, {defense}}}, {}});
    for (const char* name : {"form", "break"}) {
        bank.sequences.push_back({name, {{0, 0.05f, {defense}}, {0, 0.05f, {}}}, {}});
    }
    return bank;
}

class PlagueBlockManagerTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        for (int32_t kind : {Manager::kSmallKind, Manager::kLargeKind}) {
            WriteBank(DirtBlock::BankOf(kind, 0), BlockBank(1.6f));
            WriteBank(DirtBlock::BankOf(kind, 1), BlockBank(0.8f));
        }
        WriteBank("effects/explosionPurple.anb", BlockBank(1.6f));  // a big plague block's burst
        BuildStage(fixture::LevelDesc{});
        Step();
    }
    void TearDown() override {
        // The tiles it keeps leave the physics world before the stage does.
        m_grid.reset();
        HeroStageFixture::TearDown();
    }
    Manager& Grid(bool noTiles, bool large) {
        m_grid = std::make_unique<Manager>();
        m_grid->Setup(m_env.get(), 0, 0, kAnchor, kHalf, noTiles, large);
        return *m_grid;
    }
    std::vector<int32_t> FreeRows() const {
        std::vector<int32_t> free(Manager::kTilesCol, -7);
        free.resize(size_t(m_grid->CountFreeRows(free.data())));
        return free;
    }
    // The columns whose cell of the row holds a big block.
    std::vector<int32_t> BigBlockColumns(int32_t row) const {
        std::vector<int32_t> cols;
        for (int32_t col = 0; col < Manager::kTilesCol; ++col) {
            const DirtBlock* block = m_grid->GetCell(row, col).block;
            if (block && block->m_size == 0) cols.push_back(col);
        }
        return cols;
    }
    bool UnderRoot(const qzEntity* entity) const { return entity->GetParent() == m_env->GetRootEntity(); }
    // Puts the camera so that the top of its view lies at y.
    void ViewTopAt(float y) {
        const float halfView = m_camera->GetViewHeight() * m_camera->GetZoom() * 0.5f;
        PlaceCamera(qzVec3(20.0f, y - halfView, 0.0f));
    }

    std::unique_ptr<Manager> m_grid;
};

TEST_F(PlagueBlockManagerTest, SetupLaysOutTheField) {
    const struct {
        bool noTiles, large;
        int32_t cols, rows, kind, free;
        float originX;
        bool tiles, visible;
    } cases[] = {
        {false, false, 23, 9, DirtBlock::kPlague, 4, 2.4f, true, true},
        {true, false, 23, 8, DirtBlock::kPlague, 8, 2.4f, false, true},
        {false, true, 25, 17, DirtBlock::kBlackPlague, 4, 0.8f, true, false},
        {true, true, 25, 16, DirtBlock::kBlackPlague, 16, 0.8f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "noTiles " << c.noTiles << " large " << c.large);
        Manager& grid = Grid(c.noTiles, c.large);
        EXPECT_EQ(grid.m_cols, c.cols);
        EXPECT_EQ(grid.m_rows, c.rows);
        EXPECT_EQ(grid.m_kind, c.kind);
        EXPECT_NEAR(grid.m_origin.x, c.originX, 1e-5f);
        EXPECT_NEAR(grid.m_origin.y, 13.6f, 1e-5f);
        EXPECT_EQ(FreeRows(), std::vector<int32_t>(size_t(c.cols), c.free));
        int32_t tiles = 0;
        for (int32_t row = 0; row < Manager::kTilesRow; ++row) {
            for (int32_t col = 0; col < Manager::kTilesCol; ++col) {
                const DirtBlock* tile = grid.GetCell(row, col).block;
                if (!tile) continue;
                ++tiles;
                EXPECT_GE(row, Manager::kFirstTileRow);
                EXPECT_EQ(tile->m_size, 1);
                EXPECT_EQ(tile->m_kind, c.kind);
                EXPECT_EQ(tile->m_objectType, uint32_t(OBJECTTYPE_PLAGUE_BLOCK));
                EXPECT_EQ(tile->m_anim->m_visible != 0, c.visible);
                // Kept by the grid, not the root, yet solid.
                EXPECT_EQ(tile->GetParent(), nullptr);
                EXPECT_NE(tile->m_body, nullptr);
            }
        }
        EXPECT_EQ(tiles, c.tiles ? c.cols * (c.rows - Manager::kFirstTileRow) : 0);
    }
}

TEST_F(PlagueBlockManagerTest, ColumnsOfAnArea) {
    Manager& grid = Grid(true, false);  // column c spans x from 2.4 + 1.6 c to 4.0 + 1.6 c
    const struct { float x, halfWidth; int32_t first, last; } cases[] = {
        {3.2f, 0.1f, 0, 0},   {4.8f, 0.7f, 1, 1},   {4.8f, 0.9f, 0, 2},
        {0.0f, 0.5f, -2, -2}, {11.2f, 1.7f, 4, 6},
    };
    for (const auto& c : cases) {
        int32_t first = -99, last = -99;
        grid.GetColumnSpan(c.x, c.halfWidth, first, last);
        EXPECT_EQ(first, c.first) << "x " << c.x << " half width " << c.halfWidth;
        EXPECT_EQ(last, c.last) << "x " << c.x << " half width " << c.halfWidth;
    }
}

// Rows are measured from the cell row below the origin: y 12.0 is row 0, each 1.6 lower one more.
TEST_F(PlagueBlockManagerTest, OccupiedRowsOfPlayersAndTheBox) {
    Manager& grid = Grid(true, false);
    player_test::TestPlayer* hero = AddHero(qzVec3(10.4f, 4.0f, 0.0f));
    ASSERT_NE(hero->GetBody(), nullptr);
    const qzVec3 heroCentre = hero->GetBody()->GetPosition(), heroHalf = hero->GetBody()->GetHalfExtents();
    int32_t heroFirst = 0, heroLast = 0;
    grid.GetColumnRange(heroCentre, heroHalf, heroFirst, heroLast);
    ASSERT_LE(heroFirst, 5);
    ASSERT_GE(heroLast, 5);
    auto row = [](float y) { return int32_t(std::floor((y - 12.0f) / -1.6f + 0.5f)); };
    const int32_t heroBottom = row(heroCentre.y - heroHalf.y), heroTop = row(heroCentre.y + heroHalf.y);

    // The box spans columns 5 to 9 and rows 2 (top) to 4 (bottom).
    const qzVec3 boxCentre(14.3f, 7.2f, 0.0f), boxHalf(3.3f, 1.6f, 1.0f);
    std::vector<int32_t> rowsA(Manager::kTilesCol, -7), rowsB(Manager::kTilesCol, 77);
    EXPECT_EQ(grid.FindOccupiedColumns(rowsA.data(), rowsB.data(), boxCentre, boxHalf), 23);
    for (int32_t col = 0; col < 23; ++col) {
        const bool byHero = col >= heroFirst && col <= heroLast, byBox = col >= 5 && col <= 9;
        SCOPED_TRACE(::testing::Message() << "column " << col);
        if (byHero && byBox) {
            EXPECT_EQ(rowsA[col], std::min({heroBottom, 4, 8}));
            EXPECT_EQ(rowsB[col], std::max({heroTop, 2, 0}));
        } else if (byHero) {
            EXPECT_EQ(rowsA[col], std::min(heroBottom, 8));
            EXPECT_EQ(rowsB[col], std::max(heroTop, 0));
        } else if (byBox) {
            EXPECT_EQ(rowsA[col], 4);
            EXPECT_EQ(rowsB[col], 2);
        } else {
            EXPECT_EQ(rowsA[col], -1);
            EXPECT_EQ(rowsB[col], 77);  // left as it was
        }
    }
}

TEST_F(PlagueBlockManagerTest, EvenDropFillsEveryThirdUsableColumn) {
    using Drops = std::vector<std::pair<int32_t, int32_t>>;  // (column, row) of each new big block
    auto lowest = [](int32_t row, std::vector<int32_t> cols) {
        Drops drops;
        for (int32_t col : cols) drops.push_back({col, row});
        return drops;
    };
    const qzVec3 farAway(-500.0f, 0.0f, 0.0f), smallBox(1.0f, 0.5f, 1.0f);
    Drops lifted = lowest(3, {0, 3, 6, 9, 12, 15, 18, 21});
    lifted[2].second = 4;
    const struct {
        const char* name;
        bool noTiles, large;
        int32_t blockRow, blockCol;  // a big block there first (-1: none)
        qzVec3 boxCentre, boxHalf;
        Drops drops;
    } cases[] = {
        {"empty", true, true, -1, -1, farAway, smallBox, lowest(15, {0, 3, 6, 9, 12, 15, 18, 21})},
        // Rows 1 and 2 of columns 3 and 4 taken: the drop row would be 0.
        {"row 1 taken", true, true, 2, 3, farAway, smallBox, lowest(15, {0, 6, 9, 12, 15, 18, 21})},
        // The box stands in the bottom two rows of columns 6 to 8: nothing drops on it.
        {"box low", true, true, -1, -1, qzVec3(12.8f, 13.6f - 1.6f * 15.0f, 0.0f), smallBox,
         lowest(15, {0, 3, 9, 12, 15, 18, 21})},
        // Over the tiles; the box's lowest row in column 6 is 2, so its block goes two rows lower.
        {"box high", false, false, -1, -1, qzVec3(12.8f, 9.0f, 0.0f), qzVec3(0.4f, 0.2f, 1.0f), lifted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager& grid = Grid(c.noTiles, c.large);
        if (c.blockRow >= 0) { ASSERT_TRUE(grid.DropBigBlock(c.blockRow, c.blockCol)); }
        const DirtBlock* before = c.blockRow >= 0 ? grid.GetCell(c.blockRow, c.blockCol).block : nullptr;
        grid.m_bEvenDrop = true;
        grid.SpawnBlocks(false, c.boxCentre, c.boxHalf);
        EXPECT_FALSE(grid.m_bEvenDrop);
        EXPECT_EQ(grid.m_bigBlockCount, int32_t(c.drops.size()));
        Drops drops;
        for (int32_t col = 0; col < Manager::kTilesCol; ++col) {
            for (int32_t row = 0; row < Manager::kTilesRow; ++row) {
                const DirtBlock* block = grid.GetCell(row, col).block;
                if (!block || block->m_size != 0 || block == before) continue;
                drops.push_back({col, row});
                EXPECT_TRUE(UnderRoot(block));
                EXPECT_EQ(block->m_objectType, uint32_t(OBJECTTYPE_PLAGUE_BLOCK));
                for (int32_t r : {row - 1, row}) {
                    EXPECT_EQ(grid.GetCell(r, col).covered, 1);
                    EXPECT_EQ(grid.GetCell(r, col + 1).covered, 1);
                }
            }
        }
        EXPECT_EQ(drops, c.drops);
        if (before) { EXPECT_EQ(grid.GetCell(c.blockRow, c.blockCol).block, before); }
    }
}

// Every column stands under the box's bottom rows, so no draw finds a usable one: each drop takes row 2 of the
// last column drawn in its part of the field.
TEST_F(PlagueBlockManagerTest, DropsWithNoUsableColumnStayInTheirPartAtRowTwo) {
    const struct { bool flag; int32_t parts, width; } cases[] = {{true, 3, 7}, {false, 2, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flag " << c.flag);
        Manager& grid = Grid(true, false);
        // Bottom edge in row 8 and below: every column is taken near the floor.
        grid.Summon(c.flag, qzVec3(20.0f, -20.0f, 0.0f), qzVec3(30.0f, 26.0f, 1.0f));
        EXPECT_EQ(grid.m_bigBlockCount, c.parts);
        const std::vector<int32_t> cols = BigBlockColumns(Manager::kForcedDropRow);
        ASSERT_EQ(int32_t(cols.size()), c.parts);
        for (int32_t k = 0; k < c.parts; ++k) {
            EXPECT_GE(cols[size_t(k)], k * c.width);
            EXPECT_LT(cols[size_t(k)], (k + 1) * c.width);
        }
        for (int32_t row = 0; row < Manager::kTilesRow; ++row) {
            if (row != Manager::kForcedDropRow) { EXPECT_TRUE(BigBlockColumns(row).empty()) << "row " << row; }
        }
    }
}

TEST_F(PlagueBlockManagerTest, ABigBlockBreaksTheTilesUnderItAndFreesItsCellsWhenItBreaks) {
    Manager& grid = Grid(false, false);
    DirtBlock* left = grid.GetCell(4, 5).block;
    DirtBlock* right = grid.GetCell(4, 6).block;
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(grid.DropBigBlock(4, 5));
    ++grid.m_bigBlockCount;
    for (DirtBlock* tile : {left, right}) {
        EXPECT_EQ(tile->GetState(), DirtBlock::kStateBreak);
        EXPECT_TRUE(UnderRoot(tile));
    }
    DirtBlock* big = grid.GetCell(4, 5).block;
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->m_size, 0);
    EXPECT_EQ(grid.GetCell(4, 6).block, nullptr);
    EXPECT_EQ(FreeRows()[5], 3);
    EXPECT_EQ(FreeRows()[6], 3);

    // The tiles finish breaking under the root; the grid lost no block by its own update yet.
    Step(30);
    grid.Update(1.0f / 60.0f);
    EXPECT_FALSE(grid.HasLostBlock());
    EXPECT_EQ(grid.GetCell(4, 5).block, big);

    big->RequestState(DirtBlock::kStateBreak);
    grid.Update(1.0f / 60.0f);
    EXPECT_TRUE(grid.HasLostBlock());
    EXPECT_EQ(grid.m_bigBlockCount, 0);
    for (int32_t row : {3, 4}) {
        for (int32_t col : {5, 6}) {
            EXPECT_EQ(grid.GetCell(row, col).block, nullptr);
            EXPECT_EQ(grid.GetCell(row, col).covered, 0) << row << ", " << col;
        }
    }
    // The cells under the big block are free down to the tiles of row 5.
    EXPECT_EQ(FreeRows()[5], 5);
    EXPECT_EQ(FreeRows()[6], 5);
    EXPECT_EQ(FreeRows()[7], 4);
}

TEST_F(PlagueBlockManagerTest, ABreakingTileLeavesTheGridForTheRoot) {
    Manager& grid = Grid(false, false);
    DirtBlock* tile = grid.GetCell(4, 0).block;
    tile->RequestState(DirtBlock::kStateBreak);
    grid.Update(1.0f / 60.0f);
    EXPECT_EQ(grid.GetCell(4, 0).block, nullptr);
    EXPECT_TRUE(UnderRoot(tile));
    EXPECT_TRUE(grid.HasLostBlock());
    EXPECT_EQ(FreeRows()[0], 5);
}

TEST_F(PlagueBlockManagerTest, ShowAllBlocksRevealsEachBlockOnce) {
    Manager& grid = Grid(false, true);  // its tiles hidden
    ASSERT_TRUE(grid.DropBigBlock(3, 8));
    DirtBlock* big = grid.GetCell(3, 8).block;
    big->m_anim->SetVisible(false);
    grid.ShowAllBlocks();
    for (int32_t row = 0; row < Manager::kTilesRow; ++row) {
        for (int32_t col = 0; col < Manager::kTilesCol; ++col) {
            const Manager::Cell& cell = grid.GetCell(row, col);
            if (cell.block) { EXPECT_TRUE(cell.block->m_anim->m_visible) << row << ", " << col; }
        }
    }
    // Only the pointer's cell is one of the big block's: its other three stay covered and empty.
    EXPECT_EQ(grid.GetCell(2, 8).block, nullptr);
    EXPECT_EQ(grid.GetCell(2, 9).covered, 1);
    EXPECT_EQ(grid.GetCell(3, 9).block, nullptr);
}

TEST_F(PlagueBlockManagerTest, TheLargeFieldScrollsOneRowWhenItsTopPassesTheView) {
    Manager& grid = Grid(false, true);
    ASSERT_TRUE(grid.DropBigBlock(1, 2));
    grid.m_bigBlockCount = 1;
    DirtBlock* big = grid.GetCell(1, 2).block;
    DirtBlock* tile = grid.GetCell(4, 0).block;

    // The origin below the view's top less 1.6: nothing moves.
    ViewTopAt(13.6f + 1.7f);
    grid.Update(1.0f / 60.0f);
    EXPECT_NEAR(grid.m_origin.y, 13.6f, 1e-5f);
    EXPECT_EQ(grid.GetCell(1, 2).block, big);

    ViewTopAt(13.6f + 1.5f);
    grid.Update(1.0f / 60.0f);
    EXPECT_NEAR(grid.m_origin.y, 12.0f, 1e-5f);
    EXPECT_EQ(grid.GetCell(0, 2).block, big);
    EXPECT_EQ(grid.GetCell(0, 3).covered, 1);
    EXPECT_EQ(grid.GetCell(3, 0).block, tile);
    // A new row of visible tiles at the bottom, where the field's last row now lies.
    for (int32_t col = 0; col < 25; ++col) {
        const DirtBlock* fresh = grid.GetCell(16, col).block;
        ASSERT_NE(fresh, nullptr) << col;
        EXPECT_NE(fresh, grid.GetCell(15, col).block);
        EXPECT_TRUE(fresh->m_anim->m_visible);
        EXPECT_NEAR(fresh->GetPosition().y, grid.CellCentre(16, col).y + 0.8f, 1e-4f);
    }
    EXPECT_FALSE(grid.HasLostBlock());

    // Next row up: row 0's big block breaks, only the cells of its area inside the array are freed.
    ViewTopAt(12.0f + 1.5f);
    grid.Update(1.0f / 60.0f);
    EXPECT_NEAR(grid.m_origin.y, 10.4f, 1e-5f);
    EXPECT_TRUE(big->m_stateMachine.m_requestPending);
    EXPECT_EQ(big->m_stateMachine.m_requestedState, DirtBlock::kStateBreak);
    EXPECT_EQ(grid.m_bigBlockCount, 0);
    EXPECT_TRUE(grid.HasLostBlock());
    EXPECT_TRUE(BigBlockColumns(0).empty());
    EXPECT_EQ(grid.GetCell(0, 2).covered, 0);
    EXPECT_EQ(grid.GetCell(2, 0).block, tile);
    EXPECT_EQ(FreeRows()[2], 2);
}

TEST_F(PlagueBlockManagerTest, BreakAllBlocksEmptiesTheGrid) {
    Manager& grid = Grid(false, false);
    ASSERT_TRUE(grid.DropBigBlock(2, 0));
    grid.m_bigBlockCount = 1;
    DirtBlock* big = grid.GetCell(2, 0).block;
    DirtBlock* tile = grid.GetCell(8, 22).block;
    grid.RefreshBlocks();
    EXPECT_EQ(FreeRows(), std::vector<int32_t>(23, 9));
    EXPECT_EQ(grid.m_bigBlockCount, 0);
    EXPECT_EQ(big->GetState(), DirtBlock::kStateBreak);
    EXPECT_EQ(tile->GetState(), DirtBlock::kStateBreak);
    EXPECT_TRUE(UnderRoot(tile));
    EXPECT_FALSE(grid.HasLostBlock());
}

}  // namespace plague_block_manager_test
