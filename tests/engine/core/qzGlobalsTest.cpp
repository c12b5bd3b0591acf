/*
 * Checks the text form of numbers in both directions. qzValuesToString writes an array as tokens
 * separated by blanks, and qzParseFloat and qzParseDouble read single tokens back. A float is
 * written as X and the eight hex digits of its bits, which makes the round trip exact. The text
 * lands in the caller's buffer or, when too long, in a heap block that the caller must free.
 */
#include "qzGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Lets floats be compared bit for bit: with == a NaN differs from itself, and -0.0 equals 0.0.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Frees the heap block when qzValuesToString had to grow past the caller's buffer.
std::string ValuesText(uint32_t kind, const void* values, uint32_t count, bool* usedHeap = nullptr) {
    char buffer[kValuesToStringBufferSize];
    char* text = qzValuesToString(kind, buffer, values, count);
    // Copied before the free below, because text may be the heap block.
    std::string result = text;
    if (usedHeap) *usedHeap = text != buffer;
    if (text != buffer) free(text);
    return result;
}
}  // namespace

TEST(qzGlobals, ValuesToStringWritesEachKind) {
    const float floats[] = {1.0f, 0.0f, -2.0f};
    const uint32_t uints[] = {1, 22, 333};
    const uint64_t wide[] = {0, 18446744073709551615ull};
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int, so it
    // cannot simply be negated.
    const int32_t ints[] = {-5, 2147483647, -2147483647 - 1};
    EXPECT_EQ(ValuesText(kValueKind_Float, floats, 3), "X3F800000 X00000000 XC0000000");
    EXPECT_EQ(ValuesText(kValueKind_UInt32, uints, 3), "1 22 333");
    EXPECT_EQ(ValuesText(kValueKind_UInt64, wide, 2), "0 18446744073709551615");
    EXPECT_EQ(ValuesText(kValueKind_Int32, ints, 3), "-5 2147483647 -2147483648");
}

TEST(qzGlobals, ValuesToStringOfNoValuesIsEmptyInTheCallersBuffer) {
    char buffer[kValuesToStringBufferSize];
    // Seeded so that a call which wrote nothing would fail the check for an empty string.
    buffer[0] = 'x';
    const uint32_t values[] = {7};
    EXPECT_EQ(qzValuesToString(kValueKind_UInt32, buffer, values, 0), buffer);
    EXPECT_STREQ(buffer, "");
}

TEST(qzGlobals, ValuesToStringGrowsIntoAHeapBlockPastTheBuffer) {
    // 204 float tokens of 9 characters and 203 blanks make 2039 characters; 205 make 2049.
    float values[400];
    for (int i = 0; i < 400; ++i) values[i] = static_cast<float>(i) * 0.25f;
    bool usedHeap = true;
    EXPECT_EQ(ValuesText(kValueKind_Float, values, 204, &usedHeap).size(), 2039u);
    EXPECT_FALSE(usedHeap);

    const std::string text = ValuesText(kValueKind_Float, values, 400, &usedHeap);
    EXPECT_TRUE(usedHeap);
    // Each token takes nine characters and a blank, except that the last has no blank: 400 * 10 -
    // 1 = 3999. Token i therefore starts at i * 10, which the loop uses to cut it out.
    ASSERT_EQ(text.size(), 400u * 10 - 1);
    for (int i = 0; i < 400; ++i) {
        bool ok = false;
        const float read = qzParseFloat(text.substr(size_t(i) * 10, 9).c_str(), -1.0f, ok);
        ASSERT_TRUE(ok) << "token " << i;
        EXPECT_EQ(Bits(read), Bits(values[i])) << "token " << i;
    }
}

TEST(qzGlobalsDeathTest, ValuesToStringRejectsAnUnknownKind) {
    char buffer[kValuesToStringBufferSize];
    const uint32_t values[] = {1};
    // The four backslashes match a single one in the message, and the digits pattern accepts
    // whatever number follows the name.
    EXPECT_DEATH(qzValuesToString(2, buffer, values, 1),
                 "qzAssert! src\\\\qzGlobals: [0-9]+\nif\\(!\\(0\\)\\): Not supported\n");
}

TEST(qzGlobals, ParseFloatAcceptsHexBitsAndWholeDecimals) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    // X1 sets only the lowest bit, the smallest denormal, so short hex text is not padded on the
    // right. More than eight digits, trailing characters, even a blank, and decimal overflow
    // reject the whole text.
    const Case cases[] = {
        {"X3F800000", true, 1.0f},   {"1.5", true, 1.5f},        {"X3F000000", true, 0.5f},
        {"XC0000000", true, -2.0f},  {"-0.25", true, -0.25f},    {"X1", true, 1.4e-45f},
        {"1.5a", false, 0},          {"", false, 0},             {"X", false, 0},
        {"X3F8000001", false, 0},    {"Xzz", false, 0},          {"half", false, 0},
        {"1e999", false, 0},         {"1.5 ", false, 0},
    };
    for (const Case& c : cases) {
        // Starts as the wrong answer, so a parse that never writes ok fails.
        bool ok = !c.ok;
        // Rejected text must return the fallback; no accepted case equals 9.
        const float value = qzParseFloat(c.text, 9.0f, ok);
        EXPECT_EQ(ok, c.ok) << "text \"" << c.text << "\"";
        EXPECT_EQ(value, c.ok ? c.value : 9.0f) << "text \"" << c.text << "\"";
    }
}

TEST(qzGlobals, ParseDoubleAcceptsSixteenHexDigits) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"X3FF0000000000000", true, 1.0}, {"XC004000000000000", true, -2.5}, {"2.25", true, 2.25},
        {"X3FF00000000000000", false, 0}, {"X", false, 0},                   {"2.25x", false, 0},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        const double value = qzParseDouble(c.text, 9.0, ok);
        EXPECT_EQ(ok, c.ok) << "text \"" << c.text << "\"";
        EXPECT_EQ(value, c.ok ? c.value : 9.0) << "text \"" << c.text << "\"";
    }
}

TEST(qzGlobals, FloatsSurviveTextBitForBit) {
    // Values that decimal text or rounding could alter: negative zero, a NaN with a payload, a
    // denormal, the largest finite float, minus infinity and 0.1.
    const float values[] = {-0.0f, std::nanf("0x123"), 1e-40f, 3.4028235e38f, -INFINITY, 0.1f};
    for (float value : values) {
        const std::string text = ValuesText(kValueKind_Float, &value, 1);
        bool ok = false;
        const float read = qzParseFloat(text.c_str(), 0.0f, ok);
        EXPECT_TRUE(ok) << text;
        EXPECT_EQ(Bits(read), Bits(value)) << text;
    }
}
