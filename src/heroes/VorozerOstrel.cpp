#include "heroes/VorozerOstrel.h"

#include <algorithm>

#include "save/SaveData.h"
#include "save/SaveManager.h"

namespace {
constexpr uint32_t kBaseDarkness = 40;
constexpr uint32_t kDarknessPerUpgrade = 20;
constexpr uint32_t kMaxCountedUpgrades = 3;
}  // namespace

void VorozerOstrel::RefreshMaxDarkness(bool updateHud) {
    if (!m_alternateForm) {
        const uint32_t upgrades =
            std::min(SaveManager::Get()->GetActiveRecord().uPlayerMagicUpgrade, kMaxCountedUpgrades);
        m_maxMagic = static_cast<uint8_t>(kBaseDarkness + kDarknessPerUpgrade * upgrades);
    }
    m_magic = m_maxMagic;
    if (updateHud) ++m_meterRefreshes;
}
