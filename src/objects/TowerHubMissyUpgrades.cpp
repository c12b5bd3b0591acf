/*
 * Fills a fixed array with one icon for each open upgrade row when built, then updates those icons
 * from the state machine's callback. IsRowOpen is the single test for both: it chooses the icons
 * at the start and hides them later. Icons are not added or moved after construction, so a row
 * that opens later gets none until the object is built again.
 */
#include "objects/TowerHubMissyUpgrades.h"

#include "combat/HitInfo.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"

TowerHubMissyUpgrades::TowerHubMissyUpgrades(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("TowerHubMissyUpgrades", env, spawnPoint, position), m_stateMachine(this) {
    SetCullModeFromSpawn();
    m_stateMachine.RequestState(0);
    AddComponent(&m_stateMachine, false);
    SetPosition(position);

    const SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    m_iconCount = 0;
    for (int32_t row = 0; row < int32_t(sizeof kUpgrades / sizeof kUpgrades[0]); ++row) {
        if (!IsRowOpen(row, save)) continue;
        UpgradeIcon& icon = m_icons[m_iconCount];
        icon.Init(this, kUpgrades[row].ticketBit < 6, m_iconCount);
        icon.m_row = row;
        ++m_iconCount;
    }
    // A second pass is needed because the total is known only after the first: each icon gets the
    // final count before it starts.
    for (int32_t i = 0; i < m_iconCount; ++i) {
        m_icons[i].m_count = m_iconCount;
        m_icons[i].Start();
    }
}

TowerHubMissyUpgrades::~TowerHubMissyUpgrades() { RemoveComponent(&m_stateMachine); }

bool TowerHubMissyUpgrades::IsRowOpen(int32_t row, const SaveSlotRecord& save) {
    SaveSlotRecord& slot = const_cast<SaveSlotRecord&>(save);
    const UpgradeRow& upgrade = kUpgrades[row];
    // A taken ticket closes the row first, so a later cycle does not bring it back.
    if ((save.uMealTicketCollected >> upgrade.ticketBit) & 1u) return false;
    if (SaveSlotFields::CycleWord(slot) > 0) return true;
    const uint32_t bits = tqEnv::GetStageBit(upgrade.gameState);
    return (SaveSlotFields::StoryFlags(slot) & bits) == bits;
}

void TowerHubMissyUpgrades::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

void TowerHubMissyUpgrades::OnStateUpdate() {
    const SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    // A hidden icon keeps its slot and is still updated, so the other icons' indexes stay valid.
    for (int32_t i = 0; i < m_iconCount; ++i) {
        UpgradeIcon& icon = m_icons[i];
        icon.Update(m_frameDt);
        // A ticket taken meanwhile hides its icon for good.
        if (!IsRowOpen(icon.m_row, save)) icon.m_pAnim->SetVisible(false);
    }
}
