#include "support/qzDemoData.h"

#include <filesystem>
#include <system_error>

#include "fixture/qzFixtureKit.h"

namespace {
// The route's recorded input, nine files in ten of the demo data, is read by the route player alone and written by
// no test: each copy links to the build's folder instead of copying it (a copy and its removal cost about a second
// of system time, and the sanitizer suite makes dozens).
const char kSharedFolder[] = "route";
}  // namespace

std::string qzDemoDataCopyFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (executable.parent_path() / "demo-data").string();
}

bool qzWriteDemoData(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string written = qzDemoDataCopyFolder();
    if (written.empty() || !fs::is_directory(written, error)) return fixture::WriteDemoData(directory);
    fs::create_directories(directory, error);
    if (error) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(written, error)) {
        const fs::path target = fs::path(directory) / entry.path().filename();
        if (entry.path().filename() == kSharedFolder && !fs::exists(fs::symlink_status(target))) {
            fs::create_directory_symlink(entry.path(), target, error);
        } else {
            fs::copy(entry.path(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        }
        if (error) return false;
    }
    return !error;
}
