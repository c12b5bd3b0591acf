/*
 * Keeps handlers in a fixed table of slots, with a separate list of slot pointers giving the
 * calling order. Adding fills a free slot and puts it at the front or back of that list; the
 * slot's address is the handle used to remove it. Raising copies the ordered handlers under the
 * lock and calls them after letting it go.
 */
#include "qzExceptionHandler.h"

#include <mutex>

namespace {
constexpr int kMaxHandlers = 16;

struct HandlerSlot {
    qzExceptionHandlerFn handler;
};

// Handlers may be added at start-up and exit while another thread raises.
std::mutex s_lock;
HandlerSlot s_slots[kMaxHandlers];
HandlerSlot* s_order[kMaxHandlers];
int s_count = 0;
}  // namespace

void* qzExceptionAddHandler(bool first, qzExceptionHandlerFn handler) {
    if (!handler) return nullptr;
    std::lock_guard<std::mutex> hold(s_lock);
    HandlerSlot* slot = nullptr;
    for (HandlerSlot& s : s_slots) {
        // A null handler marks a free slot, which is why null is refused above.
        if (!s.handler) {
            slot = &s;
            break;
        }
    }
    if (!slot || s_count == kMaxHandlers) return nullptr;
    slot->handler = handler;
    if (first) {
        // Shifts from the back so that no entry is overwritten before it is moved.
        for (int i = s_count; i > 0; --i) s_order[i] = s_order[i - 1];
        s_order[0] = slot;
    } else {
        s_order[s_count] = slot;
    }
    ++s_count;
    return slot;
}

bool qzExceptionRemoveHandler(void* handle) {
    std::lock_guard<std::mutex> hold(s_lock);
    for (int i = 0; i < s_count; ++i) {
        if (s_order[i] != handle) continue;
        s_order[i]->handler = nullptr;
        for (int j = i + 1; j < s_count; ++j) s_order[j - 1] = s_order[j];
        --s_count;
        return true;
    }
    return false;
}

long qzExceptionRaise(uint32_t code) {
    // Calling from a copy lets a handler add or remove handlers without deadlocking on the mutex;
    // such changes count from the next raise.
    qzExceptionHandlerFn handlers[kMaxHandlers];
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        for (int i = 0; i < s_count; ++i) handlers[count++] = s_order[i]->handler;
    }
    const qzExceptionInfo info = {code};
    for (int i = 0; i < count; ++i)
        if (handlers[i](&info) == kExceptionContinueExecution) return kExceptionContinueExecution;
    return kExceptionContinueSearch;
}
