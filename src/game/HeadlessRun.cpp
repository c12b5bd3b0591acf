#include "game/HeadlessRun.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "game/Route.h"
#include "qzFileReader.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzSoundManager.h"

namespace {
constexpr const char* kSaveFile = "saveData.bin";

// Ticks count on from a fixed start as the tests' clock does, so that the generator's first seed, the start
// value of recordings and a load's time under a transition are the same every run; the route's player keeps
// the frames to a sixtieth of a second of real time.
constexpr uint32_t kTickStep = 16;
uint32_t s_ticks = 0;
uint32_t CountingTicks() { return s_ticks += kTickStep; }
// The sound events' clock reads the same count without advancing it.
uint32_t CurrentTicks() { return s_ticks; }
constexpr uint32_t kCiDrawEveryNth = 64;
void NoDelay(uint32_t) {}
void NoSleep(float) {}
}  // namespace

std::string HeadlessRun::ChooseFolder(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], kFolderSwitch) == 0) return argv[i + 1];
    }
    char* base = SDL_GetBasePath();
    std::string folder = std::string(base ? base : "./") + kDefaultFolder;
    SDL_free(base);
    return folder;
}

bool HeadlessRun::PrepareFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const bool ours = fs::exists(fs::path(folder) / kRunMark, error);
    if (!ours && fs::exists(folder, error) && !fs::is_empty(folder, error)) {
        qzLog("The save folder %s holds files of no headless run: name another with %s <path>\n", folder.c_str(),
              kFolderSwitch);
        return false;
    }
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    FILE* mark = fopen((fs::path(folder) / kRunMark).c_str(), "w");
    if (!mark) {
        qzLog("The save folder %s cannot be written\n", folder.c_str());
        return false;
    }
    fclose(mark);
    return true;
}

void HeadlessRun::Use(qzApp& app, const std::string& folder) {
    qzFileReader::SetSaveFolderPath(folder.c_str());
    s_ticks = 0;
    app.m_clock = qzAppClock{CountingTicks, NoDelay, NoSleep};
    qzSoundManager::SetClock(CurrentTicks);
}

void HeadlessRun::CopyDemoSave() {
    if (!qzFileReader::Exists(kSaveFile)) return;
    qzFileReader data;
    const void* bytes = data.ReadAll(kSaveFile);
    if (!bytes) return;
    qzFileReader copy;
    const bool written = copy.Open(kSaveFile, kFileMode_SaveWrite, false) && copy.Write(bytes, data.GetSize());
    data.FreeReadAll();
    if (!copy.Close() || !written) qzLog("The demo's save could not be copied into the save folder\n");
}

bool HeadlessRun::PlayRoute(qzApp& app, bool realTime) {
    Route route;
    std::string error;
    if (!route.Load(Route::kFile, &error)) return false;
    const char* until = getenv(kUntilVariable);
    if (until && *until && !route.EndAfter(until)) {
        qzLog("The route has no segment \"%s\" (%s)\n", until, kUntilVariable);
        return false;
    }
    RoutePlayer player(app, route);
    player.SetRealTime(realTime);
    // In CI nobody watches between the pictures: one frame in sixty-four is drawn besides them (at one in sixteen
    // the software rasteriser took two thirds of the run, at one in four nearly all of it), which the route's end
    // does not depend on.
    if (!realTime) qzRenderDevice::SetDrawCapturesOnly(true, kCiDrawEveryNth);
    if (player.Run()) return true;
    qzLog("%s\n", player.Failed() ? player.GetFailure().c_str() : "The route was not played to its end");
    return false;
}
