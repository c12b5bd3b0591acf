#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qzHashDetail {
constexpr uint32_t kInitialValue = 123456789u;

constexpr uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

constexpr void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c; a ^= Rot(c, 4);  c += b;
    b -= a; b ^= Rot(a, 6);  a += c;
    c -= b; c ^= Rot(b, 8);  b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4);  b += a;
}

constexpr void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b; c -= Rot(b, 14);
    a ^= c; a -= Rot(c, 11);
    b ^= a; b -= Rot(a, 25);
    c ^= b; c -= Rot(b, 16);
    a ^= c; a -= Rot(c, 4);
    b ^= a; b -= Rot(a, 14);
    c ^= b; c -= Rot(b, 24);
}

// Little-endian word at any alignment, byte by byte so that it also runs at compile time.
constexpr uint32_t Word(const char* p, size_t bytes) {
    uint32_t word = 0;
    for (size_t i = 0; i < bytes; ++i) word |= uint32_t(static_cast<uint8_t>(p[i])) << (8 * i);
    return word;
}
}  // namespace qzHashDetail

// The one name hash: lookup3 hashlittle with the initial value 123456789. Data files store these values,
// so it must match bit for bit. Callers pass a name's characters without the terminator. Usable at compile
// time, for tables of names kept as texts.
constexpr uint32_t qzHashStringConst(const char* k, size_t length) {
    using namespace qzHashDetail;
    uint32_t a = 0xdeadbeefu + static_cast<uint32_t>(length) + kInitialValue;
    uint32_t b = a;
    uint32_t c = a;
    while (length > 12) {
        a += Word(k, 4);
        b += Word(k + 4, 4);
        c += Word(k + 8, 4);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    if (length == 0) return c;
    // The tail never reads past the end, unlike the published word path; the sums are identical.
    a += Word(k, length < 4 ? length : 4);
    if (length > 4) b += Word(k + 4, length < 8 ? length - 4 : 4);
    if (length > 8) c += Word(k + 8, length - 8);
    Final(a, b, c);
    return c;
}

constexpr size_t qzHashTextLength(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// A compile-time hash of a whole text.
constexpr uint32_t qzHashStringConst(const char* text) { return qzHashStringConst(text, qzHashTextLength(text)); }

uint32_t qzHashString(const void* data, size_t length);

inline uint32_t qzHashString(const char* text) { return qzHashString(text, strlen(text)); }
