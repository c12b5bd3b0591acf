#include <cstring>
#include <vector>

#include "qzFuzzTargets.h"
#include "qzLayerManager.h"

int qzFuzzLayerFile(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // The file reader hands out 4-byte aligned buffers; the checks read unaligned anyway.
    std::vector<uint32_t> words((size + 3) / 4);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(words.data());
    if (size) memcpy(buffer, data, size);
    const char* reason = nullptr;
    const bool accepted = qzLayerDataCheck(buffer, static_cast<uint32_t>(size), &reason);
    if (accepted == (reason != nullptr)) qzFuzzFail("LayerFile", "a verdict and its reason disagree");
    const char* again = nullptr;
    if (qzLayerDataCheck(buffer, static_cast<uint32_t>(size), &again) != accepted || again != reason)
        qzFuzzFail("LayerFile", "the same bytes get a different verdict");
    return 0;
}
