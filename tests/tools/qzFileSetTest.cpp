// A folder writer's files, written once and then from memory into every test's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/qzFileSet.h"
#include "support/qzTempFolder.h"

namespace file_set_test {

int s_writes = 0;

bool WriteNestedFiles(const std::string& directory) {
    ++s_writes;
    return fixture::WriteFile(directory + "/banks/deep/a.bin", {0, 1, 2, 255}) &&
           fixture::WriteFile(directory + "/b.txt", {'b'});
}

bool FailToWrite(const std::string&) { return false; }

fixture::Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return fixture::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each folder gets every file at its place below the folder, byte for byte, from the one write; the scratch
// folder of that write is gone; a writer that fails says so every time.
TEST(qzFileSet, WriteOnceFromWritesTheWritersFilesIntoEachFolderFromOneWrite) {
    for (int i = 0; i < 2; ++i) {
        qzTempFolder folder;
        ASSERT_TRUE(qzFileSet::WriteOnceFrom<WriteNestedFiles>(folder));
        EXPECT_EQ(Read(folder.Join("banks/deep/a.bin")), (fixture::Bytes{0, 1, 2, 255}));
        EXPECT_EQ(Read(folder.Join("b.txt")), (fixture::Bytes{'b'}));
    }
    EXPECT_EQ(s_writes, 1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(qzTempFolder::Base()) /
                                         ("qz-file-set-" + std::to_string(getpid()))));

    qzTempFolder folder;
    EXPECT_FALSE(qzFileSet::WriteOnceFrom<FailToWrite>(folder));
    EXPECT_FALSE(qzFileSet::WriteOnceFrom<FailToWrite>(folder));
}

}  // namespace file_set_test
