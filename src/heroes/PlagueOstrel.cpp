#include "heroes/PlagueOstrel.h"

#include <algorithm>

#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"

namespace {
constexpr uint32_t kBaseMagic = 50;
constexpr uint32_t kMagicPerUpgrade = 25;
constexpr uint32_t kPlagueMaxUpgrades = 2;

struct ArcanaCost {
    uint32_t item;
    int32_t cost;
    uint32_t freeCode;  // the name code that makes it cost nothing
};
constexpr ArcanaCost kArcanaCosts[] = {{90, 25, 10}, {91, 73, 7}, {92, 25, 14}, {93, 60, 11}, {94, 25, 6},
                                       {95, 50, 15}, {96, 75, 9}, {97, 20, 8},  {98, 10, 13}};
constexpr uint8_t kCappedOutfit = 6;
constexpr int32_t kCappedCost = 25;
}  // namespace

void PlagueOstrel::RefreshMaxMagic(bool updateHud) {
    const uint32_t upgrades = std::min(SaveManager::Get()->GetActiveRecord().uPlayerMagicUpgrade, kPlagueMaxUpgrades);
    m_maxMagic = static_cast<uint8_t>(kBaseMagic + kMagicPerUpgrade * upgrades);
    if (updateHud) ++m_meterRefreshes;
}

int32_t PlagueOstrel::GetArcanaCost() const {
    if (m_infiniteMagic) return 0;
    const uint32_t item = SaveManager::Get()->GetActiveRecord().rPlayerEquipment[4];
    for (const ArcanaCost& row : kArcanaCosts) {
        if (row.item != item) continue;
        if (SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(row.freeCode)) return 0;
        return m_armour == kCappedOutfit ? std::min(row.cost, kCappedCost) : row.cost;
    }
    return 0;
}
