#pragma once
// The alchemist's bomb parts. (The 33-row part table arrives with the alchemist's inventory; until then no
// parts are owned and granting one changes nothing.)
#include <cstdint>

struct SaveSlotRecord;

class PlagueBombManager {
public:
    static constexpr uint32_t kPartRows = 33;

    static uint32_t CountOwnedParts();
    // Sets the part's bit in the slot.
    static void GrantPart(uint32_t partId, SaveSlotRecord& slot);
    // GrantPart for every row of the part table.
    static void GrantAllParts(SaveSlotRecord& slot);
};
