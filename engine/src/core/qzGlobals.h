#pragma once
// Number texts of the settings documents: floats travel as their exact bit patterns in hexadecimal.
#include <cstdint>

// Value kinds of qzValuesToString.
enum qzValueKind : uint32_t {
    kValueKind_Float = 1,   // 32-bit IEEE, written as "X" and eight hex digits of its bits
    kValueKind_UInt32 = 5,
    kValueKind_UInt64 = 6,
    kValueKind_Int32 = 7,
};

// Size of the caller's buffer that qzValuesToString starts in.
constexpr uint32_t kValuesToStringBufferSize = 2048;

// Number texts without the C library's formatter (a save writes thousands): the decimal digits of a magnitude,
// after a '-' when negative, as "%llu" writes them; and the low bits as `digits` (at most 16) upper-case hex
// digits, as "%0*llX" does. Each writes a terminator and answers the characters before it.
uint32_t qzFormatDecimal(char* out, uint64_t magnitude, bool negative);
uint32_t qzFormatHex(char* out, uint64_t bits, uint32_t digits);

// Writes count values of the kind, joined by single blanks. The result is out (kValuesToStringBufferSize
// bytes) or, when it does not fit, a block from malloc that the caller frees when it differs from out.
char* qzValuesToString(uint32_t kind, char* out, const void* values, uint32_t count);

// "X" and up to 8 hex digits give the float's bits; any other text must be a whole decimal number.
// On failure ok is false and the default comes back.
float qzParseFloat(const char* text, float defaultValue, bool& ok);

// As qzParseFloat with up to 16 hex digits of a double's bits.
double qzParseDouble(const char* text, double defaultValue, bool& ok);
