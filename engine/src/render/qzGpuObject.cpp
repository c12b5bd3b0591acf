/*
 * Provides the aligned memory for CPU copies and takes a dying object off its registry list.
 */
#include "qzGpuObject.h"

#include <cstdlib>

namespace {
constexpr size_t kGpuCopyAlignment = 16;
}

qzGpuObject::~qzGpuObject() { m_registryNode.Unlink(); }

void* qzGpuAlloc(size_t bytes) {
    // aligned_alloc wants a multiple of the alignment: 20 bytes become 32, and 0 is raised to 16
    // below.
    size_t rounded = (bytes + kGpuCopyAlignment - 1) & ~(kGpuCopyAlignment - 1);
    return std::aligned_alloc(kGpuCopyAlignment, rounded ? rounded : kGpuCopyAlignment);
}

void qzGpuFree(void* block) { std::free(block); }
