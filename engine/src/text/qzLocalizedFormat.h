#pragma once
// Formats a string-table text against the caller's arguments. Table texts are data, never printf formats:
// only %i (or %d), %u, %lli (or %lld), %llu, %s and %% are read, each taking the next argument, which must be of
// its kind (a 32-bit or 64-bit number, or a text). Anything else, or a conversion past the arguments, is written
// out as it stands and logged once with the text's key.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

class qzLocalizedFormat {
public:
    struct Arg {
        enum Kind : uint8_t { kInt32, kUInt32, kInt64, kUInt64, kText };
        Arg(int32_t value) : kind(kInt32), bits(uint64_t(int64_t(value))) {}
        Arg(uint32_t value) : kind(kUInt32), bits(value) {}
        Arg(int64_t value) : kind(kInt64), bits(uint64_t(value)) {}
        Arg(uint64_t value) : kind(kUInt64), bits(value) {}
        Arg(const char* value) : kind(kText), text(value ? value : "") {}

        Kind kind;
        uint64_t bits = 0;  // a number, two's complement
        const char* text = nullptr;
    };

    // Writes at most size - 1 bytes and the terminator (when size > 0), cut on a character boundary; answers
    // the length written.
    static size_t Format(char* out, size_t size, const char* format, const char* key, std::initializer_list<Arg> args);
};
