#pragma once
// A file's bytes in a 4-byte-aligned buffer of exactly their size, as a whole-file read gives them, and the
// little-endian pokes tests use to damage a file.
#include <cstring>

#include "fixture/qzFixtureKit.h"
#include "qzFileReader.h"

struct qzFileBuffer {
    explicit qzFileBuffer(const fixture::Bytes& bytes) : size(uint32_t(bytes.size())) {
        data = qzFileReader::AllocBuffer(size);
        if (size) memcpy(data, bytes.data(), size);
    }
    ~qzFileBuffer() { qzFileReader::FreeBuffer(data); }
    qzFileBuffer(const qzFileBuffer&) = delete;
    qzFileBuffer& operator=(const qzFileBuffer&) = delete;

    fixture::Bytes Copy() const { return fixture::Bytes(data, data + size); }

    uint8_t* data;
    uint32_t size;
};

inline void PutU32(fixture::Bytes& bytes, size_t at, uint32_t value) { memcpy(&bytes.at(at + 3) - 3, &value, 4); }
inline void PutU64(fixture::Bytes& bytes, size_t at, uint64_t value) { memcpy(&bytes.at(at + 7) - 7, &value, 8); }
inline uint32_t GetU32(const fixture::Bytes& bytes, size_t at) {
    uint32_t value;
    memcpy(&value, &bytes.at(at + 3) - 3, 4);
    return value;
}
inline uint64_t GetU64(const fixture::Bytes& bytes, size_t at) {
    uint64_t value;
    memcpy(&value, &bytes.at(at + 7) - 7, 8);
    return value;
}

// One damaged word of a file: what is wrong, where, the value written and its width (4 or 8 bytes).
struct qzBytePoke {
    const char* fault;
    size_t at;
    uint64_t value;
    int width;
};

inline fixture::Bytes Poked(fixture::Bytes bytes, const qzBytePoke& poke) {
    if (poke.width == 4) PutU32(bytes, poke.at, uint32_t(poke.value));
    else PutU64(bytes, poke.at, poke.value);
    return bytes;
}
