#include "support/qzTempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <vector>

std::string qzTempFolder::Base() {
    const char* chosen = getenv("TMPDIR");
    if (chosen && *chosen) return chosen;
    // Tests make and remove tens of thousands of small files: on a memory file system that costs about half the
    // system time it costs on a disk's journal. Not where it is small (a container's 64 MB), as a few booted
    // games' data at once would fill it.
    constexpr unsigned long long kRoomNeeded = 1ull << 30;
    struct statvfs shm = {};
    if (statvfs("/dev/shm", &shm) == 0 && access("/dev/shm", W_OK) == 0 &&
        static_cast<unsigned long long>(shm.f_bavail) * shm.f_frsize >= kRoomNeeded) {
        return "/dev/shm";
    }
    return "/tmp";
}

qzTempFolder::qzTempFolder() {
    const std::string base = Base();
    std::vector<char> pattern(base.begin(), base.end());
    const char kName[] = "/qztest.XXXXXX";
    pattern.insert(pattern.end(), kName, kName + sizeof(kName));
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "mkdtemp failed in " << base;
    m_made = made != nullptr;
    m_path = made ? made : base;
    m_previousDirectory = std::filesystem::current_path().string();
    std::filesystem::current_path(m_path);
    setenv("XDG_DATA_HOME", Join("xdg").c_str(), 1);
}

qzTempFolder::~qzTempFolder() {
    std::error_code error;
    std::filesystem::current_path(m_previousDirectory, error);
    if (m_made) std::filesystem::remove_all(m_path, error);
}

void qzTempFolder::Write(const std::string& name, const fixture::Bytes& bytes) const {
    EXPECT_TRUE(fixture::WriteFile(Join(name), bytes)) << "cannot write " << Join(name);
}

bool qzTempFolder::Exists(const std::string& name) const { return std::filesystem::exists(Join(name)); }
