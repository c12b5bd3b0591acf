// The boot benchmark's child process. "game <bin folder>": the game's own start on the demo data under the
// folder, as the executable boots it with "-window -lowres", through its first frame. "window": only SDL's video,
// the game's window and its GL context, one clear and one swap. Either prints the monotonic clock at its first
// presented frame, in nanoseconds, and ends at once (the benchmark times the start, not the shutdown).
#include <GLES2/gl2.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/Game.h"
#include "qzBootWorld.h"
#include "qzCommandLine.h"
#include "qzMain.h"
#include "qzRenderDeviceAngleUtil.h"

namespace {
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;

int ReportAndExit() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fflush(stdout);
    _exit(0);
}

void NoDelay(uint32_t) {}

int BootGame(char* folder) {
    qzBootWorld::SetBaseFolder(folder);
    static char program[] = "amberlattice";
    static char window[] = "-window";
    static char lowRes[] = "-lowres";
    static char* args[] = {program, window, lowRes};
    qzCommandLine::Set(3, args);
    Game::InstallHooks();
    qzApp& app = qzApp::Get();
    // The frame limiter's wait comes after the present: the first frame's time ends at the swap.
    app.m_clock.m_delay = NoDelay;
    app.Boot();
    app.BeginRun();
    app.RunFrame();
    return ReportAndExit();
}

int OpenWindow() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    const qzRenderDeviceAngle::Path path = qzRenderDeviceAngle::CurrentPath();
    qzRenderDeviceAngle::PrepareWindow(path);
    const int at = int(SDL_WINDOWPOS_CENTERED);
    SDL_Window* window = SDL_CreateWindow("", at, at, kWindowWidth, kWindowHeight, qzRenderDeviceAngle::WindowFlags(path));
    if (!window) return 1;
    qzRenderDeviceAngle egl;
    if (!egl.Init(window, kWindowWidth, kWindowHeight, 0, 0, 0)) return 1;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    egl.SwapBuffers();
    glFinish();
    return ReportAndExit();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "game") == 0) return BootGame(argv[2]);
    if (argc >= 2 && strcmp(argv[1], "window") == 0) return OpenWindow();
    fprintf(stderr, "usage: %s game <bin folder> | window\n", argv[0]);
    return 2;
}
