#pragma once
// The headless run's set-up: a save folder of its own, never the player's, the demo's save in it, and a clock
// that starts at the same tick every run.
#include <string>

class qzApp;

namespace HeadlessRun {
// The folder beside the executable the run saves in unless the program names another.
constexpr const char* kDefaultFolder = "headless-save";
constexpr const char* kFolderSwitch = "-savefolder";
// The environment variable naming the route's last segment to play: a run of the road's opening only.
constexpr const char* kUntilVariable = "QZ_ROUTE_UNTIL";
// A file that marks a folder as a headless run's, which a later run may empty.
constexpr const char* kRunMark = ".headless-run";

// The folder a "-savefolder <path>" pair of the arguments names, or the default beside the executable.
std::string ChooseFolder(int argc, char** argv);
// Empties the folder of what an earlier run left and marks it; false (with a line naming it) when it holds files
// of no headless run, which stay as they were.
bool PrepareFolder(const std::string& folder);
// Makes the folder the save folder of every later InitSaveFolder and installs the counting clock. Before the boot.
void Use(qzApp& app, const std::string& folder);
// The demo's save from the data into the save folder; after the boot entered the data folder.
void CopyDemoSave();
// Plays the demo route from BeginRun on (up to the segment kUntilVariable names, when set); true when every
// segment played.
bool PlayRoute(qzApp& app, bool realTime);
}  // namespace HeadlessRun
