/*
 * Implements small system services with the C library, /proc and SDL. The message box first asks
 * whether the run is headless, so it answers without touching SDL when nobody could press a
 * button.
 */
#include "qzSystem.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void qzSystemDebugOutput(const char* text) {
    fputs(text, stderr);
    fflush(stderr);
}

bool qzSystemIsDebuggerPresent() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    bool traced = false;
    while (fgets(line, sizeof(line), status)) {
        // The prefix is 10 characters long; atoi skips the blank after it, and a process id of 0
        // means no tracer.
        if (strncmp(line, "TracerPid:", 10) == 0) {
            traced = atoi(line + 10) != 0;
            break;
        }
    }
    fclose(status);
    return traced;
}

bool qzSystemIsHeadless() {
    const char* ci = getenv("CI");
    // An empty variable counts as unset, here and for the displays below.
    if (ci && *ci) return true;
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) return true;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // One non-empty display variable is enough to count as having a display.
    return !(x11 && *x11) && !(wayland && *wayland);
}

bool qzSystemMessageBox(const char* title, const char* text, bool yesNo) {
    if (qzSystemIsHeadless()) return false;
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    const SDL_MessageBoxButtonData okButton[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"}};
    SDL_MessageBoxData data = {};
    data.flags = yesNo ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
    data.title = title;
    data.message = text;
    data.numbuttons = yesNo ? 2 : 1;
    data.buttons = yesNo ? yesNoButtons : okButton;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
    // Only Yes has the id 1. OK has 0, and SDL gives -1 when the box is closed without a button,
    // so both answer false.
    return pressed == 1;
}

bool qzSystemSetCurrentDirectory(const char* path) { return chdir(path) == 0; }
