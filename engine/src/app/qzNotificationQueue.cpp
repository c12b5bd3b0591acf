#include "qzNotificationQueue.h"

#include "steam/qzSteamUserStats.h"

namespace {
// Lives for the whole process.
qzNotificationQueue* const s_queue = qzNotificationQueue::Create();
}  // namespace

qzNotificationQueue* qzNotificationQueue::Create() { return new qzNotificationQueue(); }

qzNotificationQueue::~qzNotificationQueue() {
    while (qzNotificationItem* item = m_items.GetFirst()) {
        item->m_queueNode.Unlink();
        delete item;
    }
}

void qzNotificationQueue::UnlockAchievement(uint32_t index, float delay) {
    if (!m_enabled || index >= m_tableCount) return;
    if (m_gate && !m_gate(index)) return;
    if (m_isUnlocked && m_isUnlocked(index)) return;
    if (m_reportToSteam) {
        if (qzSteamUserStats* stats = SteamUserStats()) {
            stats->SetAchievement(m_table[index].apiName);
            stats->StoreStats();
        }
    }
    if (m_notify) m_notify(index, &m_table[index], delay);
}

void qzNotificationQueue::Push(qzNotificationItem* item) {
    if (item->m_drain) m_drainReport = 1;
    else if (m_items.IsEmpty()) m_drainReport = 0;
    m_items.PushBack(&item->m_queueNode);
}

void qzNotificationQueue::Update(float dt) {
    ++m_updateCount;
    bool first = true;
    for (qzNotificationItem* head = m_items.GetFirst(); head; head = m_items.GetFirst()) {
        if (head->m_delay > 0.0f) break;
        head->UpdateNotification(dt, first);
        if (head->m_lifetime > 0.0f) break;
        head->m_queueNode.Unlink();
        delete head;
        first = false;
        if (m_items.IsEmpty() && m_drained && m_drainReport) m_drained(this);
    }
    m_items.ForEach([dt](qzNotificationItem* item) {
        if (item->m_delay > 0.0f) {
            item->m_delay -= dt;
            if (!(item->m_delay > 0.0f)) item->m_delay = 0.0f;
        }
    });
}
