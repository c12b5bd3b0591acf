/*
 * Build writes one record per shape in list order, then one (cell key, record index) pair for each
 * cell its bounds touch, and sorts the pairs. Query looks up each cell under the given bounds by
 * binary search, adds the shapes that count as lying everywhere, and sorts the indices back into
 * list order without repeats. The result holds candidates only, since bounds may meet where boxes
 * do not. Query does not check that the grid is current; Matches does that by computing all bounds
 * afresh.
 */
#include "combat/CombatBuckets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "combat/CombatShape.h"
#include "qzOrientedBox.h"

namespace {
// Room for the float rounding of the overlap tests: world units, and a part of the coordinate's size.
constexpr float kMargin = 1.0f / 64.0f;
constexpr float kRelativeMargin = 1.0e-5f;
// Cells are counted in 32-bit halves of the key.
constexpr float kMaxCellIndex = 1.0e9f;
}  // namespace

// The floats are copied out so that padding after the bool is not compared. 0.0 and -0.0 count as
// different, which at worst makes Matches answer false for equal bounds.
bool CombatBuckets::Bounds::operator==(const Bounds& other) const {
    // Bitwise: a NaN bound that stays NaN is unchanged.
    const float mine[4] = {minX, minY, maxX, maxY};
    const float theirs[4] = {other.minX, other.minY, other.maxX, other.maxY};
    return empty == other.empty && std::memcmp(mine, theirs, sizeof(mine)) == 0;
}

// A negative half extent only narrows what the box meets, so it is counted as zero.
CombatBuckets::Bounds CombatBuckets::BoxBounds(const qzBox* box) {
    Bounds bounds;
    // A null box or a kind above 1 gives empty bounds, which ShapeBounds skips.
    if (!box || box->m_kind > 1) return bounds;
    qzVec3 half(std::max(box->m_halfExtents.x, 0.0f), std::max(box->m_halfExtents.y, 0.0f),
                std::max(box->m_halfExtents.z, 0.0f));
    if (box->m_kind == 1) {
        // Works on a copy, so the clamped half extents can be rotated without changing the shape's
        // own box.
        qzOrientedBox turned;
        turned.Copy(*static_cast<const qzOrientedBox*>(box));
        turned.m_halfExtents = half;
        half = turned.RotatedHalfExtents().m_halfExtents;
    }
    bounds.empty = false;
    // For a centre of (100, 20) and half extents of 2 and 3 the margin is 1/64 + 0.00001 * 125 =
    // 0.016875. The second part grows with the coordinates because float spacing does.
    const float margin = kMargin + kRelativeMargin * (std::fabs(box->m_centre.x) + std::fabs(box->m_centre.y) +
                                                      half.x + half.y);
    bounds.minX = box->m_centre.x - half.x - margin;
    bounds.maxX = box->m_centre.x + half.x + margin;
    bounds.minY = box->m_centre.y - half.y - margin;
    bounds.maxY = box->m_centre.y + half.y + margin;
    return bounds;
}

CombatBuckets::Bounds CombatBuckets::ShapeBounds(const CombatShape* shape) {
    Bounds all;
    for (const qzBox* box : shape->m_boxes) {
        const Bounds one = BoxBounds(box);
        if (one.empty) continue;
        // The first box is taken whole. Merging it into the default zeros would stretch the bounds
        // to the origin, turning 50..52 into 0..52.
        if (all.empty) {
            all = one;
            continue;
        }
        // fmin/fmax would drop a NaN; a NaN must keep the shape everywhere.
        all.minX = one.minX < all.minX || std::isnan(one.minX) ? one.minX : all.minX;
        all.minY = one.minY < all.minY || std::isnan(one.minY) ? one.minY : all.minY;
        all.maxX = one.maxX > all.maxX || std::isnan(one.maxX) ? one.maxX : all.maxX;
        all.maxY = one.maxY > all.maxY || std::isnan(one.maxY) ? one.maxY : all.maxY;
    }
    return all;
}

namespace {
// floor without the library call; c is finite and well inside int64_t.
int64_t FloorCell(float c) {
    // The cast rounds toward zero, so negative fractions need one less: -0.5 becomes 0, then -1. A
    // whole -2.0 stays -2.
    const int64_t truncated = int64_t(c);
    return truncated - int64_t(c < float(truncated));
}
}  // namespace

