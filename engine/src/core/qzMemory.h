#pragma once
// The engine's heap descriptors, prepared at boot. All memory comes from the C runtime; the descriptors only
// give paged vectors a heap tag.
#include <cstddef>
#include <cstdint>

struct SDL_mutex;

struct qzHeap {
    uint32_t m_word = 0;  // set to 0 at Init; nothing else uses it
    SDL_mutex* m_mutex = nullptr;
};

class qzMemory {
public:
    // Once, from qzApp::Boot; later calls do nothing.
    static void Init();
    static qzHeap* GetCurrentHeap() { return s_currentHeap; }
    // The misc heap's address is the tag paged vectors record.
    static qzHeap* GetMiscHeap() { return &s_miscHeap; }

    static constexpr int kHeapCount = 3;

private:
    alignas(8) static qzHeap s_miscHeap;
    static qzHeap s_heaps[kHeapCount - 1];
    static qzHeap* s_currentHeap;
    static bool s_initialised;
};

void* qzMalloc(size_t size);
