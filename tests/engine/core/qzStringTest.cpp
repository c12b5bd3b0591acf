/*
 * Checks the C string helpers: comparisons, prefix and substring tests, replacement in place, and
 * turning colons into " -" for folder names. The replacing functions edit the caller's buffer and
 * return whether they changed anything, so tests copy literals into writable arrays first. Null
 * text, a replacement longer than the text it replaces, and overlong input are fatal, which the
 * death tests check in a child process by exit code and message.
 */
#include "qzString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(qzString, ComparisonsTable) {
    // '[' and '{' differ by 0x20, just as 'A' and 'a' do, so case folding that flips that bit
    // without checking for a letter would wrongly match them.
    struct Case {
        const char* a;
        const char* b;
        bool equals, equalsNoCase, beginsWith, beginsWithNoCase, contains;
    };
    // beginsWith and contains read (a, b) as (prefix or needle, string) and (string, needle) respectively.
    const Case cases[] = {
        {"abc", "abc", true, true, true, true, true},
        {"abc", "ABC", false, true, false, true, false},
        {"", "", true, true, true, true, false},       // the empty string contains nothing
        {"abc", "", false, false, false, false, true},  // the empty needle is in every non-empty string
        {"", "abc", false, false, true, true, false},   // the empty prefix begins every string
        {"ab", "abc", false, false, true, true, false},
        {"abcd", "abc", false, false, false, false, true},
        {"xyzab", "zA", false, false, false, false, false},
        {"[x]", "{X}", false, false, false, false, false},  // '[' and '{' are not case pairs
        {"\xc9t\xc9", "\xe9t\xe9", false, false, false, false, false},  // code-page accents are not folded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("a \"") + c.a + "\", b \"" + c.b + "\"");
        EXPECT_EQ(qzStrEquals(c.a, c.b), c.equals);
        EXPECT_EQ(qzStrEqual(c.a, c.b), c.equals);
        EXPECT_EQ(qzStrEqualsNoCase(c.a, c.b), c.equalsNoCase);
        EXPECT_EQ(qzStrBeginsWith(c.a, c.b), c.beginsWith);
        EXPECT_EQ(qzStrBeginsWithNoCase(c.a, c.b), c.beginsWithNoCase);
        EXPECT_EQ(qzStrContains(c.a, c.b), c.contains);
    }
    // Counterpart of the "zA" row: the same text is found once the case agrees, so the search is
    // case-sensitive.
    EXPECT_TRUE(qzStrContains("xyzab", "za"));
}

TEST(qzStringDeathTest, NullTextShowsTheFailedCheckWithAnEmptyMessage) {
    EXPECT_EXIT(qzStrEquals("a", nullptr), ::testing::ExitedWithCode(255),
                "qzAssert! src\\\\qzString: [0-9]+\nif\\(!\\(b != nullptr\\)\\): \n");
    // With both arguments null, the message shows that the string is checked before the prefix.
    EXPECT_EXIT(qzStrBeginsWith(nullptr, nullptr), ::testing::ExitedWithCode(255), "string != nullptr");
    EXPECT_EXIT(qzStrContains("x", nullptr), ::testing::ExitedWithCode(255), "contains != nullptr");
    EXPECT_EXIT(qzStrEqualsNoCase(nullptr, "x"), ::testing::ExitedWithCode(255), "a != nullptr");
}

TEST(qzString, ReplaceEveryOccurrenceInPlace) {
    struct Case {
        const char* text;
        const char* find;
        const char* replace;
        const char* expected;
        bool answer;
    };
    // Matches are taken left to right without overlap, so "::::b" holds two and becomes "--b". An
    // empty search text replaces nothing and answers false.
    const Case cases[] = {
        {"data::levels::one", "::", "/", "data/levels/one", true},
        {"data/levels", "::", "/", "data/levels", false},
        {"", "::", "/", "", false},
        {"::", "::", "/", "/", true},
        {"a::", "::", "", "a", true},
        {"::::b", "::", "-", "--b", true},
        {"abc", "", "", "abc", false},
    };
    for (const Case& c : cases) {
        char text[64];
        strcpy(text, c.text);
        EXPECT_EQ(qzStrReplace(text, c.find, c.replace), c.answer) << "text \"" << c.text << "\"";
        EXPECT_STREQ(text, c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(qzStringDeathTest, ReplaceThatWouldGrowIsFatal) {
    // Replacing one character with two breaks repLen <= findLen; the array's spare room makes no
    // difference.
    char text[16] = "a:b";
    EXPECT_EXIT(qzStrReplace(text, ":", "::"), ::testing::ExitedWithCode(255),
                "src\\\\qzGlobals: [0-9]+\nif\\(!\\(repLen <= findLen\\)\\)");
}

TEST(qzString, ReplaceColonsMakesAFolderName) {
    char title[64] = "Tolvin Ostrel: Amber Lattice";
    // Each colon becomes two characters, so the text grows by one per colon and the caller's array
    // needs the room.
    EXPECT_TRUE(qzReplaceColons(title));
    EXPECT_STREQ(title, "Tolvin Ostrel - Amber Lattice");

    char plain[64] = "Amber Lattice";
    EXPECT_FALSE(qzReplaceColons(plain));
    EXPECT_STREQ(plain, "Amber Lattice");

    // "a:" grows from two to three characters, which with the terminator takes four of the eight
    // bytes.
    char last[8] = "a:";
    EXPECT_TRUE(qzReplaceColons(last));
    EXPECT_STREQ(last, "a -");
}

TEST(qzString, ReplaceColonsStopsGrowingAt2046Characters) {
    // 2040 characters leave room for six replacements; the last four colons stay.
    const std::string input = std::string(2030, 'x') + std::string(10, ':');
    std::vector<char> text(4096, '\0');
    memcpy(text.data(), input.c_str(), input.size() + 1);
    EXPECT_TRUE(qzReplaceColons(text.data()));
    const std::string out(text.data());
    EXPECT_EQ(out.size(), 2046u);
    // The tail is six replacements of two characters plus four untouched colons, 16 in all, and
    // 2030 + 16 = 2046.
    EXPECT_EQ(out.substr(2030), " - - - - - -::::");
}

TEST(qzStringDeathTest, ReplaceColonsOfAnOverlongTextIsFatal) {
    std::string input(2048, 'x');
    input[5] = ':';
    // The strict comparison keeps a byte of the copy for the terminating zero.
    EXPECT_EXIT(qzReplaceColons(&input[0]), ::testing::ExitedWithCode(255), "strlen\\(base\\) < sizeof\\(strCopy\\)");
}
