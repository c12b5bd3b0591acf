// The game's entry.
#include <SDL.h>

#include <cstdint>

#include "qzCommandLine.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzSystem.h"

namespace {
// Without a display nobody can close the window: stop after two seconds of frames.
constexpr uint32_t kHeadlessFrames = 120;
}  // namespace

int main(int argc, char** argv) {
    qzCommandLine::Set(argc, argv);
    qzApp& app = qzApp::Get();
    app.Boot();
    // The boot world creates the render device; until it exists, the bare loop needs one to draw through.
    if (!qzRenderDevice::Exists()) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        new qzRenderDevice();
    }
    if (qzSystemIsHeadless()) app.m_frameLimit = kHeadlessFrames;
    app.Run();
    app.Shutdown();
    return 0;
}
