#include "qzInputMap.h"

#include <cstring>

#include "qzAssert.h"

const char* qzInputMap::Check(const void* image, size_t size) {
    if (!image || size < kHeaderSize) return "shorter than its header";
    const qzInputMap* map = static_cast<const qzInputMap*>(image);
    if (map->m_fixedUp > 1) return "bad fixed-up flag";
    if (map->m_count < 0) return "negative action count";
    // Any offset past the header: FixUp aligns the records.
    if (map->m_offset < kHeaderSize) return "bad action offset";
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
    // The records are read in place as 4-byte words: an array at an offset that is not a multiple of 4 moves
    // down onto the unread bytes before it (the header ends on a multiple of 4).
    if (const uint32_t misalignment = map->m_offset % 4) {
        uint8_t* base = static_cast<uint8_t*>(image);
        memmove(base + map->m_offset - misalignment, base + map->m_offset, size_t(map->m_count) * sizeof(qzInputAction));
        map->m_offset -= misalignment;
    }
    if (map->m_fixedUp == 0) map->m_fixedUp = 1;
    return map;
}
