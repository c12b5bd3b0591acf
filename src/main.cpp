// The game's entry.
#include "framework/Game.h"
#include "qzCommandLine.h"
#include "qzMain.h"
#include "qzSystem.h"

namespace {
// Without a display nobody can close the window: stop after two seconds of frames.
constexpr uint32_t kHeadlessFrames = 120;
}  // namespace

int main(int argc, char** argv) {
    qzCommandLine::Set(argc, argv);
    Game::InstallHooks();
    qzApp& app = qzApp::Get();
    app.Boot();
    if (qzSystemIsHeadless()) app.m_frameLimit = kHeadlessFrames;
    app.Run();
    app.Shutdown();
    return 0;
}
