#pragma once
// Records every achievement unlock that reaches the notification queue's notify callback while it lives, with
// a table of the given length and no platform report.
#include <cstdint>
#include <vector>

#include "qzNotificationQueue.h"

class qzUnlockWatch {
public:
    explicit qzUnlockWatch(uint32_t tableLength = 32) : m_rows(tableLength) {
        Unlocked().clear();
        qzNotificationQueue* queue = qzNotificationQueue::Get();
        queue->SetTable(m_rows.data(), tableLength);
        queue->m_reportToSteam = 0;
        queue->m_notify = [](uint32_t index, const qzAchievementRow*, float) { Unlocked().push_back(index); };
    }
    ~qzUnlockWatch() {
        qzNotificationQueue::Get()->m_notify = nullptr;
        qzNotificationQueue::Get()->SetTable(nullptr, 0);
    }
    qzUnlockWatch(const qzUnlockWatch&) = delete;
    qzUnlockWatch& operator=(const qzUnlockWatch&) = delete;

    static std::vector<uint32_t>& Unlocked() {
        static std::vector<uint32_t> s_unlocked;
        return s_unlocked;
    }

private:
    std::vector<qzAchievementRow> m_rows;
};
