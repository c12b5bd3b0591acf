/*
 * Sorts a reveal queue by collecting its list nodes in an array, merging them there bottom-up and
 * relinking the same nodes in the new order, so no entry is copied.
 */
#include "frontend/MapSequence.h"

#include <algorithm>
#include <vector>

void MapSequence::SortQueue(MapSequenceQueue& queue) {
    using Node = qzListNode<MapSequenceEntry>;
    std::vector<Node*> order;
    order.reserve(queue.GetSize());
    for (Node* node = queue.GetHead(); node; node = node->next) order.push_back(node);
    const size_t count = order.size();
    std::vector<Node*> merged(count);
    for (size_t run = 1; run < count; run *= 2) {
        for (size_t start = 0; start < count; start += 2 * run) {
            size_t a = start;
            const size_t aEnd = std::min(start + run, count);
            size_t b = aEnd;
            const size_t bEnd = std::min(start + 2 * run, count);
            size_t out = start;
            while (a < aEnd && b < bEnd) {
                // The <= takes the right run on a tie: equal entries a b c become b a c after the
                // first pass and c b a after the second.
                if (order[b]->owner->m_sortKey <= order[a]->owner->m_sortKey) merged[out++] = order[b++];
                else merged[out++] = order[a++];
            }
            while (a < aEnd) merged[out++] = order[a++];
            while (b < bEnd) merged[out++] = order[b++];
        }
        order.swap(merged);
    }
    // Every node is unlinked before the first is pushed back, so the queue is refilled from empty.
    for (Node* node : order) MapSequenceQueue::Remove(node);
    for (Node* node : order) queue.PushBack(node);
}
