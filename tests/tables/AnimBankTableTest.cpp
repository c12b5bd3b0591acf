/*
 * Checks two lookup tables against values written out by hand. For the animation banks it first
 * proves that the base paths are unique, which lets a base path stand for one row, then runs the
 * three path searches over the same inputs and confirms that four bosses name their own rows. For
 * the milestones it feeds flag words to the grant step and to the by-name query. The tests only
 * read the tables, so they can run in any order.
 */
#include "tables/AnimBankTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bosses/BoltBoss.h"
#include "bosses/HatOstrelBoss.h"
#include "bosses/KestrinBoss.h"
#include "bosses/ZubazBoss.h"
#include "qzHashString.h"

TEST(AnimBankTable, BasePathsAreDistinctAndEachLookupSearchesItsColumns) {
    std::set<std::string> bases;
    // Each path is copied into a std::string, so a row with a null base path would break here.
    // Duplicates collapse in the set, leaving its size below kRows.
    for (uint32_t row = 0; row < AnimBankTable::kRows; ++row) bases.insert(AnimBankTable::GetRow(row).m_paths[0]);
    EXPECT_EQ(bases.size(), size_t(AnimBankTable::kRows));
    EXPECT_EQ(AnimBankTable::GetRow(17).m_pathHashes[1], qzHashString("enemies/blackOstrelBSwap.anb"));
    EXPECT_EQ(AnimBankTable::GetRow(17).m_pathHashes[2], 0u);

    // A body-swap path is found by the any-column search alone: TolvinOstrelBSwap.anb gives row 0
    // there and -1 from the other two. FindBodySwapRow takes the base path and gives its row only
    // if that row has a variant.
    const struct {
        const char* path;
        int32_t base, any, bodySwap;
    } cases[] = {
        {"player/TolvinOstrel.anb", 0, 0, 0},
        {"player/TolvinOstrelBSwap.anb", -1, 0, -1},
        {"enemies/vorozerOstrelEndingJS.anb", -1, 39, -1},
        {"playerVorozer/vorozerOstrel.anb", 42, 42, -1},  // no body-swap variant
        {"dialogue/charPortraitGildmail.anb", 89, 89, 89},
        {"battle/btGildMailDrg.anb", -1, 88, -1},
        {"not/in/table.anb", -1, -1, -1},
        {nullptr, -1, -1, -1},
    };
    for (const auto& c : cases) {
        const char* name = c.path ? c.path : "null";
        EXPECT_EQ(AnimBankTable::FindByBasePath(c.path), c.base) << name;
        EXPECT_EQ(AnimBankTable::FindByAnyPath(c.path), c.any) << name;
        EXPECT_EQ(AnimBankTable::FindBodySwapRow(c.path), c.bodySwap) << name;
    }
}

// A boss looks its bank up by row (a body swap may name another file there): the row must be its own bank's, or it
// plays on a bank without its sequences and body boxes.
TEST(AnimBankTable, EachBossesRowHoldsItsOwnBank) {
    const struct {
        const char* bank;
        uint32_t row;
    } bosses[] = {{KestrinBoss::kBank, KestrinBoss::kBankRow}, {ZubazBoss::kBank, ZubazBoss::kBankRow},
                  {BoltBoss::kBank, BoltBoss::kBankRow}, {HatOstrelBoss::kBank, HatOstrelBoss::kBankRow}};
    // A bank missing from the base column gives -1, which no row number equals.
    for (const auto& boss : bosses) EXPECT_EQ(AnimBankTable::FindByBasePath(boss.bank), int32_t(boss.row)) << boss.bank;
}

TEST(MilestoneTable, EnteringTheMapGrantsWhatTheFlagsOnEntryReach) {
    // All of bits 0 to 10 (0x7FF) are needed to add 0x20000, so 0x7FE, lacking only bit 0, comes
    // back unchanged. Bit 11 (0x800) alone adds 0x40000. The input bits are kept in each result.
    const uint32_t cases[][2] = {
        {0xFFF, 0xFFF | 0x20000 | 0x40000},
        {0x7FE, 0x7FE},
        {0x7FF, 0x7FF | 0x20000},
        {0x800, 0x800 | 0x40000},
        {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(MilestoneTable::ApplyGrants(c[0]), c[1]) << std::hex << c[0];
    EXPECT_EQ(MilestoneTable::GetRow(5).m_nameHash, qzHashString("milestone_5"));
}

// The answer depends on the flags as well as the name. For milestone_5, 0x7FE is not reached,
// 0x7FF is grantable, and 0x207FF has nothing to grant because 0x20000 is already set.
TEST(MilestoneTable, QueryByName) {
    const struct {
        const char* name;
        uint32_t flags;
        int32_t answer;
    } cases[] = {
        {"milestone_0", 0, MilestoneTable::kNothingToGrant},
        {"milestone_4", 0xFFFFFFFF, MilestoneTable::kNothingToGrant},
        {"milestone_5", 0x7FE, MilestoneTable::kNotReached},
        {"milestone_5", 0x7FF, MilestoneTable::kGrantable},
        {"milestone_5", 0x207FF, MilestoneTable::kNothingToGrant},
        {"milestone_6", 0x800, MilestoneTable::kGrantable},
        {"milestone_7", 0xFFFFFFFF, MilestoneTable::kNotReached},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MilestoneTable::Query(qzHashString(c.name), c.flags), c.answer) << c.name << std::hex << " 0x" << c.flags;
    }
}
