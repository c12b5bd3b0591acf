#pragma once
// Every switch the program reads, as a player types it, with its argument if it takes one. The README's list of
// switches is checked against this table, so a switch renamed or added here fails that check until the README
// follows.
#include <cstddef>

#include "game/HeadlessRun.h"
#include "qzCommandLine.h"

namespace CommandLineSwitches {
// Clears the save data in memory at boot (every file, the options and the bindings).
constexpr const char* kClearSave = "clearsave";

struct Entry {
    const char* name;      // without its leading '-'
    const char* argument;  // null when the switch takes none
};

constexpr Entry kAll[] = {
    {qzSwitch::kWindow, nullptr},
    {qzSwitch::kFullscreen, nullptr},
    {qzSwitch::kFakeFullscreen, nullptr},
    {qzSwitch::kLowRes, nullptr},
    {kClearSave, nullptr},
    {qzSwitch::kNoSaveWrite, nullptr},
    {qzSwitch::kNoChroma, nullptr},
    {qzSwitch::kLockUpdate, nullptr},
    {qzSwitch::kSteamDebug, nullptr},
    // Read by main from the arguments as they stand: one dash, its case kept, the path the next argument.
    {HeadlessRun::kFolderSwitch + 1, "<path>"},
};
constexpr size_t kCount = sizeof(kAll) / sizeof(kAll[0]);
static_assert(HeadlessRun::kFolderSwitch[0] == '-', "the folder switch is named after its dash");
}  // namespace CommandLineSwitches
