#include "frontend/AchievementsEnv.h"

#include "framework/Achievements.h"
#include "framework/SaveData.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"

namespace {
constexpr uint32_t kGroupCountedAsCrowned = 6;
constexpr uint32_t kCrownedGroup = 4;

// Edition 0 holds every campaign, editions 1 to 3 one each, editions 4 and 5 none of the three.
bool HoldsCampaign(int32_t edition, uint32_t group) { return edition == 0 || edition == int32_t(group) + 1; }
}  // namespace

uint32_t AchievementsEnv::GetTabs(int32_t edition, uint32_t (&groups)[kMaxTabs]) {
    uint32_t count = 0;
    for (uint32_t group = 0; group < kMaxTabs; ++group) {
        if (HoldsCampaign(edition, group)) groups[count++] = group;
    }
    return count;
}

AchievementsEnv::Counts AchievementsEnv::Count(int32_t edition) {
    Counts counts;
    const qzAchievementRow* table = Achievements::GetTable();
    const SaveGlobalBlock& save = SaveData::GetGlobalBlock();
    for (uint32_t a = 0; a < Achievements::kCount; ++a) {
        uint32_t group = table[a].campaignGroup == kGroupCountedAsCrowned ? kCrownedGroup : table[a].campaignGroup;
        if (group >= kGroups) continue;
        const bool unlocked = save.uAchievementUnlocked[a] != 0;
        ++counts.total[group];
        if (unlocked) ++counts.unlocked[group];
        if (group < kMaxTabs && HoldsCampaign(edition, group)) {
            ++counts.overallTotal;
            if (unlocked) ++counts.overallUnlocked;
        }
    }
    for (uint32_t g = 0; g < kGroups; ++g) counts.pages[g] = (counts.total[g] + kPerPage - 1) / kPerPage;
    return counts;
}

float AchievementsEnv::GetFirstRowY() {
    return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji ? 7.22f : 7.52f;
}
