/*
 * Keeps the fixed rows that describe the level map's nodes and finds them by index, game state or
 * hashed node name. Callers get references or pointers into the constant table itself, so nothing
 * is copied and the results stay valid for the whole run. Both searches go from the top and stop
 * at the first match, which makes row order matter where values repeat. A lock row carries the
 * same progress bit as the stage it belongs to: 0x20 is in both alchemylab and Lalchemylab.
 */
#include "tables/LevelMapStageTable.h"

#include <cstring>

#include "qzAssert.h"
#include "qzHashString.h"

namespace {
// Row 26 is the arena of a local-encounter feature this platform does not offer; its nodes are never built,
// so it has no node name, name key or sequence.
constexpr LevelMapStageRow kStageRows[LevelMapStageTable::kRows] = {
    {" ", " ", nullptr, " ", " ", -1, " ", 189, 0, 0},
    {"plains", "map_plains", nullptr, "map_unknown", "stageAlchemyLab", -1, " ", 11, 0x1, 1},
    {"zavodudov", "map_zavodudov", nullptr, "map_kingostrel", "stageZavodudov", -1, "dialogue/charPortraitKQ.anb", 12, 0x2, 1},
    {"flyingmachine", "map_flying", nullptr, "map_propellerostrel", "stageFlyingMachine", -1, "dialogue/charPortraitsPrQ.anb", 19, 0x4, 1},
    {"lostcity", "map_lost", nullptr, "map_moleostrel", "stageLostCity", -1, "dialogue/charPortraitMQ.anb", 16, 0x8, 1},
    {"ironwhale", "map_whale", nullptr, "map_treasureostrel", "stageIronWhale", -1, "dialogue/charPortraitsTrQ.anb", 15, 0x10, 1},
    {"alchemylab", "map_lab", nullptr, "map_plagueostrel", "stageAlchemyLab", -1, "dialogue/charPortraitsPlQ.anb", 14, 0x20, 1},
    {"clockworktower", "map_clockwork", nullptr, "map_tinkerostrel", "stageTinkerTower", -1, "dialogue/charPortraitTiQ.anb", 17, 0x40, 1},
    {"villageofdeath", "map_village", nullptr, "map_vorozerostrel", "stageVillageOfDeath", -1, "dialogue/charPortraitSpQ.anb", 13, 0x80, 1},
    {"strandedship", "map_ship", nullptr, "map_polarostrel", "stageStrandedShip", -1, "dialogue/charPortraitsPoQ.anb", 18, 0x100, 1},
    {"tower1", "map_tower1", nullptr, "map_unknown", "nodeTower", -1, " ", 20, 0x200, 1},
    {"tower3", "map_tower3", nullptr, "map_unknown", "nodeTower", -1, " ", 21, 0x400, 1},
    {"tower4", "map_tower4", nullptr, "map_unknown", "nodeEnchantress", -1, "dialogue/charPortraitE.anb", 22, 0x800, 1},
    {"Lhaughtfen", "map_kingostrel_lock", nullptr, "map_kingostrel_lockbeat", "nodeLock", 0, " ", 189, 0x2, 4},
    {"Lflyingmachine", "map_propellerostrel_lock", nullptr, "map_propellerostrel_lockbeat", "nodeLock", 7, " ", 189, 0x4, 4},
    {"Llostcity", "map_moleostrel_lock", nullptr, "map_moleostrel_lockbeat", "nodeLock", 4, " ", 189, 0x8, 4},
    {"Lironwhale", "map_treasureostrel_lock", nullptr, "map_treasureostrel_lockbeat", "nodeLock", 2, " ", 189, 0x10, 4},
    {"Lalchemylab", "map_plagueostrel_lock", nullptr, "map_plagueostrel_lockbeat", "nodeLock", 3, " ", 189, 0x20, 4},
    {"Lclockworktower", "map_tinkerostrel_lock", nullptr, "map_tinkerostrel_lockbeat", "nodeLock", 5, " ", 189, 0x40, 4},
    {"Lvillageofdeath", "map_vorozerostrel_lock", nullptr, "map_vorozerostrel_lockbeat", "nodeLock", 1, " ", 189, 0x80, 4},
    {"Lstrandedship", "map_polarostrel_lock", nullptr, "map_polarostrel_lockbeat", "nodeLock", 6, " ", 189, 0x100, 4},
    {"event_01", "map_event_fort", nullptr, " ", "nodeEvent", -1, " ", 32, 0, 2},
    {"dumbrilking", "map_event_dumbril_king", nullptr, " ", "nodeDumbril", -1, " ", 26, 0, 2},
    {"hallofchamps", "map_event_hall_of_champs", nullptr, " ", "nodeHallOfChamps", -1, " ", 27, 0, 2},
    {"village", "map_event_village", nullptr, " ", "nodeVillage", -1, " ", 23, 0, 5},
    {"armorer", "map_event_armorer", nullptr, " ", "nodeVillage2", -1, " ", 25, 0, 2},
    {" ", " ", nullptr, " ", " ", -1, " ", 29, 0, 2},
    {"catapult", "map_event_catapult", nullptr, " ", "nodeCatapult", -1, " ", 31, 0, 2},
    {"relic_01", "map_event_relic_1", "PLQ_map_event_relic_1", " ", "nodeRelicChallenge", -1, " ", 43, 0x80000, 2},
    {"relic_02", "map_event_relic_2", "PLQ_map_event_relic_2", " ", "nodeRelicChallenge", -1, " ", 44, 0x100000, 2},
    {"relic_03", "map_event_relic_3", "PLQ_map_event_relic_3", " ", "nodeRelicChallenge", -1, " ", 45, 0x200000, 2},
};
}  // namespace

