/*
 * Tests the wfLZ decoder on blocks built by hand and on blocks from the fixture's compressor. A
 * block is a header with a first run of literals, then records that each repeat earlier output and
 * add literals, then a closing record. Decodes checks a good block and returns its output; Refuses
 * expects the decoder to turn a bad one down. In the hand-built records the second number is a
 * length code: 0 means no repeat, and otherwise the repeat is four bytes longer than the code.
 */
#include "qzWfLZ.h"

#include <gtest/gtest.h>

#include <random>

#include "fixture/qzWfLZWriter.h"
#include "support/qzGoldenBytes.h"

using fixture::Bytes;
using fixture::WfLZBlock;
using fixture::WfLZEnd;
using fixture::WfLZMagic;
using fixture::WfLZRecord;

namespace {
// Decodes into a buffer of the header's size with a guard byte after it.
::testing::AssertionResult Decodes(const Bytes& block, Bytes& output) {
    const uint32_t size = qzWfLZ::GetDecompressedSize(block.data(), static_cast<uint32_t>(block.size()));
    // The decoder is told size, not size + 1, so the last byte must still be 0xEE afterwards. The
    // output is handed over only once that holds.
    Bytes buffer(size + 1, 0xEE);
    if (!qzWfLZ::Decompress(block.data(), static_cast<uint32_t>(block.size()), buffer.data(), size)) {
        return ::testing::AssertionFailure() << "Decompress refused a block of " << block.size() << " bytes";
    }
    if (buffer[size] != 0xEE) return ::testing::AssertionFailure() << "wrote past the decompressed size";
    buffer.pop_back();
    output = buffer;
    return ::testing::AssertionSuccess();
}

bool Refuses(const Bytes& block, uint32_t outSize) {
    // The 16 spare bytes keep a small overrun inside this buffer, so the test fails on the result
    // and does not damage memory.
    Bytes out(outSize + 16, 0);
    return !qzWfLZ::Decompress(block.data(), static_cast<uint32_t>(block.size()), out.data(), outSize);
}

Bytes Repeat(const std::string& text, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes RandomBytes(size_t count, uint32_t seed, int alphabet) {
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform.
    // The alphabet must be from 1 to 256: 0 would divide by zero, and 2 gives just the bytes 0 and
    // 1.
    std::mt19937 random(seed);
    Bytes out(count);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random() % alphabet);
    return out;
}
}  // namespace

TEST(qzWfLZ, BothMagicsDecodeAlike) {
    // Code 6 repeats 10 bytes, so the output is 1 + 10 + 2 = 13 bytes: eleven 'x', then "yz".
    const std::vector<WfLZRecord> records = {{1, 6, {'y', 'z'}}, WfLZEnd()};
    Bytes forward, reversed;
    ASSERT_TRUE(Decodes(WfLZBlock(13, {'x'}, records, WfLZMagic::Forward), forward));
    ASSERT_TRUE(Decodes(WfLZBlock(13, {'x'}, records, WfLZMagic::Reversed), reversed));
    EXPECT_EQ(forward, reversed);
    EXPECT_EQ(std::string(forward.begin(), forward.end()), "xxxxxxxxxxxyz");
}

TEST(qzWfLZ, OtherMagicOrShortBlockHasNoSize) {
    Bytes block = WfLZBlock(1, {'x'}, {WfLZEnd()});
    // The size can be read from the first 12 bytes alone, without a look at the records after
    // them.
    EXPECT_EQ(qzWfLZ::GetDecompressedSize(block.data(), 12), 1u);
    EXPECT_EQ(qzWfLZ::GetDecompressedSize(block.data(), 11), 0u);
    block[0] = 'w';
    EXPECT_EQ(qzWfLZ::GetDecompressedSize(block.data(), uint32_t(block.size())), 0u);
}

TEST(qzWfLZ, DistanceOneRepeatsTheLastByte) {
    Bytes out;
    ASSERT_TRUE(Decodes(WfLZBlock(11, {'x'}, {{1, 6, {}}, WfLZEnd()}), out));
    EXPECT_EQ(out, Bytes(11, 'x'));
}

TEST(qzWfLZ, OverlappingRepeatCopiesByteByByte) {
    // Three bytes back, twelve long: a block copy would read bytes not yet written.
    Bytes out;
    ASSERT_TRUE(Decodes(WfLZBlock(15, {'a', 'b', 'c'}, {{3, 8, {}}, WfLZEnd()}), out));
    EXPECT_EQ(out, Repeat("abc", 5));
}

TEST(qzWfLZ, RecordWithoutMatchOrLiteralsIsSkipped) {
    Bytes out;
    // The first record has a distance of 5 with only one byte written. That is accepted, as code 0
    // makes no repeat and the distance goes unused. The record does not close the stream either,
    // so "bc" still follows.
    ASSERT_TRUE(Decodes(WfLZBlock(3, {'a'}, {{5, 0, {}}, {0, 0, {'b', 'c'}}, WfLZEnd()}), out));
    EXPECT_EQ(out, Bytes({'a', 'b', 'c'}));
}

TEST(qzWfLZ, EmptyImageDecodesWithoutABuffer) {
    // A first literal count of 0 is accepted: nothing is copied, and an empty image needs no buffer.
    const Bytes block = WfLZBlock(0, {}, {WfLZEnd()});
    EXPECT_TRUE(qzWfLZ::Decompress(block.data(), uint32_t(block.size()), nullptr, 0));
    EXPECT_TRUE(golden::SameBytes(block, fixture::CompressWfLZ({})));
}

