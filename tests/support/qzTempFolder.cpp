#include "support/qzTempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

qzTempFolder::qzTempFolder() {
    char pattern[] = "/tmp/qztest.XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr) << "mkdtemp failed";
    m_path = made ? made : "/tmp";
    m_previousDirectory = std::filesystem::current_path().string();
    std::filesystem::current_path(m_path);
    setenv("XDG_DATA_HOME", Join("xdg").c_str(), 1);
}

qzTempFolder::~qzTempFolder() {
    std::error_code error;
    std::filesystem::current_path(m_previousDirectory, error);
    if (m_path != "/tmp") std::filesystem::remove_all(m_path, error);
}

void qzTempFolder::Write(const std::string& name, const fixture::Bytes& bytes) const {
    EXPECT_TRUE(fixture::WriteFile(Join(name), bytes)) << "cannot write " << Join(name);
}

bool qzTempFolder::Exists(const std::string& name) const { return std::filesystem::exists(Join(name)); }