bool CombatBuckets::CellRange(const Bounds& bounds, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
    constexpr float kPerUnit = 1.0f / kCellSize;
    const float cells[4] = {bounds.minX * kPerUnit, bounds.minY * kPerUnit, bounds.maxX * kPerUnit,
                            bounds.maxY * kPerUnit};
    // NaN fails the comparison too.
    if (!(std::fabs(cells[0]) < kMaxCellIndex && std::fabs(cells[1]) < kMaxCellIndex &&
          std::fabs(cells[2]) < kMaxCellIndex && std::fabs(cells[3]) < kMaxCellIndex))
        return false;
    x0 = FloorCell(cells[0]);
    y0 = FloorCell(cells[1]);
    x1 = FloorCell(cells[2]);
    y1 = FloorCell(cells[3]);
    // The index limit keeps each side to about 2e9 cells, so the product, about 4e18, still fits
    // in int64_t. Bounds of 3..20 on both axes cover cells 0..2, which makes 9 cells.
    return (x1 - x0 + 1) * (y1 - y0 + 1) <= kMaxCells;
}

uint64_t CombatBuckets::CellKey(int64_t x, int64_t y) {
    // Going through uint32_t keeps a negative y from spreading its sign bits into the x half: x =
    // 1, y = -1 gives 0x00000001FFFFFFFF. Negative cells sort after positive ones, which is
    // harmless because Query only looks for equal keys.
    return (uint64_t(uint32_t(int32_t(x))) << 32) | uint32_t(int32_t(y));
}

void CombatBuckets::Build(const qzList<CombatShape>& list) {
    m_list = &list;
    m_entries.clear();
    m_cells.clear();
    m_everywhere.clear();
    list.ForEach([this](CombatShape* shape) {
        const uint32_t index = uint32_t(m_entries.size());
        m_entries.push_back({shape, ShapeBounds(shape)});
        const Bounds& bounds = m_entries.back().bounds;
        // The shape still keeps its record, so that indices and the size test in Matches stay in
        // step with the list.
        if (bounds.empty) return;  // no box meets anything
        int64_t x0, y0, x1, y1;
        if (!CellRange(bounds, x0, y0, x1, y1)) {
            m_everywhere.push_back(index);
            return;
        }
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) m_cells.push_back({CellKey(x, y), index});
    });
    std::sort(m_cells.begin(), m_cells.end());
}

bool CombatBuckets::Matches(const qzList<CombatShape>& list) const {
    if (m_list != &list || list.GetSize() != m_entries.size()) return false;
    size_t index = 0;
    for (const qzListNode<CombatShape>* node = list.GetHead(); node; node = node->next, ++index) {
        const Entry& entry = m_entries[index];
        // The pointer comparison comes first, so bounds are computed only for a shape that is in
        // the list now, never through a stale pointer.
        if (node->owner != entry.shape || !(ShapeBounds(entry.shape) == entry.bounds)) return false;
    }
    return true;
}

bool CombatBuckets::Query(const Bounds& bounds, std::vector<CombatShape*>& out) {
    out.clear();
    // Empty bounds meet nothing, so an empty result is a full answer here, unlike the false below.
    if (bounds.empty) return true;
    int64_t x0, y0, x1, y1;
    if (!CellRange(bounds, x0, y0, x1, y1)) return false;
    m_found.assign(m_everywhere.begin(), m_everywhere.end());
    for (int64_t x = x0; x <= x1; ++x) {
        for (int64_t y = y0; y <= y1; ++y) {
            const uint64_t key = CellKey(x, y);
            // Entry 0 is the lowest possible, so the search lands on the first pair of this cell
            // and the loop walks the rest.
            auto it = std::lower_bound(m_cells.begin(), m_cells.end(), Cell{key, 0});
            for (; it != m_cells.end() && it->key == key; ++it) {
                const Bounds& other = m_entries[it->entry].bounds;
                // Sharing a cell does not mean being near enough, as both may lie at opposite ends
                // of it. Bounds that just touch are kept.
                if (other.maxX < bounds.minX || bounds.maxX < other.minX || other.maxY < bounds.minY ||
                    bounds.maxY < other.minY)
                    continue;
                m_found.push_back(it->entry);
            }
        }
    }
    // A shape lying over several of the searched cells is found once in each, so indices 3, 1, 3
    // become 1, 3. Removing repeats needs the sort first.
    if (m_found.size() > 1) {
        std::sort(m_found.begin(), m_found.end());
        m_found.erase(std::unique(m_found.begin(), m_found.end()), m_found.end());
    }
    out.reserve(m_found.size());
    for (uint32_t index : m_found) out.push_back(m_entries[index].shape);
    return true;
}
