/*
 * Creates the process-wide notification queue during static initialisation and counts updates and
 * unlock requests; the float arguments are ignored.
 */
#include "qzNotificationQueue.h"

namespace {
// Lives for the whole process.
qzNotificationQueue* const s_queue = qzNotificationQueue::Create();
}  // namespace

qzNotificationQueue* qzNotificationQueue::Create() { return new qzNotificationQueue(); }

void qzNotificationQueue::Update(float) { ++m_updateCount; }

void qzNotificationQueue::UnlockAchievement(uint32_t index, float) {
    ++m_unlockCount;
    m_lastUnlocked = index;
}
