// The tests' scratch folders: where they are made, and that they go.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/qzTempFolder.h"

namespace temp_folder_test {

// TMPDIR, when set, names where the folders go (a developer's choice of disk); the folder is removed with what it
// holds, its parent left.
TEST(qzTempFolder, GoesUnderTmpdirAndIsRemovedAtItsEnd) {
    const char* before = getenv("TMPDIR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    qzTempFolder parent;
    setenv("TMPDIR", parent.GetPath().c_str(), 1);
    std::string made;
    {
        qzTempFolder folder;
        made = folder.GetPath();
        folder.Write("sub/file.bin", {1, 2, 3});
        EXPECT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(parent.GetPath()));
        EXPECT_TRUE(folder.Exists("sub/file.bin"));
    }
    if (saved) setenv("TMPDIR", saved->c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_TRUE(std::filesystem::is_directory(parent.GetPath()));
}

}  // namespace temp_folder_test
