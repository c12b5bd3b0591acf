#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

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

namespace {
// Mesa unloads its GL driver when it closes its display at exit, before the leak check: a block the driver never
// frees then reads as a leak from a nameless module, which no suppression can name (fuzz/lsan.supp). Pinned,
// the driver stays loaded, its block reachable and its frames named.
void PinGlDriver() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so")) static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
}  // namespace

qzRenderDevice* qzFuzzRenderDevice() {
    if (qzRenderDevice* device = qzRenderDevice::GetIfExists()) return device;
    // A display of the machine's own is never opened: the suite's driver and GL version, unless the run sets them.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) qzFuzzFail("support", SDL_GetError());
    qzRenderDevice* device = new qzRenderDevice();
    device->Init();
    PinGlDriver();
    return device;
}
