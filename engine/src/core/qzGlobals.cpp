/*
 * Turns numbers into settings text and back. Writing goes value by value through a small token
 * buffer into the caller's buffer, moving to heap blocks when that fills up. Reading picks the
 * form by the first character: X means raw bits, anything else goes through strtod. Since floats
 * are written as bits, they come back exactly, with no decimal rounding.
 */
#include "qzGlobals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"

namespace {
// "X" and 8 or 16 hex digits.
constexpr size_t kMaxFloatHexText = 9;
constexpr size_t kMaxDoubleHexText = 17;

// Longest token: a 64-bit number has 20 digits.
constexpr size_t kTokenBufferSize = 32;

int FormatValue(uint32_t kind, const void* values, uint32_t index, char* token) {
    switch (kind) {
        case kValueKind_Float: {
            // Copying the bytes keeps the exact pattern, so 1.0f becomes X3F800000.
            uint32_t bits;
            memcpy(&bits, static_cast<const float*>(values) + index, sizeof(bits));
            token[0] = 'X';
            return 1 + static_cast<int>(qzFormatHex(token + 1, bits, 8));
        }
        case kValueKind_UInt32: return static_cast<int>(qzFormatDecimal(token, static_cast<const uint32_t*>(values)[index], false));
        case kValueKind_UInt64: return static_cast<int>(qzFormatDecimal(token, static_cast<const uint64_t*>(values)[index], false));
        default: {
            // Widened to 64 bits before negating, because -2147483648 has no positive counterpart
            // in 32 bits.
            const int64_t value = static_cast<const int32_t*>(values)[index];
            return static_cast<int>(qzFormatDecimal(token, static_cast<uint64_t>(value < 0 ? -value : value), value < 0));
        }
    }
}

// strtod must take the whole text, at least one character, without a range error.
bool ParseDecimal(const char* text, double& value) {
    if (text[0] == '\0') return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would fail a good number.
    errno = 0;
    value = strtod(text, &end);
    return errno != ERANGE && end != text && *end == '\0';
}
}  // namespace

uint32_t qzFormatDecimal(char* out, uint64_t magnitude, bool negative) {
    char digits[20];
    uint32_t count = 0;
    // Digits come out lowest first, 305 as 5, 0, 3, and are then copied in reverse. Testing at the
    // end makes zero yield one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    uint32_t length = 0;
    if (negative) out[length++] = '-';
    while (count) out[length++] = digits[--count];
    out[length] = '\0';
    return length;
}

uint32_t qzFormatHex(char* out, uint64_t bits, uint32_t digits) {
    static const char kHex[] = "0123456789ABCDEF";
    // The highest digit comes first: with 8 digits the shifts run 28, 24, down to 0. Bits above
    // the requested digits are dropped.
    for (uint32_t i = 0; i < digits; ++i) out[i] = kHex[(bits >> (4 * (digits - 1 - i))) & 0xF];
    out[digits] = '\0';
    return digits;
}

char* qzValuesToString(uint32_t kind, char* out, const void* values, uint32_t count) {
    const bool supported = kind == kValueKind_Float || kind == kValueKind_UInt32 || kind == kValueKind_UInt64 ||
                           kind == kValueKind_Int32;
    if (!supported) qzAssert("0", "src\\qzGlobals", __LINE__, "Not supported");
    out[0] = '\0';
    if (count == 0) return out;

    char* text = out;
    size_t capacity = kValuesToStringBufferSize;
    size_t position = 0;
    char token[kTokenBufferSize];
    for (uint32_t i = 0; i < count; ++i) {
        const size_t tokenLength = static_cast<size_t>(FormatValue(kind, values, i, token));
        const size_t needed = tokenLength + (i > 0 ? 1 : 0);
        // Using >= keeps one byte for the terminator. Floats take 9 characters plus a blank, so
        // 204 of them fill 2039 of 2048 bytes; the next needs 10, reaching 2049, and capacity
        // grows to 10 + 2 * 2048 = 4106. Adding needed guarantees that the token fits after a
        // single growth.
        if (position + needed >= capacity) {
            capacity = needed + 2 * capacity;
            char* grown = static_cast<char*>(malloc(capacity));
            QZ_ASSERT(grown != nullptr, "out of memory for %zu bytes", capacity);
            memcpy(grown, text, position);
            // The first buffer belongs to the caller; only blocks allocated by an earlier growth
            // are freed.
            if (text != out) free(text);
            text = grown;
        }
        if (i > 0) text[position++] = ' ';
        memcpy(text + position, token, tokenLength);
        position += tokenLength;
    }
    text[position] = '\0';
    return text;
}

namespace {
// "X" and the hex digits of the value's bits, or else a whole decimal number.
template <typename Real, typename Bits>
Real ParseReal(const char* text, Real defaultValue, bool& ok, size_t maxHexText, const char* hexFormat) {
    ok = false;
    if (text[0] == 'X') {
        Bits bits = 0;
        // The length limit counts the X, so a float takes at most 8 digits after it. Longer text
        // is refused rather than cut short.
        if (text[1] == '\0' || strlen(text) > maxHexText || sscanf(text + 1, hexFormat, &bits) < 1) {
            return defaultValue;
        }
        Real value;
        static_assert(sizeof(value) == sizeof(bits), "bit pattern of the value");
        memcpy(&value, &bits, sizeof(value));
        ok = true;
        return value;
    }
    double value;
    if (!ParseDecimal(text, value)) return defaultValue;
    ok = true;
    return static_cast<Real>(value);
}
}  // namespace

float qzParseFloat(const char* text, float defaultValue, bool& ok) {
    return ParseReal<float, unsigned int>(text, defaultValue, ok, kMaxFloatHexText, "%08X");
}

double qzParseDouble(const char* text, double defaultValue, bool& ok) {
    return ParseReal<double, unsigned long long>(text, defaultValue, ok, kMaxDoubleHexText, "%llx");
}
