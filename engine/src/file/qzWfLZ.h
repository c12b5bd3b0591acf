#pragma once
// Decoder of wfLZ blocks: the sprite images of animation banks and the tile data of layer files.
#include <cstdint>

class qzWfLZ {
public:
    static constexpr uint32_t kHeaderSize = 12;   // magic, compressed size, decompressed size
    static constexpr uint32_t kRecordSize = 4;    // distance u16, length code, literal count
    static constexpr uint32_t kMatchLengthBias = 4;  // a non-zero length code plus this is the match length

    // The decompressed size when the block starts with "WFLZ" or "ZLFW", else 0 (also for a block
    // too short to hold the header).
    static uint32_t GetDecompressedSize(const void* block, uint32_t blockSize);

    // Fills out with the decompressed bytes. Reads never pass blockSize and writes never pass outSize.
    // False for a damaged block: truncated, a match reaching before the output start, more output than
    // outSize, or a stream that ends short of the header's decompressed size. The magic is not checked.
    static bool Decompress(const void* block, uint32_t blockSize, void* out, uint32_t outSize);
};
