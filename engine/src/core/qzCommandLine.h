#pragma once
// The program's arguments, stored by main before anything else runs; argument 0 is the program's path.
#include <cstdint>

class qzCommandLine {
public:
    static void Set(int32_t count, char** args);
    // True when an argument is "-name" or "--name", compared without regard to case.
    static bool HasSwitch(const char* name);

private:
    static int32_t s_count;
    static char** s_args;
};

// The switches the engine reads, by the names HasSwitch takes. The game lists them with its own for the README.
namespace qzSwitch {
constexpr const char* kWindow = "window";
constexpr const char* kFullscreen = "fullscreen";
constexpr const char* kFakeFullscreen = "fakefullscreen";
constexpr const char* kLowRes = "lowres";
constexpr const char* kLockUpdate = "lockupdate";
constexpr const char* kNoChroma = "nochroma";
constexpr const char* kNoSaveWrite = "nosavewrite";
constexpr const char* kSteamDebug = "steamdebug";
}  // namespace qzSwitch
