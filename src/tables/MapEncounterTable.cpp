/*
 * Holds the wandering encounters' starting records and tests their requirements against the
 * progress flags.
 */
#include "tables/MapEncounterTable.h"

namespace {
constexpr const char* kMapBank = "menus/levelMap.anb";
}  // namespace

const MapEncounterRecord MapEncounterTable::kRecordsTable[kRecords] = {
    {0, 52, kMapBank, "enemyMarker", 0, 0, "", 0, 0},
    {0x2, 53, kMapBank, "enemyMarker", 0x82, 0, "plains", 0, 0},
    {0x1, 52, kMapBank, "enemyMarker", 0x28, 1, "hallofchamps", 0, 1},
    {0x4, 41, kMapBank, "bonusMarker", 0x2, 0, "zavodudov", 1, 0},
    {0x8, 42, kMapBank, "bonusMarker", 0x10, 0, "ironwhale", 1, 0},
    {0x40, 46, kMapBank, "blackOstrelMarker", 0x38, 1, "node_bq", 0, 1},
    {0x400, 48, kMapBank, "kestrinMarker", 0x38, 0, "node_kestrin", 0, 0},
    {0x100, 50, kMapBank, "zubazMarker", 0x38, 0, "node_zubaz", 0, 1},
    {0x200, 47, kMapBank, "boltMarker", 0x144, 0, "node_bolt", 0, 1},
};

// Mode 1 needs the full mask: 0x28 passes only with both 0x8 and 0x20 set. Other modes need one
// shared bit, so 0x82 passes with 0x80 alone and an empty mask never passes.
bool MapEncounterTable::IsRequirementMet(const MapEncounterRecord& record, uint32_t progressFlags) {
    if (record.m_requireMode == 1) return (progressFlags & record.m_requiredBits) == record.m_requiredBits;
    return (progressFlags & record.m_requiredBits) != 0;
}

// Works on the caller's copy, and index 5 relies on the table's order. The requirement goes from
// all of 0x38 to any of 0x4, 0x40 or 0x100.
void MapEncounterTable::ApplyAlchemistChange(MapEncounterRecord (&records)[kRecords]) {
    MapEncounterRecord& record = records[5];
    record.m_requiredBits = 0x144;
    record.m_requireMode = 0;
    record.m_staysPut = 1;
    record.m_needsAnHour = 0;
}
