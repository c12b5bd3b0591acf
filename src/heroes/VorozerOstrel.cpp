#include "heroes/VorozerOstrel.h"

#include <algorithm>

#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "hud/RelicHUD.h"
#include "save/SessionManager.h"
#include "qzPhysicsCharacter.h"

namespace {
constexpr uint32_t kBaseDarkness = 40;
constexpr uint32_t kDarknessPerUpgrade = 20;
constexpr uint32_t kMaxCountedUpgrades = 3;
constexpr int32_t kFirstHealthRelic = 20, kLastHealthRelic = 22;  // paid with health in the alternate form
}  // namespace

void VorozerOstrel::SetUpRailRiding(Player& rider) {
    RailListener& rail = rider.m_rail;
    rail.m_pEnv = rider.GetGameEnv();
    rail.m_pPhysics = rider.GetBody();
    const float halfWidth = rail.m_pPhysics ? rail.m_pPhysics->GetHalfExtents().x : 0.0f;
    rail.m_boxHalfExtents = qzVec3(halfWidth, kRailFootHalfHeight, 0.0f);
    // The body sits the sprite height above its feet: the box's centre is 0.4 above them.
    rail.m_boxOffset = qzVec3(0.0f, rider.SpriteHeight() - kRailFootHalfHeight, 0.0f);
    const bool fast = SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(kNameCodeFastRails);
    rail.m_speedScale = fast ? 2.0f : 1.0f;
    rail.SetEnabled(true);
}

void VorozerOstrel::RefreshMaxDarkness(bool updateHud) {
    if (!m_alternateForm) {
        const uint32_t upgrades =
            std::min(SaveManager::Get()->GetActiveRecord().uPlayerMagicUpgrade, kMaxCountedUpgrades);
        m_maxMagic = static_cast<uint8_t>(kBaseDarkness + kDarknessPerUpgrade * upgrades);
    }
    m_magic = m_maxMagic;
    if (updateHud) ++m_meterRefreshes;
}

bool VorozerOstrel::IsRelicUnaffordable() const {
    if (m_alternateForm) {
        if (m_subWeapon < kFirstHealthRelic || m_subWeapon > kLastHealthRelic) return false;
        const uint8_t cost = m_infiniteMagic ? 0 : GetRelicMagicCost(m_subWeapon, true);
        return m_combat.m_health < float(cost);
    }
    if (m_infiniteMagic) return false;
    return m_magic < GetRelicMagicCost(m_subWeapon, true);
}
