#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// The one name hash: lookup3 hashlittle with the initial value 123456789. Data files store these values,
// so it must match bit for bit. Callers pass a name's characters without the terminator.
uint32_t qzHashString(const void* data, size_t length);

inline uint32_t qzHashString(const char* text) { return qzHashString(text, strlen(text)); }
