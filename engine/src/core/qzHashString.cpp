/*
 * The runtime entry forwards to the constexpr hash, so both give equal values.
 */
#include "qzHashString.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the hash reads little-endian words");

uint32_t qzHashString(const void* data, size_t length) {
    return qzHashStringConst(static_cast<const char*>(data), length);
}
