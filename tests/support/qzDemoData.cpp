#include "support/qzDemoData.h"

#include <filesystem>
#include <system_error>

#include "fixture/qzFixtureKit.h"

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
    fs::copy(written, directory, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}
