#include "hud/RelicUsage.h"

#include "qzNotificationQueue.h"

void MarkRelicUsed(int32_t kind) {
    if (kind < 0 || kind >= 32) return;
    const uint32_t bit = 1u << kind;
    if (RelicUsage::s_usedMask & bit) return;
    RelicUsage::s_usedMask |= bit;
    if ((RelicUsage::s_usedMask & RelicUsage::kAllRelicsMask) == RelicUsage::kAllRelicsMask) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
            queue->UnlockAchievement(RelicUsage::kAchievementAllRelics, 0.0f);
        }
    }
}
