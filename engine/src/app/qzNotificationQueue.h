#pragma once
// The achievement service and the queue of on-screen notifications; created before main. Game code unlocks
// an achievement by index; the game's callbacks decide whether it counts, Steam hears of it, and the game
// usually pushes a pop-up. Items show one at a time, each after its delay and for its lifetime.
#include <cstdint>

#include "qzList.h"
#include "qzObject.h"
#include "qzSingleton.h"

// A row of the game's achievement table; the queue reads only the Steam name.
struct qzAchievementRow {
    uint32_t index;
    const char* apiName;
    const char* iconBank;
    const char* iconSequence;
    uint32_t reserved;
    uint32_t campaignGroup;
};

class qzNotificationItem : public qzComponent {
public:
    void Update(float dt) override { UpdateNotification(dt, true); }
    // first: no item ended before this one in the same update.
    virtual void UpdateNotification(float dt, bool first) { (void)first; m_lifetime -= dt; }

    qzListNode<qzNotificationItem> m_queueNode{this};
    float m_lifetime = 0.0f;  // seconds
    float m_delay = 0.0f;     // seconds
    uint8_t m_drain = 0;      // the queue reports its draining once this item has gone
};

class qzNotificationQueue : public qzSingleton<qzNotificationQueue> {
public:
    using GateFn = bool (*)(uint32_t index);
    using UnlockedFn = bool (*)(uint32_t index);
    using DrainedFn = void (*)(qzNotificationQueue* queue);
    using NotifyFn = void (*)(uint32_t index, const qzAchievementRow* row, float delay);

    static qzNotificationQueue* Create();
    ~qzNotificationQueue();

    void UnlockAchievement(uint32_t index, float delay);
    // The queue owns the item until it is destroyed in Update.
    void Push(qzNotificationItem* item);
    void Update(float dt);

    // Indexes outside the table are ignored.
    void SetTable(const qzAchievementRow* rows, uint32_t count) {
        m_table = rows;
        m_tableCount = rows ? count : 0;
    }
    const qzAchievementRow* GetTable() const { return m_table; }
    uint32_t GetTableCount() const { return m_tableCount; }
    uint32_t GetUpdateCount() const { return m_updateCount; }
    uint32_t GetItemCount() const { return m_items.GetSize(); }
    qzNotificationItem* GetHead() const { return m_items.GetFirst(); }

    uint8_t m_enabled = 1;  // cleared for files that used alternative modes, for the rest of the run
    uint8_t m_reportToSteam = 1;
    GateFn m_gate = nullptr;
    UnlockedFn m_isUnlocked = nullptr;
    DrainedFn m_drained = nullptr;
    NotifyFn m_notify = nullptr;

private:
    const qzAchievementRow* m_table = nullptr;
    uint32_t m_tableCount = 0;
    qzList<qzNotificationItem> m_items;
    uint8_t m_drainReport = 1;
    uint32_t m_updateCount = 0;
};
