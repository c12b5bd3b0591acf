#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "qzFuzzTargets.h"
#include "qzRenderDevice.h"
#include "qzSceneFormat.h"

void qzFuzzFail(const char* target, const char* what) {
    fprintf(stderr, "fuzz target %s: %s\n", target, what);
    abort();
}

bool qzFuzzHasToolData(const uint8_t* data, size_t size) {
    uint32_t toolData = 0;
    if (size >= offsetof(qzSceneHeader, m_toolData) + 4) memcpy(&toolData, data + offsetof(qzSceneHeader, m_toolData), 4);
    return toolData != 0;
}

qzRenderDevice* qzFuzzRenderDevice() {
    if (qzRenderDevice* device = qzRenderDevice::GetIfExists()) return device;
    // A display of the machine's own is never opened: the suite's driver and GL version, unless the run sets them.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) qzFuzzFail("support", SDL_GetError());
    qzRenderDevice* device = new qzRenderDevice();
    device->Init();
    return device;
}
