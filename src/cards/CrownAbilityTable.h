#pragma once
// The thirty crown abilities in the order the crown menu shows them: category by category (health, scepter,
// spin, bash, juice, safety, fancy), level by level. Each is an item of the item table; its icon is frame
// level - 1 of its category's sequence in the crown bank.
#include <cstdint>
#include <string>

namespace CrownAbilityTable {
constexpr const char* kBank = "cards/crownSlots.anb";
constexpr int32_t kCategories = 7;
constexpr int32_t kShownLevels = 4;  // the grid and the bars show the first four of a category

struct Entry {
    int32_t item;
    int32_t category;
    int32_t level;  // 1 ..
};

inline constexpr Entry kEntries[] = {
    {181, 0, 1}, {182, 0, 2}, {183, 0, 3}, {184, 0, 4},                              // health
    {189, 1, 1}, {190, 1, 2}, {191, 1, 3}, {192, 1, 4},                              // scepter
    {193, 2, 1}, {194, 2, 2}, {195, 2, 3}, {196, 2, 4},                              // spin
    {173, 3, 1}, {174, 3, 2}, {175, 3, 3}, {176, 3, 4},                              // bash
    {177, 4, 1}, {178, 4, 2}, {179, 4, 3}, {180, 4, 4},                              // juice
    {185, 5, 1}, {186, 5, 2}, {187, 5, 3}, {188, 5, 4},                              // safety
    {197, 6, 1}, {198, 6, 2}, {199, 6, 3}, {200, 6, 4}, {201, 6, 5}, {202, 6, 6},  // fancy
};
constexpr int32_t kEntryCount = int32_t(sizeof(kEntries) / sizeof(kEntries[0]));

inline constexpr const char* kIconSequences[kCategories] = {"healthIcons", "scepterIcons", "spinIcons", "chargeIcons",
                                                            "juiceIcons",  "safetyIcons",  "fancyIcons"};

// The entry of a category's level (1 ..), null when there is none.
inline const Entry* Find(int32_t category, int32_t level) {
    for (const Entry& entry : kEntries) {
        if (entry.category == category && entry.level == level) return &entry;
    }
    return nullptr;
}

// The category's name key ("crownmenu_ability_1" .. "_7") and an entry's title and description keys.
inline std::string CategoryKey(int32_t category) { return "crownmenu_ability_" + std::to_string(category + 1); }
inline std::string TitleKey(const Entry& entry) {
    return "crown_abl_title_" + std::to_string(entry.category + 1) + "_" + std::to_string(entry.level);
}
inline std::string DescriptionKey(const Entry& entry) {
    return "crown_abl_desc_" + std::to_string(entry.category + 1) + "_" + std::to_string(entry.level);
}
}  // namespace CrownAbilityTable
