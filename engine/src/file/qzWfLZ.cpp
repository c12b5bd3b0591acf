/*
 * Decodes an LZ stream in one pass: a run of literal bytes is copied from the block, then a
 * four-byte record names a match in the output already written and the length of the next literal
 * run. The first run's length comes from the fixed prefix, so the loop begins with literals. Read
 * and write positions are checked before they move, and a record of zero distance, length code and
 * literal count ends the stream.
 */
#include "qzWfLZ.h"

#include <cstring>

#include "qzUnaligned.h"

namespace {
constexpr uint8_t kMagic[4] = {'W', 'F', 'L', 'Z'};
constexpr uint8_t kMagicReversed[4] = {'Z', 'L', 'F', 'W'};
constexpr uint32_t kDecompressedSizeOffset = 8;
// The first record's literal count sits in the last byte of a record that starts the stream.
constexpr uint32_t kFirstLiteralCountOffset = 15;
constexpr uint32_t kFirstLiteralsOffset = 16;
}  // namespace

uint32_t qzWfLZ::GetDecompressedSize(const void* block, uint32_t blockSize) {
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    if (blockSize < kHeaderSize) return 0;
    if (memcmp(bytes, kMagic, 4) != 0 && memcmp(bytes, kMagicReversed, 4) != 0) return 0;
    return qzReadU32(bytes + kDecompressedSizeOffset);
}

bool qzWfLZ::Decompress(const void* block, uint32_t blockSize, void* out, uint32_t outSize) {
    const uint8_t* in = static_cast<const uint8_t*>(block);
    uint8_t* dst = static_cast<uint8_t*>(out);
    if (blockSize < kFirstLiteralsOffset) return false;
    const uint32_t expected = qzReadU32(in + kDecompressedSizeOffset);
    if (expected > outSize) return false;

    uint32_t read = kFirstLiteralsOffset;
    uint32_t written = 0;
    uint32_t literals = in[kFirstLiteralCountOffset];
    for (;;) {
        // Neither difference can wrap, because read stays within blockSize and written within
        // expected; a sum such as read + literals could.
        if (literals > blockSize - read || literals > expected - written) return false;
        if (literals) memcpy(dst + written, in + read, literals);  // out may be null for an empty image
        read += literals;
        written += literals;

        if (blockSize - read < kRecordSize) return false;
        const uint32_t distance = in[read] | uint32_t(in[read + 1]) << 8;
        const uint32_t lengthCode = in[read + 2];
        literals = in[read + 3];
        read += kRecordSize;

        if (lengthCode != 0) {
            // Length code 1 means 5 bytes and 255 means 259; code 0 marks a record without a
            // match.
            const uint32_t length = lengthCode + kMatchLengthBias;
            if (distance == 0 || distance > written || length > expected - written) return false;
            uint8_t* to = dst + written;
            const uint8_t* from = to - distance;
            if (distance >= length) {
                memcpy(to, from, length);
            } else {
                // Byte by byte, in increasing order: a distance below the length repeats the last bytes.
                for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
            }
            written += length;
        } else if (literals == 0 && distance == 0) {
            return written == expected;
        }
    }
}
