// The queue shows one item at a time, counts delays down for all, and reports draining once.
#include <gtest/gtest.h>

#include "qzNotificationQueue.h"

namespace {
// Counts its updates in an int owned by the test, so the count can be read after the queue has
// finished with the item.
struct Item : qzNotificationItem {
    Item(float lifetime, float delay, bool drain, int* updates) : m_updates(updates) {
        m_lifetime = lifetime;
        m_delay = delay;
        m_drain = drain ? 1 : 0;
    }
    void UpdateNotification(float dt, bool first) override {
        ++*m_updates;
        m_first = first;
        // The item uses up its own lifetime, which is how the queue can tell that it has ended.
        m_lifetime -= dt;
    }
    int* m_updates;
    bool m_first = true;
};

int s_drained = 0;
}  // namespace

TEST(qzNotificationQueueTest, ItemsShowInTurnAndTheDrainIsReportedOnce) {
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    s_drained = 0;
    queue->m_drained = [](qzNotificationQueue*) { ++s_drained; };
    int firstUpdates = 0;
    int secondUpdates = 0;
    queue->Push(new Item(1.0f, 0.0f, true, &firstUpdates));
    auto* second = new Item(1.0f, 0.5f, true, &secondUpdates);
    queue->Push(second);
    queue->Update(0.5f);
    EXPECT_EQ(firstUpdates, 1);
    EXPECT_EQ(secondUpdates, 0) << "only the head shows";
    EXPECT_EQ(second->m_delay, 0.0f) << "its delay counts down while it waits";
    // The first item reaches 1.0 - 0.5 - 0.5 = 0 and makes way for the second within the same
    // call.
    queue->Update(0.5f);
    EXPECT_EQ(secondUpdates, 1) << "starts in the frame the first ends";
    // The item is built with m_first true, so false here was passed in by the queue.
    EXPECT_FALSE(second->m_first);
    EXPECT_EQ(s_drained, 0);
    queue->Update(1.0f);
    EXPECT_EQ(s_drained, 1);
    // An empty queue must not report again on later updates.
    queue->Update(1.0f);
    EXPECT_EQ(s_drained, 1);

    // Items without the drain flag pushed on an empty queue report nothing.
    int quietUpdates = 0;
    queue->Push(new Item(0.1f, 0.0f, false, &quietUpdates));
    queue->Update(0.2f);
    EXPECT_EQ(quietUpdates, 1);
    EXPECT_EQ(s_drained, 1);
}
