#pragma once
// The achievement service and the queue of on-screen notifications; created before main.
#include <cstdint>

#include "qzSingleton.h"

class qzNotificationQueue : public qzSingleton<qzNotificationQueue> {
public:
    static qzNotificationQueue* Create();

    void Update(float dt);
    // Unlocks are counted and the last index kept until the achievement table and its callbacks come.
    void UnlockAchievement(uint32_t index, float delay);

    uint32_t GetUpdateCount() const { return m_updateCount; }
    uint32_t GetUnlockCount() const { return m_unlockCount; }
    uint32_t GetLastUnlocked() const { return m_lastUnlocked; }

private:
    uint32_t m_updateCount = 0;
    uint32_t m_unlockCount = 0;
    uint32_t m_lastUnlocked = 0;
};
