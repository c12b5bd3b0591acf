#pragma once
// Little-endian words of loaded files, read and written wherever they lie: the buffers are only 4-byte
// aligned and damaged files put words anywhere, so no word is touched through a cast pointer.
#include <cstdint>
#include <cstring>

inline uint16_t qzReadU16(const void* at) {
    uint16_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

inline float qzReadF32(const void* at) {
    float value;
    memcpy(&value, at, sizeof(value));
    return value;
}

inline uint32_t qzReadU32(const void* at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

inline uint64_t qzReadU64(const void* at) {
    uint64_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

inline void qzWriteU32(void* at, uint32_t value) { memcpy(at, &value, sizeof(value)); }
inline void qzWriteU64(void* at, uint64_t value) { memcpy(at, &value, sizeof(value)); }
