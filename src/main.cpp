// The game's entry.
#include <cstdio>
#include <string>

#include "framework/DemoStage.h"
#include "framework/Game.h"
#include "framework/GameState.h"
#include "framework/tqEnv.h"
#include "framework/tqWorld.h"
#include "qzCommandLine.h"
#include "qzConsole.h"
#include "qzFileReader.h"
#include "qzMain.h"
#include "qzRenderObjectCapture.h"
#include "qzSystem.h"
#include "qzWorldManager.h"

namespace {
// Without a display nobody can close the window: stop after two seconds of frames.
constexpr uint32_t kHeadlessFrames = 120;
// Then the demo stage is shown, reached as the developer menu reaches a state, within this many frames.
constexpr uint32_t kStageFrames = 600;
constexpr int32_t kStageOutTransition = 0;
constexpr int32_t kStageInTransition = 4;
constexpr const char* kSplashFile = "splash.png";

// Goes to the demo stage and shows it from its fixed camera point; false when it was not reached.
bool ShowDemoStage(qzApp& app) {
    qzWorldManager::RequestState(kStageOutTransition, GAMESTATE_SIMPLE_GYM, kStageInTransition, -1.0f, -1.0f, 0.0f);
    for (uint32_t frame = 0; frame < kStageFrames && !qzApp::IsQuitRequested(); ++frame) {
        app.RunFrame();
        if (qzWorldManager::s_currentState == GAMESTATE_SIMPLE_GYM && !qzWorldManager::IsTransitioning()) {
            tqWorld* world = tqWorld::Get();
            DemoStage::Attach(world->m_pEnv, world->GetLevelPath());
            app.RunFrame();
            return true;
        }
    }
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    qzCommandLine::Set(argc, argv);
    Game::InstallHooks();
    qzApp& app = qzApp::Get();
    app.Boot();
    const bool headless = qzSystemIsHeadless();
    if (headless) app.m_frameLimit = kHeadlessFrames;
    app.Run();
    // A headless run leaves two pictures behind, taken as the console command "capture" takes them: the splash
    // screen with its menu and dialogue as "splash.png", then the demo stage, with the answer to a typed
    // console line in the log.
    if (headless && !qzApp::IsQuitRequested() && qzRenderObjectCapture::RequestCapture()) {
        app.RunFrame();
        const std::string folder = qzFileReader::GetSaveFolder();
        if (std::rename((folder + "/" + qzRenderObjectCapture::kScreenshotFile).c_str(), (folder + "/" + kSplashFile).c_str()) == 0) {
            qzLog("Splash screen: %s/%s\n", folder.c_str(), kSplashFile);
        }
    }
    if (headless && !qzApp::IsQuitRequested()) {
        if (!ShowDemoStage(app)) qzLog("The demo stage was not reached\n");
    }
    if (headless && !qzApp::IsQuitRequested() && qzRenderObjectCapture::RequestCapture()) {
        qzConsole::Execute("vsyncStatus");
        app.RunFrame();
        qzLog("Screenshot: %s/%s\n", qzFileReader::GetSaveFolder(), qzRenderObjectCapture::kScreenshotFile);
    }
    app.Shutdown();
    return 0;
}
