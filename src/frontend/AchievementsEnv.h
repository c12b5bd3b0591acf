#pragma once
// The achievements checklist: tabs by campaign of the edition, four entries to a page, counts and percentages.
#include <cstdint>

class AchievementsEnv {
public:
    static constexpr uint32_t kGroups = 5;
    static constexpr uint32_t kMaxTabs = 3;
    static constexpr uint32_t kPerPage = 4;

    struct Counts {
        uint32_t total[kGroups] = {};
        uint32_t unlocked[kGroups] = {};
        uint32_t pages[kGroups] = {};
        uint32_t overallTotal = 0;
        uint32_t overallUnlocked = 0;
    };

    // The campaign groups with a tab in the edition, in order; answers the tab count.
    static uint32_t GetTabs(int32_t edition, uint32_t (&groups)[kMaxTabs]);
    // Per group and over the campaigns the edition holds, from the saved unlocked flags.
    static Counts Count(int32_t edition);
    static uint32_t Percent(uint32_t unlocked, uint32_t total) { return total ? uint32_t(float(unlocked) / float(total) * 100.0f) : 0; }
    static float GetFirstRowY();
};
