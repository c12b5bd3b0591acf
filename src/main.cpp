// The game's entry.
#include <cstdlib>
#include <string>

#include "game/Game.h"
#include "game/HeadlessRun.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzMain.h"
#include "qzSystem.h"

namespace {
// The crash reporter starts in its own file's static initialisation, before main; nothing else of that file is
// called here, so naming one of its functions keeps it in the program's link.
[[gnu::used]] bool (*const kKeepCrashReporter)() = &Game::IsCrashReporterAvailable;

constexpr const char* kSaveFile = "saveData.bin";

// An empty save folder gets the demo's save from the data, so that the file select has a file to start; a save
// already there is kept.
void SeedSaveFromData() {
    qzFileReader existing;
    if (existing.Open(kSaveFile, kFileMode_SaveRead, false)) return;
    HeadlessRun::CopyDemoSave();
}

// With a display: the splash screen, the title, the file select and the world map, played on keyboard or
// controller until the window closes; a death's tally returns to the stage by itself.
void RunWindowed(qzApp& app) {
    app.BeginRun();
    while (!app.RunFrame()) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    qzCommandLine::Set(argc, argv);
    Game::InstallHooks();
    qzApp& app = qzApp::Get();
    const bool headless = qzSystemIsHeadless();
    // Without a display (or with CI set): the demo campaign's route, played by its recordings through the real
    // input path from the demo's save, its pictures left in the run's own save folder; non-zero when a segment
    // waited past its bound or the route could not be read. It plays at sixty frames a second, save in CI, where
    // it plays as fast as the frames are drawn, one in sixty-four besides the pictures' own: the game steps a fixed
    // sixtieth either way, so the run is the same.
    if (headless) {
        const std::string folder = HeadlessRun::ChooseFolder(argc, argv);
        if (!HeadlessRun::PrepareFolder(folder)) return 2;
        HeadlessRun::Use(app, folder);
        app.Boot();
        HeadlessRun::CopyDemoSave();
        app.BeginRun();
        const char* ci = getenv("CI");
        const bool played = HeadlessRun::PlayRoute(app, !(ci && *ci));
        app.Shutdown();
        return played ? 0 : 1;
    }
    app.Boot();
    SeedSaveFromData();
    RunWindowed(app);
    app.Shutdown();
    return 0;
}
