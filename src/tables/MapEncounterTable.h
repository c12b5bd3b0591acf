#pragma once
// The level map's wandering encounters: which markers may appear, where, and what they lead to. The screen
// copies the records and may adjust one for the alchemist.
#include <cstdint>

struct MapEncounterRecord {
    uint32_t m_bit;  // in uMapEncounterFlags, set once the encounter is won
    int32_t m_gameState;
    const char* m_bank;
    const char* m_sequence;
    uint32_t m_requiredBits;  // in uProgressFlags
    int32_t m_requireMode;    // 0 any of the bits, 1 all of them
    const char* m_nodeName;
    uint8_t m_staysPut;
    uint8_t m_needsAnHour;  // of play time, until bit 0x400 is won
};

class MapEncounterTable {
public:
    static constexpr uint32_t kRecords = 9;
    static const MapEncounterRecord kRecordsTable[kRecords];

    // The record's requirement against the progress flags.
    static bool IsRequirementMet(const MapEncounterRecord& record, uint32_t progressFlags);
    // The alchemist's version of record 5.
    static void ApplyAlchemistChange(MapEncounterRecord (&records)[kRecords]);
};
