#pragma once
// The achievement service and the queue of on-screen notifications; created before main.
#include <cstdint>

#include "qzSingleton.h"

class qzNotificationQueue : public qzSingleton<qzNotificationQueue> {
public:
    static qzNotificationQueue* Create();

    void Update(float dt);

    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    uint32_t m_updateCount = 0;
};
