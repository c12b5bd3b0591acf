#include "tables/LevelMapStageTable.h"

#include <cstring>

#include "qzAssert.h"
#include "qzHashString.h"

namespace {
// Row 26 is the arena of a local-encounter feature this platform does not offer; it has no node name and
// no name key.
constexpr LevelMapStageRow kStageRows[LevelMapStageTable::kRows] = {
    {" ", " ", nullptr, 189, 0, 0},
    {"plains", "map_plains", nullptr, 11, 0x1, 1},
    {"zavodudov", "map_zavodudov", nullptr, 12, 0x2, 1},
    {"flyingmachine", "map_flying", nullptr, 19, 0x4, 1},
    {"lostcity", "map_lost", nullptr, 16, 0x8, 1},
    {"ironwhale", "map_whale", nullptr, 15, 0x10, 1},
    {"alchemylab", "map_lab", nullptr, 14, 0x20, 1},
    {"clockworktower", "map_clockwork", nullptr, 17, 0x40, 1},
    {"villageofdeath", "map_village", nullptr, 13, 0x80, 1},
    {"strandedship", "map_ship", nullptr, 18, 0x100, 1},
    {"tower1", "map_tower1", nullptr, 20, 0x200, 1},
    {"tower3", "map_tower3", nullptr, 21, 0x400, 1},
    {"tower4", "map_tower4", nullptr, 22, 0x800, 1},
    {"Lhaughtfen", "map_kingostrel_lock", nullptr, 189, 0x2, 4},
    {"Lflyingmachine", "map_propellerostrel_lock", nullptr, 189, 0x4, 4},
    {"Llostcity", "map_moleostrel_lock", nullptr, 189, 0x8, 4},
    {"Lironwhale", "map_treasureostrel_lock", nullptr, 189, 0x10, 4},
    {"Lalchemylab", "map_plagueostrel_lock", nullptr, 189, 0x20, 4},
    {"Lclockworktower", "map_tinkerostrel_lock", nullptr, 189, 0x40, 4},
    {"Lvillageofdeath", "map_vorozerostrel_lock", nullptr, 189, 0x80, 4},
    {"Lstrandedship", "map_polarostrel_lock", nullptr, 189, 0x100, 4},
    {"event_01", "map_event_fort", nullptr, 32, 0, 2},
    {"dumbrilking", "map_event_dumbril_king", nullptr, 26, 0, 2},
    {"hallofchamps", "map_event_hall_of_champs", nullptr, 27, 0, 2},
    {"village", "map_event_village", nullptr, 23, 0, 5},
    {"armorer", "map_event_armorer", nullptr, 25, 0, 2},
    {" ", " ", nullptr, 29, 0, 2},
    {"catapult", "map_event_catapult", nullptr, 31, 0, 2},
    {"relic_01", "map_event_relic_1", "PLQ_map_event_relic_1", 43, 0x80000, 2},
    {"relic_02", "map_event_relic_2", "PLQ_map_event_relic_2", 44, 0x100000, 2},
    {"relic_03", "map_event_relic_3", "PLQ_map_event_relic_3", 45, 0x200000, 2},
};
}  // namespace

const LevelMapStageRow& LevelMapStageTable::GetRow(uint32_t row) {
    QZ_ASSERT(row < kRows);
    return kStageRows[row];
}

const LevelMapStageRow* LevelMapStageTable::FindByState(int32_t state) {
    for (const LevelMapStageRow& row : kStageRows) {
        if (row.m_gameState == state) return &row;
    }
    return nullptr;
}

const LevelMapStageRow* LevelMapStageTable::FindByNodeKey(uint32_t key) {
    for (const LevelMapStageRow& row : kStageRows) {
        if (qzHashString(row.m_nodeName) == key) return &row;
    }
    return nullptr;
}

const char* LevelMapStageTable::GetStageDisplayKey(int32_t stage, uint32_t playerType) {
    static constexpr const char* kStageKeys[12] = {"map_plains", "map_zavodudov", "map_flying", "map_lost",
                                                   "map_whale",  "map_lab",       "map_clockwork", "map_village",
                                                   "map_ship",   "map_tower1",    "map_tower3",    "map_tower4"};
    if (playerType == 2 && stage == 11) return "spq_map_sepia_1";
    if (playerType == 2 && stage == 13) return "spq_map_sepia_2";
    if (stage < 1 || stage > 12) return " ";
    const char* key = kStageKeys[stage - 1];
    if (playerType != 1) return key;
    for (uint32_t row = 0; row < kRows; ++row) {
        const LevelMapStageRow& entry = GetRow(row);
        if (entry.m_alchemistNameKey && strcmp(entry.m_nameKey, key) == 0) return entry.m_alchemistNameKey;
    }
    return key;
}
