#include "qzInputMap.h"

#include "qzAssert.h"

const char* qzInputMap::Check(const void* image, size_t size) {
    if (!image || size < kHeaderSize) return "shorter than its header";
    const qzInputMap* map = static_cast<const qzInputMap*>(image);
    if (map->m_fixedUp > 1) return "bad fixed-up flag";
    if (map->m_count < 0) return "negative action count";
    // The records are read in place as 4-byte words, and never over the header.
    if (map->m_offset < kHeaderSize || map->m_offset % 4 != 0) return "bad action offset";
    if (map->m_offset > size) return "action offset past the end";
    if (static_cast<uint64_t>(map->m_count) * sizeof(qzInputAction) > size - map->m_offset) {
        return "action count past the end";
    }
    return nullptr;
}

qzInputMap* qzInputMap::FixUp(void* image, size_t size, const char* path) {
    const char* fault = Check(image, size);
    if (fault) {
        QZ_ASSERT_TEXT(false, "qzInputMap::Check", "\"%s\" is damaged: %s\n", path, fault);
        return nullptr;
    }
    qzInputMap* map = static_cast<qzInputMap*>(image);
    if (map->m_fixedUp == 0) map->m_fixedUp = 1;
    return map;
}
