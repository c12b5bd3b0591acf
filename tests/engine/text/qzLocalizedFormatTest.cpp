// The checked formatter of table texts: only %i, %u, %s, %% (and the 64-bit forms) matching the arguments
// are read; everything else is written out as it stands.
#include <gtest/gtest.h>

#include <string>

#include "qzLocalizedFormat.h"

namespace localized_format_test {

// The size is passed apart from the buffer so that a test can act out a smaller one; it must not
// exceed 64. Returning a string relies on the formatter ending its output with a zero, even for a
// null format.
std::string Format(const char* format, std::initializer_list<qzLocalizedFormat::Arg> args, size_t size = 64) {
    char out[64];
    qzLocalizedFormat::Format(out, size, format, "test_key", args);
    return out;
}

TEST(qzLocalizedFormatTest, ReadsOnlyMatchingConversions) {
    EXPECT_EQ(Format("%i/%u %s 100%%", {-3, 7u, "gems"}), "-3/7 gems 100%");
    EXPECT_EQ(Format("%lli", {int64_t(-5000000000)}), "-5000000000");
    EXPECT_EQ(Format("%s", {12}), "%s") << "a number for a text";
    EXPECT_EQ(Format("%i", {"text"}), "%i") << "a text for a number";
    EXPECT_EQ(Format("%i %i", {1}), "1 %i") << "past the arguments";
    EXPECT_EQ(Format("%n%x%08i", {1}), "%n%x%08i") << "other conversions are text";
    EXPECT_EQ(Format(nullptr, {}), "");
}

TEST(qzLocalizedFormatTest, EitherWidthIsReadWhereTheValueFits) {
    EXPECT_EQ(Format("%llu %lli", {7u, -3}), "7 -3") << "32-bit numbers widen";
    // The value decides, not the argument's type: 4000000000 fits 32 unsigned bits, while
    // 5000000000 does not, and 3000000000 is too large for a signed %i.
    EXPECT_EQ(Format("%u %i", {uint64_t(4000000000u), int64_t(-5)}), "4000000000 -5");
    EXPECT_EQ(Format("%u", {uint64_t(5000000000u)}), "%u") << "too wide for the text";
    EXPECT_EQ(Format("%i", {int64_t(-5000000000)}), "%i");
    EXPECT_EQ(Format("%u", {int64_t(-1)}), "%u");
    EXPECT_EQ(Format("%i", {uint64_t(3000000000u)}), "%i");
}

TEST(qzLocalizedFormatTest, CutsALongTextOnACharacterBoundary) {
    // The size includes the terminator, so 4 leaves room for three bytes.
    EXPECT_EQ(Format("abcdef", {}, 4), "abc");
    EXPECT_EQ(Format("ab\xC3\xA9", {}, 4), "ab") << "the two-byte letter does not fit whole";
}

}  // namespace localized_format_test
