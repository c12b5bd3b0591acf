#pragma once
// Two constant tables the whole program shares. The anim-bank table lists the banks of the characters whose look
// can change, each with the path of every appearance variant; callers name a row by its number. The milestone
// table names the world map's milestones with the progress flags each needs and grants.
#include <cstdint>

struct AnimBankEntry {
    static constexpr int kVariants = 5;  // 0 base, 1 body swap, 2 armour/reaper form, 3 fish, 4 unused
    int32_t m_group;                     // one appearance choice per group and player
    bool m_hasBodySwap;                  // presence lookups by path consider only these rows
    const char* m_paths[kVariants];
    uint32_t m_pathHashes[kVariants];    // 0 where the column has no path
    int32_t m_id;
};

class AnimBankTable {
public:
    static constexpr uint32_t kRows = 90;

    // Computes the hash columns; lookups call it themselves, start-up calls it before any of them.
    static void Init();
    static const AnimBankEntry& GetRow(uint32_t row);
    // The first row whose base path is path, or -1.
    static int32_t FindByBasePath(const char* path);
    // The first row with path in any column, or -1.
    static int32_t FindByAnyPath(const char* path);
    // As FindByBasePath among the rows that have a body-swap variant.
    static int32_t FindBodySwapRow(const char* path);
};

struct MilestoneEntry {
    uint32_t m_requiredFlags;
    uint32_t m_grantedFlags;
    uint32_t m_nameHash;
};

class MilestoneTable {
public:
    static constexpr uint32_t kRows = 7;
    enum Answer : int32_t { kGrantable = 1, kNothingToGrant = 0, kNotReached = 2 };

    static void Init();
    static const MilestoneEntry& GetRow(uint32_t row);
    // Progress flags after entering the map: every row whose non-zero requirement the flags wholly hold adds
    // its grant. The requirements are tested against the flags as they were on entry.
    static uint32_t ApplyGrants(uint32_t progressFlags);
    // kNotReached when no row has the hash or its requirement is not all set; kNothingToGrant when it grants
    // nothing or any granted flag is already set; else kGrantable.
    static int32_t Query(uint32_t nameHash, uint32_t progressFlags);
};