TEST(qzWfLZ, KitCompressorRoundTrips) {
    struct Case {
        const char* recipe;
        Bytes input;
    };
    // A literal count is one byte, so 255 random bytes still fit the first run while 256 have to
    // be split.
    const Case cases[] = {
        {"one byte", {42}},
        {"255 distinct-ish bytes", RandomBytes(255, 1, 256)},
        {"256 random bytes", RandomBytes(256, 2, 256)},
        {"long literal runs", RandomBytes(5000, 3, 256)},
        {"abc repeated", Repeat("abc", 400)},
        {"one value run", Bytes(1000, 7)},
        {"two-letter noise", RandomBytes(20000, 4, 2)},
        {"repeat past 65535 back", [] {
             // The second copy starts 300 + 70000 = 70300 bytes after the first. A distance has
             // two bytes and ends at 65535, so the compressor cannot point back that far and must
             // still give the right output.
             Bytes b = RandomBytes(300, 5, 256);
             Bytes filler = RandomBytes(70000, 6, 256);
             Bytes all = b;
             all.insert(all.end(), filler.begin(), filler.end());
             all.insert(all.end(), b.begin(), b.end());
             return all;
         }()},
    };
    for (const Case& c : cases) {
        for (WfLZMagic magic : {WfLZMagic::Forward, WfLZMagic::Reversed}) {
            const Bytes block = fixture::CompressWfLZ(c.input, magic);
            Bytes out;
            ASSERT_TRUE(Decodes(block, out)) << c.recipe;
            EXPECT_TRUE(golden::SameBytes(c.input, out)) << c.recipe;
        }
    }
}

TEST(qzWfLZ, KitCompressorEmitsOverlappingRepeats) {
    // "abc" x 400 compresses to the first run and repeats three bytes back, 259 long.
    const Bytes block = fixture::CompressWfLZ(Repeat("abc", 400));
    // The text is 1200 bytes: 3 literals and 1197 repeated, which is 4 * 259 + 161. 259 is the
    // longest repeat, from code 255 plus 4. The sum is the header, the literals, five records of 4
    // bytes and the closing record.
    EXPECT_EQ(block.size(), 16u + 3 + 5 * 4 + 4) << "five repeats of 259, 259, 259, 259 and 161 bytes";
    EXPECT_EQ(block[15], 3) << "first literal count";
    EXPECT_EQ(block[19], 3) << "distance of the first repeat";
    EXPECT_EQ(block[21], 255) << "length code of the first repeat";
}

TEST(qzWfLZ, EveryTruncationIsRefused) {
    const Bytes input = Repeat("hello wfLZ ", 40);
    const Bytes block = fixture::CompressWfLZ(input);
    for (size_t size = 0; size < block.size(); ++size) {
        const Bytes cut(block.begin(), block.begin() + size);
        // The output size is the full one, so the cut alone is at fault. Losing just the last byte
        // breaks the closing record, and the block is refused even though the text before it is
        // complete.
        EXPECT_TRUE(Refuses(cut, uint32_t(input.size()))) << "cut to " << size << " bytes";
    }
}

TEST(qzWfLZ, DamagedBlocksAreRefused) {
    struct Case {
        const char* fault;
        Bytes block;
        uint32_t outSize;
    };
    // Each block has one fault. Distance 2 after a single byte reaches one byte before the output.
    // Code 5 repeats 9 bytes, so 1 + 9 = 10 fits a size of 10 but not one of 5. In the last case 1
    // + 63 = 64 agrees with the header, but the buffer has only 32.
    const Case cases[] = {
        {"repeat reaching before the output", WfLZBlock(10, {'a'}, {{2, 5, {}}, WfLZEnd()}), 10},
        {"repeat from distance 0", WfLZBlock(10, {'a'}, {{0, 5, {}}, WfLZEnd()}), 10},
        {"repeat past the decompressed size", WfLZBlock(5, {'a'}, {{1, 5, {}}, WfLZEnd()}), 5},
        {"literals past the decompressed size", WfLZBlock(2, {'a'}, {{0, 0, {'b', 'c'}}, WfLZEnd()}), 2},
        {"stream ends short of the size", WfLZBlock(4, {'a'}, {WfLZEnd()}), 4},
        {"no closing record", WfLZBlock(1, {'a'}, {}), 1},
        {"size larger than the buffer", WfLZBlock(64, {'a'}, {{1, 59, {}}, WfLZEnd()}), 32},
    };
    for (const Case& c : cases) EXPECT_TRUE(Refuses(c.block, c.outSize)) << c.fault;
}

TEST(qzWfLZ, KitBlockMatchesGoldenBytes) {
    // Recipe: "wfLZ wfLZ wfLZ!" then 20 times 'z'.
    Bytes input = Repeat("wfLZ ", 3);
    input.push_back('!');
    input.insert(input.end(), 20, 'z');
    const Bytes block = fixture::CompressWfLZ(input);
    EXPECT_TRUE(golden::MatchesGoldenFile("golden/repeats.wflz", block));

    Bytes out;
    // Decodes the stored file and not the fresh block, so a compressor that has changed cannot
    // hide a decoder that no longer reads the golden data.
    ASSERT_TRUE(Decodes(golden::ReadDataFile("golden/repeats.wflz"), out));
    EXPECT_EQ(out, input);
}
