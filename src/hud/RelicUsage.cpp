/*
 * Keeps a per-save bit set of the relic kinds used and unlocks an achievement once kinds 1 to 10
 * are all in it.
 */
#include "hud/RelicUsage.h"

#include "save/SaveManager.h"
#include "qzNotificationQueue.h"

void RelicUsage::Reset() { SaveManager::Get()->GetActiveRecord().uSubweaponTypeKill = 0; }

uint32_t RelicUsage::GetUsedMask() { return SaveManager::Get()->GetActiveRecord().uSubweaponTypeKill; }

void MarkRelicUsed(int32_t kind) {
    if (kind < 0 || kind >= 32) return;
    uint32_t& used = SaveManager::Get()->GetActiveRecord().uSubweaponTypeKill;
    const uint32_t before = used;
    used |= 1u << kind;
    // Only a newly set bit gets past here, so repeated use queues nothing.
    if (used == before || (used & RelicUsage::kAllRelicsMask) != RelicUsage::kAllRelicsMask) return;
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
        queue->UnlockAchievement(RelicUsage::kAchievementAllRelics, 0.0f);
    }
}
