/*
 * Gives each heap descriptor its mutex and makes the misc heap current; qzMalloc goes straight to
 * malloc and consults none of them.
 */
#include "qzMemory.h"

#include <SDL.h>

#include <cstdlib>

#include "qzAssert.h"

alignas(8) qzHeap qzMemory::s_miscHeap;
qzHeap qzMemory::s_heaps[kHeapCount - 1];
qzHeap* qzMemory::s_currentHeap = nullptr;
bool qzMemory::s_initialised = false;

void qzMemory::Init() {
    // A second pass would overwrite the mutex pointers and lose the first mutexes.
    if (s_initialised) return;
    s_initialised = true;
    qzLog("qzMemory::Init()\n");
    QZ_ASSERT_TEXT(((uintptr_t)&s_miscHeap) % 8 == 0, "( (uintptr_t)s_miscHeap ) % 8 == 0");
    s_miscHeap.m_word = 0;
    s_miscHeap.m_mutex = SDL_CreateMutex();
    for (qzHeap& heap : s_heaps) {
        heap.m_word = 0;
        heap.m_mutex = SDL_CreateMutex();
    }
    s_currentHeap = &s_miscHeap;
}

void* qzMalloc(size_t size) { return malloc(size); }
