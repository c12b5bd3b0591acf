#include "qzHashString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Expected values come from a short Python transcription of lookup3's hashlittle, run once; the
// transcription reproduces the published vectors ("Four score and seven years ago" gives 0x17770551 with
// initial value 0 and 0xcd628161 with 1) before it was run with 123456789.
struct Vector {
    const char* text;
    uint32_t hash;
};
const Vector kVectors[] = {
    {"", 0xe6098c04u},
    {"a", 0x1c9bc2b1u},
    {"abc", 0x17d67be1u},
    {"ABC", 0x05944eeau},
    {"twelve chars", 0x3b8b2003u},
    {"thirteen char", 0xc2de1955u},
    {"sprites/player.anb", 0x0ae946c2u},
    {"Four score and seven years ago", 0xd4b60b7fu},
    {"data/levels/stage01.lvb", 0xc04e73ecu},
};
}  // namespace

TEST(qzHashString, MatchesIndependentLookup3Values) {
    for (const Vector& v : kVectors)
        EXPECT_EQ(qzHashString(v.text, strlen(v.text)), v.hash) << "text \"" << v.text << "\"";
    EXPECT_EQ(qzHashString("abc"), 0x17d67be1u);
}

TEST(qzHashString, EmptyStringIsTheSeededFinalValue) { EXPECT_EQ(qzHashString("", 0), 0xe6098c04u); }

TEST(qzHashString, CaseSensitive) { EXPECT_NE(qzHashString("abc"), qzHashString("ABC")); }

TEST(qzHashString, AlignmentDoesNotChangeTheHash) {
    alignas(8) char buffer[64];
    for (const Vector& v : kVectors) {
        const size_t length = strlen(v.text);
        for (size_t offset = 0; offset < 4; ++offset) {
            memset(buffer, 0x5a, sizeof(buffer));  // bytes past the end must not count
            memcpy(buffer + offset, v.text, length);
            EXPECT_EQ(qzHashString(buffer + offset, length), v.hash)
                << "text \"" << v.text << "\" at offset " << offset;
        }
    }
}
