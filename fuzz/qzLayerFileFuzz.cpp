#include <cstring>
#include <vector>

#include "qzFuzzTargets.h"
#include "qzLayerManager.h"
#include "qzRenderDevice.h"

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
    if (!accepted) return 0;

    // Accepted bytes set up a manager (textures, static buffers, render objects) and build its tiles.
    qzRenderDevice* device = qzFuzzRenderDevice();
    {
        qzLayerManager manager;
        // An image that does not unpack is refused here, past the check: the manager stays without layers.
        if (manager.SetupFromBytes(buffer, static_cast<uint32_t>(size), "fuzz.ltb")) {
            // Everything the manager kept is its own: the file's bytes may go.
            memset(buffer, 0xA5, words.size() * 4);
            manager.BuildDynamicVertices();
            for (int32_t i = 0; i < manager.GetLayerCount(); ++i) {
                const qzLayerHeader& header = *manager.GetLayerHeader(i);
                if (header.m_static || header.m_tileCount == 0) continue;
                const qzTexture* texture = nullptr;
                manager.GetTile(i, header.m_originX, header.m_originY, nullptr, &texture);
                // The tile's own code back: a rebuild of every layer from the same place.
                uint16_t code = 0;
                manager.GetTile(i, header.m_originX, header.m_originY, &code, nullptr);
                manager.SetTile(i, header.m_originX, header.m_originY, code);
            }
            manager.BuildDynamicVertices();
        } else if (manager.GetLayerCount() != 0) {
            qzFuzzFail("LayerFile", "a refused setup keeps layers");
        }
    }
    device->FlushDeferredDeletes();
    return 0;
}
