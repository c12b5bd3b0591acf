// The pack fuzz entry on a small fixed corpus: the golden pack, every truncation of it and deterministic
// byte flips. Anything out of bounds shows under the sanitizer build.
#include <gtest/gtest.h>

#include <cstdint>

#include "fixture/qzPakWriter.h"

int qzFuzzFilePak(const uint8_t* data, size_t size);

TEST(qzFilePakFuzzTest, GoldenPackTruncationsAndFlipsStayInBounds) {
    const fixture::Bytes golden = fixture::WritePak(fixture::SmallPakEntries());
    for (size_t length = 0; length <= golden.size(); ++length) {
        EXPECT_EQ(qzFuzzFilePak(golden.data(), length), 0) << "truncated to " << length;
    }
    // Every byte gets each of a few flips: small offsets, sign bits, all ones.
    const uint8_t flips[] = {0x01, 0x04, 0x10, 0x80, 0xFF};
    for (size_t at = 0; at < golden.size(); ++at) {
        for (uint8_t flip : flips) {
            fixture::Bytes mutated = golden;
            mutated[at] ^= flip;
            EXPECT_EQ(qzFuzzFilePak(mutated.data(), mutated.size()), 0) << "flip 0x" << std::hex << int(flip) << " at " << at;
        }
    }
}
