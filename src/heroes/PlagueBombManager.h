#pragma once
// The alchemist's bomb parts and bombs in play. The static half answers, for any save slot, which parts of the
// 33-row part table are owned and seen; the component half, embedded in the alchemist, tracks up to 32 live
// bombs, the conjured vat and the remote-detonation flag.
#include <cstdint>

#include "qzEntity.h"
#include "qzObject.h"

struct SaveSlotRecord;
class PlagueBomb;
class PlagueVat;
class qzEnv;

struct BombPartRow {
    int32_t m_itemType;
    int32_t m_group;        // 0 casing, 1 powder, 2 fuse, 3 burst, 4 arcana, 5 tonic: the ownership word
    int32_t m_kind;
    int32_t m_bitCategory;  // rows of one category share a bit numbering
    int32_t m_unlockStage;  // read as a signed byte: 255 is owned from the start
    int32_t m_price;
};

class PlagueBombManager : public qzComponent {
public:
    static constexpr uint32_t kPartRows = 33;
    static const BombPartRow kBombPartTable[kPartRows];
    static constexpr uint32_t kMaxBombs = 32;
    static constexpr int32_t kFuseRemote = 4;
    static constexpr int32_t kPowderCascade = 1, kPowderComponent = 3, kPowderTracer = 5;
    static constexpr int32_t kCasingDrop = 4;
    static constexpr int32_t kTriggeredPalette = 279, kTriggeredAltPalette = 280;
    static constexpr uint32_t kTracerGroupScan = 10, kChainScan = 5;

    PlagueBombManager() = default;
    ~PlagueBombManager() override;

    // Everything happens in the calls below.
    void Update(float) override {}

    // Stores the bomb in the first free slot (a 33rd live bomb is not tracked) and clears the remote flag.
    void AddBomb(PlagueBomb* bomb);
    // Marks every tracked, untriggered remote-fuse bomb triggered and starts its blinking palette; a cascade
    // bomb already exploding and a drop-casing bomb are left alone.
    void TriggerRemoteBombs();
    // Sets off every tracked remote-fuse bomb in state 0 or 6, then raises the remote flag.
    void DetonateRemoteBombs();
    // Tracked bombs of the powder, plus the flames of up to ten tracer bombs (cascade and tracer) or the stages
    // of up to five component chains (component), as one byte.
    uint8_t CountBombsOfPowder(int32_t powderKind) const;
    // Holding a vat already is a programming error: the vat arcana releases the old one first.
    void SetVat(PlagueVat* vat);
    // Bursts a held vat that is idle, held, falling or forming, forgets it and answers it (null: none held).
    PlagueVat* ReleaseVat();

    PlagueBomb* GetBomb(uint32_t slot) const;
    PlagueVat* GetVat() const;

    bool m_bRemoteDetonated = false;
    qzEnv* m_pEnv = nullptr;
    qzEntityRef m_bombs[kMaxBombs];
    qzEntityRef m_pVat;

    // ---- Queries over the part table ----
    // Owned parts of the active slot, the tonic aside, plus one while uMealsToServe is exactly 1.
    static uint32_t CountOwnedParts();
    // Every part but the tonic is owned in the active slot.
    static bool HasAllParts();
    // Every part whose unlock stage (as a signed byte) is at most the stage is owned in the active slot.
    static bool HasAllPartsUpToStage(uint8_t stage);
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

private:
    uint32_t CountTracerGroups() const;
    uint32_t CountChainComponents() const;
};
