#pragma once
// Little-endian words of loaded files, read and written wherever they lie: the buffers are only 4-byte
// aligned and damaged files put words anywhere, so no word is touched through a cast pointer.
#include <cstdint>
#include <cstring>

template <typename T>
inline T qzReadUnaligned(const void* at) {
    T value;
    memcpy(&value, at, sizeof(value));
    return value;
}

inline uint16_t qzReadU16(const void* at) { return qzReadUnaligned<uint16_t>(at); }
inline uint32_t qzReadU32(const void* at) { return qzReadUnaligned<uint32_t>(at); }
inline uint64_t qzReadU64(const void* at) { return qzReadUnaligned<uint64_t>(at); }
inline float qzReadF32(const void* at) { return qzReadUnaligned<float>(at); }

inline void qzWriteU32(void* at, uint32_t value) { memcpy(at, &value, sizeof(value)); }
inline void qzWriteU64(void* at, uint64_t value) { memcpy(at, &value, sizeof(value)); }
