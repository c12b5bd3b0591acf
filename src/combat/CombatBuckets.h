#pragma once
// The shapes of one combat list sorted into square cells by the x/y bounds of their boxes, so that an attack box
// meets only the shapes near it instead of every shape of a stage. The grid is a picture of the list and its
// boxes when it was built: Matches says whether both still are as they were.
#include <cstdint>
#include <vector>

#include "qzList.h"

class CombatShape;
struct qzBox;

class CombatBuckets {
public:
    static constexpr float kCellSize = 8.0f;
    // A shape or box over more cells than this is treated as lying everywhere.
    static constexpr int64_t kMaxCells = 64;

    // x/y bounds, widened a little: the overlap tests' rounding must never fall outside them.
    struct Bounds {
        float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
        bool empty = true;  // no box
        bool operator==(const Bounds& other) const;
    };
    static Bounds BoxBounds(const qzBox* box);
    static Bounds ShapeBounds(const CombatShape* shape);

    void Build(const qzList<CombatShape>& list);
    void Invalidate() { m_list = nullptr; }
    bool IsBuiltFor(const qzList<CombatShape>& list) const { return m_list == &list; }
    // The list holds the same shapes in the same order, each with the bounds it had when the grid was built.
    bool Matches(const qzList<CombatShape>& list) const;
    // The shapes whose bounds may meet these bounds, in list order. False when the bounds are too large to say
    // (every shape may then meet them); out is left empty then.
    bool Query(const Bounds& bounds, std::vector<CombatShape*>& out);

private:
    struct Entry {
        CombatShape* shape;
        Bounds bounds;
    };
    struct Cell {
        uint64_t key;
        uint32_t entry;
        bool operator<(const Cell& other) const {
            return key != other.key ? key < other.key : entry < other.entry;
        }
    };
    // The cell range of the bounds; false when they are not finite or cover more than kMaxCells.
    static bool CellRange(const Bounds& bounds, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1);
    static uint64_t CellKey(int64_t x, int64_t y);

    const qzList<CombatShape>* m_list = nullptr;
    std::vector<Entry> m_entries;      // in list order
    std::vector<Cell> m_cells;         // sorted by key, then entry
    std::vector<uint32_t> m_everywhere;  // entries of shapes too large or not finite
    std::vector<uint32_t> m_found;
};
