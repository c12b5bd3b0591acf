#include <vector>

#include "qzFuzzTargets.h"
#include "qzWfLZ.h"

namespace {
// Larger claimed sizes are decoded into a small buffer, which the decoder must refuse.
constexpr uint32_t kMaxOutput = 1u << 16;
constexpr uint32_t kSmallOutput = 16;
}  // namespace

int qzFuzzWfLZ(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    const uint32_t blockSize = static_cast<uint32_t>(size);
    const uint32_t claimed = qzWfLZ::GetDecompressedSize(data, blockSize);
    const uint32_t outSize = claimed <= kMaxOutput ? claimed : kSmallOutput;
    // Exactly outSize bytes, so a write past them is caught by the address checker.
    std::vector<uint8_t> out(outSize);
    const bool ok = qzWfLZ::Decompress(data, blockSize, out.data(), outSize);
    if (ok && claimed != outSize) qzFuzzFail("WfLZ", "accepted a block larger than its buffer");
    return 0;
}
