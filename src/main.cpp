// The game's entry.
#include "framework/Game.h"
#include "qzCommandLine.h"
#include "qzConsole.h"
#include "qzFileReader.h"
#include "qzMain.h"
#include "qzRenderObjectCapture.h"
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
    const bool headless = qzSystemIsHeadless();
    if (headless) app.m_frameLimit = kHeadlessFrames;
    app.Run();
    // A headless run leaves its last picture behind, taken as the console command "capture" takes it.
    // The console is open in it, showing the answer to a typed line.
    if (headless && !qzApp::IsQuitRequested() && qzRenderObjectCapture::RequestCapture()) {
        qzConsole::Open(1.0f);
        qzConsole::Execute("vsyncStatus");
        app.RunFrame();
        qzLog("Screenshot: %s/%s\n", qzFileReader::GetSaveFolder(), qzRenderObjectCapture::kScreenshotFile);
    }
    app.Shutdown();
    return 0;
}
