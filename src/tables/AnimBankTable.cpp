/*
 * Holds two static lookup tables: animation bank paths with their per-variant file names, and
 * milestones that turn one set of progress bits into another. Both fill in their name hashes on
 * first use, through an Init that the accessors run before they touch a row, so callers need no
 * setup call. The bank lookups hash the given path and scan the rows in order, returning a row
 * index or -1, and the index then goes to GetRow. The milestone functions keep no progress of
 * their own: the caller passes its flags in and stores whatever comes back.
 */
#include "tables/AnimBankTable.h"

#include "qzAssert.h"
#include "qzHashString.h"

namespace {
// Variant paths are the base path with a suffix before ".anb": "BSwap" (the gold-armour rows "Drg"), "FArm" in
// the armoured hero's rows and "JS" in the reaper's, "Fish".
AnimBankEntry s_rows[AnimBankTable::kRows] = {
    {0, true, {"player/TolvinOstrel.anb", "player/TolvinOstrelBSwap.anb", "player/TolvinOstrelFArm.anb", "player/TolvinOstrelFish.anb", nullptr}, {}, 1},
    {0, true, {"player/toadCombat.anb", "player/toadCombatBSwap.anb", nullptr, nullptr, nullptr}, {}, 2},
    {0, true, {"player/TolvinChaos.anb", "player/TolvinChaosBSwap.anb", "player/TolvinChaosFArm.anb", "player/TolvinChaosFish.anb", nullptr}, {}, 3},
    {0, true, {"enemies/tolvinOstrelEating.anb", "enemies/tolvinOstrelEatingBSwap.anb", "enemies/tolvinOstrelEatingFArm.anb", "enemies/tolvinOstrelEatingFish.anb", nullptr}, {}, 4},
    {0, true, {"player/rappelling.anb", "player/rappellingBSwap.anb", nullptr, nullptr, nullptr}, {}, 5},
    {0, true, {"player/SpeederBike.anb", "player/SpeederBikeBSwap.anb", nullptr, nullptr, nullptr}, {}, 6},
    {0, true, {"battle/btTolvinOstrel.anb", "battle/btTolvinOstrelBSwap.anb", "battle/btTolvinOstrelFArm.anb", "battle/btTolvinOstrelFish.anb", nullptr}, {}, 7},
    {0, true, {"playerCustom/tolvinOstrelCustom.anb", "playerCustom/tolvinOstrelCustomBSwap.anb", "playerCustom/tolvinOstrelCustomFArm.anb", "playerCustom/tolvinOstrelCustomFish.anb", nullptr}, {}, 8},
    {0, true, {"objects/flipDoor.anb", "objects/flipDoorBSwap.anb", "objects/flipDoorFArm.anb", "objects/flipDoorFish.anb", nullptr}, {}, 9},
    {0, true, {"dialogue/charPortraitTQ.anb", "dialogue/charPortraitTQBSwap.anb", "dialogue/charPortraitTQFArm.anb", "dialogue/charPortraitTQFish.anb", nullptr}, {}, 10},
    {0, true, {"menus/tqMapMarker.anb", "menus/tqMapMarkerBSwap.anb", "menus/tqMapMarkerFArm.anb", "menus/tqMapMarkerFish.anb", nullptr}, {}, 11},
    {0, true, {"player/tqCharacterSelectionIcon.anb", "player/tqCharacterSelectionIconBSwap.anb", "player/tqCharacterSelectionIconFArm.anb", "player/tqCharacterSelectionIconFish.anb", nullptr}, {}, 12},
    {1, true, {"NPCs/shieldOstrel.anb", "NPCs/shieldOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 13},
    {1, true, {"NPCs/shieldOstrelActor.anb", "NPCs/shieldOstrelActorBSwap.anb", nullptr, nullptr, nullptr}, {}, 14},
    {1, false, {"battle/btShieldOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 15},
    {1, true, {"dialogue/charPortraitShield.anb", "dialogue/charPortraitShieldBSwap.anb", nullptr, nullptr, nullptr}, {}, 16},
    {1, false, {"enemies/shieldOstrelBoss.anb", nullptr, nullptr, nullptr, nullptr}, {}, 17},
    {2, true, {"enemies/blackOstrel.anb", "enemies/blackOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 18},
    {2, true, {"NPCs/blackOstrelActor.anb", "NPCs/blackOstrelActorBSwap.anb", nullptr, nullptr, nullptr}, {}, 19},
    {2, false, {"battle/btBlackOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 20},
    {2, true, {"dialogue/charPortraitBQ.anb", "dialogue/charPortraitBQBSwap.anb", nullptr, nullptr, nullptr}, {}, 21},
    {3, true, {"enemies/plagueOstrel.anb", "enemies/plagueOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 22},
    {3, true, {"enemies/plagueOstrelEating.anb", "enemies/plagueOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 23},
    {3, true, {"enemies/plagueOstrelEnding.anb", "enemies/plagueOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 24},
    {3, false, {"playerPlague/plagueOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 25},
    {3, false, {"battle/btPlagueOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 26},
    {3, false, {"objects/flipDoorPlague.anb", nullptr, nullptr, nullptr, nullptr}, {}, 27},
    {3, true, {"dialogue/charPortraitsPlQ.anb", "dialogue/charPortraitsPlQBSwap.anb", nullptr, nullptr, nullptr}, {}, 28},
    {3, false, {"menus/pqMapMarker.anb", nullptr, nullptr, nullptr, nullptr}, {}, 29},
    {4, true, {"dialogue/charPortraitsPrQ.anb", "dialogue/charPortraitsPrQBSwap.anb", nullptr, nullptr, nullptr}, {}, 30},
    {5, true, {"enemies/kingOstrel.anb", "enemies/kingOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 31},
    {5, true, {"enemies/kingOstrelCrown.anb", "enemies/kingOstrelCrownBSwap.anb", nullptr, nullptr, nullptr}, {}, 32},
    {5, true, {"enemies/kingOstrelEating.anb", "enemies/kingOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 33},
    {5, true, {"enemies/kingOstrelEnding.anb", "enemies/kingOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 34},
    {5, false, {"battle/btKingOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 35},
    {5, true, {"dialogue/charPortraitKQ.anb", "dialogue/charPortraitKQBSwap.anb", nullptr, nullptr, nullptr}, {}, 36},
    {5, true, {"playerKing/kingOstrel.anb", "playerKing/kingOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 37},
    {6, true, {"enemies/vorozerOstrel.anb", "enemies/vorozerOstrelBSwap.anb", "enemies/vorozerOstrelJS.anb", nullptr, nullptr}, {}, 38},
    {6, true, {"enemies/vorozerOstrelEating.anb", "enemies/vorozerOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 39},
    {6, true, {"enemies/vorozerOstrelEnding.anb", "enemies/vorozerOstrelEndingBSwap.anb", "enemies/vorozerOstrelEndingJS.anb", nullptr, nullptr}, {}, 40},
    {6, false, {"battle/btVorozerOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 41},
    {6, true, {"dialogue/charPortraitSpQ.anb", "dialogue/charPortraitSpQBSwap.anb", "dialogue/charPortraitSpQJS.anb", nullptr, nullptr}, {}, 42},
    {6, false, {"playerVorozer/vorozerOstrel.anb", nullptr, "playerVorozer/vorozerOstrelJS.anb", nullptr, nullptr}, {}, 43},
    {6, true, {"enemies/vorozerOstrelEndingSPQ.anb", "enemies/vorozerOstrelEndingSPQBSwap.anb", "enemies/vorozerOstrelEndingSPQJS.anb", nullptr, nullptr}, {}, 44},
    {6, false, {"menus/spqMapMarker.anb", nullptr, "menus/spqMapMarkerJS.anb", nullptr, nullptr}, {}, 45},
    {9, true, {"enemies/polarOstrel.anb", "enemies/polarOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 46},
    {9, true, {"enemies/polarOstrelEating.anb", "enemies/polarOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 47},
    {9, true, {"enemies/polarOstrelEnding.anb", "enemies/polarOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 48},
    {9, false, {"battle/btPolarOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 49},
    {9, true, {"dialogue/charPortraitsPoQ.anb", "dialogue/charPortraitsPoQBSwap.anb", nullptr, nullptr, nullptr}, {}, 50},
    {10, true, {"enemies/tinkerOstrel.anb", "enemies/tinkerOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 51},
    {10, true, {"enemies/tinkerOstrelEating.anb", "enemies/tinkerOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 52},
    {10, false, {"battle/btTinkerOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 53},
    {10, true, {"dialogue/charPortraitTiQ.anb", "dialogue/charPortraitTiQBSwap.anb", nullptr, nullptr, nullptr}, {}, 54},
    {7, true, {"enemies/moleOstrel.anb", "enemies/moleOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 55},
    {7, true, {"enemies/moleOstrelEating.anb", "enemies/moleOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 56},
    {7, false, {"battle/btMoleOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 57},
    {7, true, {"dialogue/charPortraitMQ.anb", "dialogue/charPortraitMQBSwap.anb", nullptr, nullptr, nullptr}, {}, 58},
    {4, true, {"enemies/propellerOstrel.anb", "enemies/propellerOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 59},
    {4, false, {"enemies/propellerOstrelEX.anb", nullptr, nullptr, nullptr, nullptr}, {}, 60},
    {4, true, {"enemies/propellerOstrelEating.anb", "enemies/propellerOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 61},
    {4, false, {"battle/btPropellerOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 62},
    {8, true, {"enemies/treasureOstrel.anb", "enemies/treasureOstrelBSwap.anb", nullptr, nullptr, nullptr}, {}, 63},
    {8, true, {"enemies/treasureOstrelEating.anb", "enemies/treasureOstrelEatingBSwap.anb", nullptr, nullptr, nullptr}, {}, 64},
    {8, true, {"enemies/treasureOstrelEnding.anb", "enemies/treasureOstrelEndingBSwap.anb", nullptr, nullptr, nullptr}, {}, 65},
    {8, false, {"battle/btTreasureOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 66},
    {8, true, {"dialogue/charPortraitsTrQ.anb", "dialogue/charPortraitsTrQBSwap.anb", nullptr, nullptr, nullptr}, {}, 67},
    {11, true, {"enemies/enchantress.anb", "enemies/enchantressBSwap.anb", nullptr, nullptr, nullptr}, {}, 68},
    {11, true, {"NPCs/enchantressActor.anb", "NPCs/enchantressActorBSwap.anb", nullptr, nullptr, nullptr}, {}, 69},
    {11, false, {"battle/btEnchantress.anb", nullptr, nullptr, nullptr, nullptr}, {}, 70},
    {11, true, {"dialogue/charPortraitE.anb", "dialogue/charPortraitEBSwap.anb", nullptr, nullptr, nullptr}, {}, 71},
    {11, false, {"enemies/gigaEnchantress.anb", nullptr, nullptr, nullptr, nullptr}, {}, 72},
    {11, false, {"enemies/gigaEnchantressDie.anb", nullptr, nullptr, nullptr, nullptr}, {}, 73},
    {15, false, {"enemies/bolt.anb", nullptr, nullptr, nullptr, nullptr}, {}, 74},
    {15, false, {"battle/btBolt.anb", nullptr, nullptr, nullptr, nullptr}, {}, 75},
    {15, false, {"dialogue/charPortraitBolt.anb", nullptr, nullptr, nullptr, nullptr}, {}, 76},
    {13, false, {"enemies/hatOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 77},
    {13, false, {"battle/btHatOstrel.anb", nullptr, nullptr, nullptr, nullptr}, {}, 78},
    {13, false, {"dialogue/charPortraitHat.anb", nullptr, nullptr, nullptr, nullptr}, {}, 79},
    {12, false, {"enemies/kestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 80},
    {12, false, {"NPCs/kestrinTransform.anb", nullptr, nullptr, nullptr, nullptr}, {}, 81},
    {12, false, {"battle/btKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 82},
    {12, false, {"dialogue/charPortraitKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 83},
    {12, false, {"enemies/darkKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 84},
    {12, false, {"enemies/gigaKestrin.anb", nullptr, nullptr, nullptr, nullptr}, {}, 85},
    {14, false, {"enemies/zubaz.anb", nullptr, nullptr, nullptr, nullptr}, {}, 86},
    {14, false, {"battle/btZubaz.anb", nullptr, nullptr, nullptr, nullptr}, {}, 87},
    {14, false, {"dialogue/charPortraitZubaz.anb", nullptr, nullptr, nullptr, nullptr}, {}, 88},
    {16, true, {"battle/btGildMail.anb", "battle/btGildMailDrg.anb", nullptr, nullptr, nullptr}, {}, 89},
    {16, true, {"dialogue/charPortraitGildmail.anb", "dialogue/charPortraitGildmailDrg.anb", nullptr, nullptr, nullptr}, {}, 0},
};

// Source form of a milestone, with a readable name. MilestoneTable::Init copies it into
// s_milestones, where the name survives as a hash alone.
struct MilestoneRow {
    const char* name;
    // Mask of bits that must all be set. With 0 there is no requirement: Query treats the row as
    // reached, while ApplyGrants passes over it.
    uint32_t required;
    // Mask of bits ORed into the progress once the requirement holds; 0 means the row grants
    // nothing.
    uint32_t granted;
};

// The grants in these rows lie outside the required masks of all rows, so applying one never
// completes another. Row order matters to GetRow, which indexes by position, while Query finds its
// row by name hash.
constexpr MilestoneRow kMilestoneRows[MilestoneTable::kRows] = {
    {"milestone_0", 0, 0},          {"milestone_1", 0, 0},     {"milestone_2", 0, 0}, {"milestone_3", 0, 0},
    {"milestone_4", 0, 0},          {"milestone_5", 0x7FF, 0x20000},  // bits 0 to 10 grant bit 17
    {"milestone_6", 0x800, 0x40000},                                  // bit 11 grants bit 18
};

// Zero until MilestoneTable::Init has run, so code that reads it must call Init first, as the
// three accessors below do.
MilestoneEntry s_milestones[MilestoneTable::kRows];

// The lookups and GetRow reach s_rows through here, which guarantees that the hashes are filled
// before any comparison. Reading s_rows directly could compare against hashes not yet computed.
const AnimBankEntry* Rows() {
    AnimBankTable::Init();
    return s_rows;
}

// Shared search behind the three Find functions. It compares hashes, not strings, so the path must
// be spelled exactly as in the table for its hash to be expected to match. The first matching row
// wins. The result is a row index, never the column that matched, so a caller of FindByAnyPath
// can't tell from it which variant it passed.
int32_t FindRow(const char* path, bool anyColumn, bool bodySwapOnly) {
    // A null path is answered before hashing and gives the same -1 as an unknown one. Callers must
    // test for -1 before GetRow, since converted to uint32_t it becomes 4294967295, far out of
    // range.
    if (!path) return -1;
    const uint32_t hash = qzHashString(path);
    const AnimBankEntry* rows = Rows();
    for (uint32_t r = 0; r < AnimBankTable::kRows; ++r) {
        // Skips the whole row, so its base path isn't found either. The flag speaks for the second
        // column alone: the "playerVorozer/vorozerOstrel.anb" row has it false and still carries a
        // JS variant in the third.
        if (bodySwapOnly && !rows[r].m_hasBodySwap) continue;
        // Column 0 is the base path, so a limit of 1 restricts the search to base names.
        for (int v = 0; v < (anyColumn ? AnimBankEntry::kVariants : 1); ++v) {
            if (rows[r].m_pathHashes[v] == hash) return int32_t(r);
        }
    }
    return -1;
}
}  // namespace

// Hashes each path once so that later lookups compare integers. The initializer of a
// function-local static runs a single time, even when several threads arrive together, which makes
// repeated calls cheap and lets every accessor call this freely.
void AnimBankTable::Init() {
    static const bool s_hashed = [] {
        for (AnimBankEntry& row : s_rows) {
            // Absent variants are null pointers and must not reach the hash function; their slot
            // gets 0 instead. The hashes are written into s_rows itself, which is why that table
            // isn't const.
            for (int v = 0; v < AnimBankEntry::kVariants; ++v) row.m_pathHashes[v] = row.m_paths[v] ? qzHashString(row.m_paths[v]) : 0;
        }
        // The value carries no meaning; the lambda has to return something to initialise the
        // static that guards the single run.
        return true;
    }();
    (void)s_hashed;
}

// Returns a reference into the static table, valid for the life of the program. An index out of
// range asserts, and if execution continues past the assert, row 0 is returned, so the reference
// is always to a real row.
const AnimBankEntry& AnimBankTable::GetRow(uint32_t row) {
    QZ_ASSERT(row < kRows);
    return Rows()[row < kRows ? row : 0];
}

// Matches the first column alone: "player/TolvinOstrel.anb" gives 0, but
// "player/TolvinOstrelFArm.anb" gives -1 although it sits in the same row.
int32_t AnimBankTable::FindByBasePath(const char* path) { return FindRow(path, false, false); }

// Accepts a base path or any of its variants and leads back to their common row:
// "player/TolvinOstrelFArm.anb" gives 0, just as the base path does.
int32_t AnimBankTable::FindByAnyPath(const char* path) { return FindRow(path, true, false); }

// Takes the base path, not the swapped one, and succeeds when that row has a body swap.
// "NPCs/shieldOstrel.anb" gives 12, while "battle/btShieldOstrel.anb" gives -1 here and 14 from
// FindByBasePath.
int32_t AnimBankTable::FindBodySwapRow(const char* path) { return FindRow(path, false, true); }

// Builds s_milestones from the source rows once, with the same guarded static as the bank table.
void MilestoneTable::Init() {
    static const bool s_hashed = [] {
        for (uint32_t r = 0; r < kRows; ++r) {
            // The braces fill MilestoneEntry by position: required mask, granted mask, name hash.
            // Reordering that struct's fields means reordering these values too.
            s_milestones[r] = {kMilestoneRows[r].required, kMilestoneRows[r].granted, qzHashString(kMilestoneRows[r].name)};
        }
        return true;
    }();
    (void)s_hashed;
}

// Same contract as the bank table's GetRow: an index out of range asserts, then falls back to row
// 0.
const MilestoneEntry& MilestoneTable::GetRow(uint32_t row) {
    Init();
    QZ_ASSERT(row < kRows);
    return s_milestones[row < kRows ? row : 0];
}

// Returns the given flags plus the grants of every row whose required bits are all present. Bits
// are added and never cleared, so applying it again to its own result changes nothing. For
// example, 0xFFF meets both 0x7FF and 0x800 and becomes 0x60FFF, while 0x3FF lacks bit 10 and
// comes back unchanged.
uint32_t MilestoneTable::ApplyGrants(uint32_t progressFlags) {
    Init();
    uint32_t flags = progressFlags;
    for (const MilestoneEntry& row : s_milestones) {
        // The test reads progressFlags, not the growing flags, so the outcome doesn't depend on
        // row order and a bit granted in this call can't satisfy a later row until the next call.
        // The leading check is needed because a mask of 0 would pass the comparison for any input.
        if (row.m_requiredFlags && (progressFlags & row.m_requiredFlags) == row.m_requiredFlags) flags |= row.m_grantedFlags;
    }
    return flags;
}

// Tells where one milestone stands without changing anything; ApplyGrants does the granting. For
// milestone_5, 0x3FF gives kNotReached, 0x7FF gives kGrantable, and 0x207FF gives kNothingToGrant
// because bit 17 is already there.
int32_t MilestoneTable::Query(uint32_t nameHash, uint32_t progressFlags) {
    Init();
    for (const MilestoneEntry& row : s_milestones) {
        if (row.m_nameHash != nameHash) continue;
        // Tested before the grant, so a progress that holds the granted bit but lacks a required
        // one still counts as not reached.
        if ((progressFlags & row.m_requiredFlags) != row.m_requiredFlags) return kNotReached;
        // Covers both rows without a grant and grants already held. milestone_0 to milestone_4
        // require and grant nothing, so they end here whatever the flags. One granted bit present
        // is enough to count as held, which is exact while each row grants a single bit.
        if (!row.m_grantedFlags || (progressFlags & row.m_grantedFlags)) return kNothingToGrant;
        return kGrantable;
    }
    // An unknown name hash gets the same answer as an unmet requirement, so the caller can't tell
    // the two apart.
    return kNotReached;
}
