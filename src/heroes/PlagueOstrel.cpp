#include "heroes/PlagueOstrel.h"

#include <algorithm>

#include "save/SaveData.h"
#include "save/SaveManager.h"

namespace {
constexpr uint32_t kBaseMagic = 50;
constexpr uint32_t kMagicPerUpgrade = 25;
constexpr uint32_t kMaxCountedUpgrades = 2;
}  // namespace

void PlagueOstrel::RefreshMaxMagic(bool updateHud) {
    const uint32_t upgrades = std::min(SaveManager::Get()->GetActiveRecord().uPlayerMagicUpgrade, kMaxCountedUpgrades);
    m_maxMagic = static_cast<uint8_t>(kBaseMagic + kMagicPerUpgrade * upgrades);
    if (updateHud) ++m_meterRefreshes;
}
