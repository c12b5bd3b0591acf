#pragma once
// The alchemist's bomb parts: the 33-row part table and the ownership queries over a save slot. (The bombs in
// play, the vat and the rest of the alchemist's inventory come with the alchemist.)
#include <cstdint>

struct SaveSlotRecord;

struct BombPartRow {
    int32_t m_itemType;
    int32_t m_group;        // 0 casing, 1 powder, 2 fuse, 3 burst, 4 arcana, 5 tonic: the ownership word
    int32_t m_kind;
    int32_t m_bitCategory;  // rows of one category share a bit numbering
    int32_t m_unlockStage;  // read as a signed byte: 255 is owned from the start
    int32_t m_price;
};

class PlagueBombManager {
public:
    static constexpr uint32_t kPartRows = 33;
    static const BombPartRow kBombPartTable[kPartRows];

    static uint32_t CountOwnedParts();
    // The first row of the item type; row 0 when none matches.
    static const BombPartRow& FindPartRow(int32_t itemType);
    // The part's bit in its ownership word, -1 for an item type outside the table.
    static int32_t GetPartBit(int32_t itemType);
    static bool HasPart(int32_t itemType, const SaveSlotRecord& slot);
    // Sets the part's bit in the slot; an item type outside the table changes nothing.
    static void GrantPart(uint32_t partId, SaveSlotRecord& slot);
    // The same in the active slot; answers the part's group, -1 (and nothing changes) outside the table.
    static int32_t GrantPartToCurrentSave(int32_t itemType);
    // GrantPart for every row of the part table.
    static void GrantAllParts(SaveSlotRecord& slot);
    // Parts owned from the start and arcana count as seen; other parts by their row's bit of the active
    // record's seen marks. An item outside the table is unseen and MarkPartSeen leaves it alone.
    static bool IsPartSeen(int32_t itemType);
    static void MarkPartSeen(int32_t itemType);
    // Group 5 (the tonic): tonics are carried and the tonic is unseen; other groups: an owned part is unseen.
    static bool HasUnseenPartInGroup(int32_t group);
    // The unlock stage as the table compares it.
    static int32_t UnlockStage(const BombPartRow& row) { return int32_t(int8_t(uint8_t(row.m_unlockStage))); }
};
