/*
 * Hits raise a count while the window opened by the first runs down in Update, which zeroes both
 * at its end.
 */
#include "stage/BounceStreakCounter.h"

#include "qzNotificationQueue.h"

uint32_t BounceStreakCounter::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void BounceStreakCounter::Update(float dt) {
    if (m_timeLeft <= 0.0f) return;
    m_timeLeft -= dt;
    if (m_timeLeft <= 0.0f) {
        m_count = 0;
        m_timeLeft = 0.0f;
    }
}

void BounceStreakCounter::RegisterHit() {
    ++m_count;  // 8 bits, wrapping
    if (m_timeLeft <= 0.0f) {
        m_timeLeft = kWindow;  // the first hit opens the window
        return;
    }
    // Equality keeps the sixth hit from unlocking again.
    if (m_count == kHitsToUnlock) qzNotificationQueue::Get()->UnlockAchievement(kAchievementSuperSphere, 0.0f);
}