// The row must be below 31: the index goes straight into the table, with no fallback row for a bad
// value.
const LevelMapStageRow& LevelMapStageTable::GetRow(uint32_t row) {
    QZ_ASSERT(row < kRows);
    return kStageRows[row];
}

// State 12 finds the zavodudov row, but 189 is shared by row 0 and the eight lock rows, so it
// gives row 0; find a lock by its node key instead.
const LevelMapStageRow* LevelMapStageTable::FindByState(int32_t state) {
    for (const LevelMapStageRow& row : kStageRows) {
        if (row.m_gameState == state) return &row;
    }
    return nullptr;
}

// Hashes the node names afresh on each call, up to all 31 on a miss. Rows 0 and 26 share the name
// " ", so the hash of that name gives row 0.
const LevelMapStageRow* LevelMapStageTable::FindByNodeKey(uint32_t key) {
    for (const LevelMapStageRow& row : kStageRows) {
        if (qzHashString(row.m_nodeName) == key) return &row;
    }
    return nullptr;
}

uint32_t LevelMapStageTable::FindRowByNodeKey(uint32_t key) {
    const LevelMapStageRow* row = FindByNodeKey(key);
    // Subtracting the table's start from the row's address gives its index. A result of 0 can mean
    // either no match or a match on row 0.
    return row ? static_cast<uint32_t>(row - kStageRows) : 0;
}

// Stages 1 to 12 have the same numbers as their table rows, and the keys here repeat those rows'
// name keys in that order, so a renamed or moved stage row needs the same change in this list.
const char* LevelMapStageTable::GetStageDisplayKey(int32_t stage, uint32_t playerType) {
    static constexpr const char* kStageKeys[12] = {"map_plains", "map_zavodudov", "map_flying", "map_lost",
                                                   "map_whale",  "map_lab",       "map_clockwork", "map_village",
                                                   "map_ship",   "map_tower1",    "map_tower3",    "map_tower4"};
    // The reaper's cases come before the range check because stage 13 lies outside the twelve
    // keys; for other heroes it gives " ".
    if (playerType == 2 && stage == 11) return "spq_map_sepia_1";
    if (playerType == 2 && stage == 13) return "spq_map_sepia_2";
    if (stage < 1 || stage > 12) return " ";
    // The list starts at stage 1, hence the minus one: stage 5 reads entry 4, "map_whale".
    const char* key = kStageKeys[stage - 1];
    if (playerType != 1) return key;
    for (uint32_t row = 0; row < kRows; ++row) {
        const LevelMapStageRow& entry = GetRow(row);
        // The null test skips rows without an alchemist title. The keys are compared as text
        // because equal literals in two arrays need not share an address.
        if (entry.m_alchemistNameKey && strcmp(entry.m_nameKey, key) == 0) return entry.m_alchemistNameKey;
    }
    return key;
}
