// A save already in the folder waits under its kept name while another run plays, and comes back after it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "save/SaveSetAside.h"
#include "support/qzTempFolder.h"

namespace save_set_aside_test {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
}

fixture::Bytes Text(const std::string& text) { return fixture::Bytes(text.begin(), text.end()); }

TEST(SaveSetAside, ThePlayersSaveWaitsKeptDuringTheRunAndReplacesTheRunsSaveAfterIt) {
    qzTempFolder folder;
    folder.Write("saveData.bin", Text("player"));
    SaveSetAside aside(folder.GetPath(), "saveData.bin");
    EXPECT_EQ(aside.GetKeptPath(), folder.Join("saveData.bin.kept"));

    ASSERT_TRUE(aside.SetAside());
    EXPECT_FALSE(folder.Exists("saveData.bin"));
    EXPECT_EQ(Read(folder.Join("saveData.bin.kept")), "player");

    folder.Write("saveData.bin", Text("demo"));  // what the run plays on and writes
    ASSERT_TRUE(aside.PutBack());
    EXPECT_EQ(Read(folder.Join("saveData.bin")), "player");
    EXPECT_FALSE(folder.Exists("saveData.bin.kept"));
}

// An interrupted run left the player's save kept and its own in the folder: the player's is the one kept again.
TEST(SaveSetAside, AKeptSaveLeftByAnInterruptedRunIsThePlayersAndStaysKept) {
    qzTempFolder folder;
    folder.Write("saveData.bin.kept", Text("player"));
    folder.Write("saveData.bin", Text("demo"));
    SaveSetAside aside(folder.GetPath(), "saveData.bin");
    ASSERT_TRUE(aside.SetAside());
    EXPECT_FALSE(folder.Exists("saveData.bin"));
    EXPECT_EQ(Read(folder.Join("saveData.bin.kept")), "player");
    ASSERT_TRUE(aside.PutBack());
    EXPECT_EQ(Read(folder.Join("saveData.bin")), "player");
}

TEST(SaveSetAside, NothingToSetAsideLeavesTheRunsSaveAloneAfterwards) {
    qzTempFolder folder;
    SaveSetAside aside(folder.GetPath(), "saveData.bin");
    EXPECT_FALSE(aside.SetAside());
    folder.Write("saveData.bin", Text("demo"));
    EXPECT_FALSE(aside.PutBack()) << "nothing was kept";
    EXPECT_EQ(Read(folder.Join("saveData.bin")), "demo");

    SaveSetAside noFolder("", "saveData.bin");
    EXPECT_FALSE(noFolder.SetAside());
    EXPECT_FALSE(noFolder.PutBack());
}

}  // namespace save_set_aside_test
