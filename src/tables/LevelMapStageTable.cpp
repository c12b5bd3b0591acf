#include "tables/LevelMapStageTable.h"

#include "qzAssert.h"
#include "qzHashString.h"

namespace {
// Row 26 is the arena of a local-encounter feature this platform does not offer; it has no node name.
constexpr LevelMapStageRow kStageRows[LevelMapStageTable::kRows] = {
    {" ", 189, 0, 0},
    {"plains", 11, 0x1, 1},
    {"zavodudov", 12, 0x2, 1},
    {"flyingmachine", 19, 0x4, 1},
    {"lostcity", 16, 0x8, 1},
    {"ironwhale", 15, 0x10, 1},
    {"alchemylab", 14, 0x20, 1},
    {"clockworktower", 17, 0x40, 1},
    {"villageofdeath", 13, 0x80, 1},
    {"strandedship", 18, 0x100, 1},
    {"tower1", 20, 0x200, 1},
    {"tower3", 21, 0x400, 1},
    {"tower4", 22, 0x800, 1},
    {"Lhaughtfen", 189, 0x2, 4},
    {"Lflyingmachine", 189, 0x4, 4},
    {"Llostcity", 189, 0x8, 4},
    {"Lironwhale", 189, 0x10, 4},
    {"Lalchemylab", 189, 0x20, 4},
    {"Lclockworktower", 189, 0x40, 4},
    {"Lvillageofdeath", 189, 0x80, 4},
    {"Lstrandedship", 189, 0x100, 4},
    {"event_01", 32, 0, 2},
    {"dumbrilking", 26, 0, 2},
    {"hallofchamps", 27, 0, 2},
    {"village", 23, 0, 5},
    {"armorer", 25, 0, 2},
    {" ", 29, 0, 2},
    {"catapult", 31, 0, 2},
    {"relic_01", 43, 0x80000, 2},
    {"relic_02", 44, 0x100000, 2},
    {"relic_03", 45, 0x200000, 2},
};
}  // namespace

const LevelMapStageRow& LevelMapStageTable::GetRow(uint32_t row) {
    QZ_ASSERT(row < kRows);
    return kStageRows[row];
}

const LevelMapStageRow* LevelMapStageTable::FindByNodeKey(uint32_t key) {
    for (const LevelMapStageRow& row : kStageRows) {
        if (qzHashString(row.m_nodeName) == key) return &row;
    }
    return nullptr;
}
