/*
 * Drives qzFileReader through its data, save and cloud modes and compares what it reports with
 * what ends up on the disk. Each test first makes a qzTempFolder, under which the relative names,
 * the save folder and the Steam files are then found. Save tests set a title or a path and then
 * call InitSaveFolder; cloud tests start Steam through environment variables. That state belongs
 * to the process and not to a reader, so the fixture undoes it after each of its tests. The last
 * group follows Steam's warnings into a log in the save folder, including one raised on another
 * thread.
 */
#include "qzFileReader.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "qzCommandLine.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUtils.h"
#include "support/qzScopedCommandLine.h"
#include "support/qzTempFolder.h"

namespace qz_file_reader_test {

namespace {
// A file that cannot be opened gives an empty string, the same as an empty file, so callers
// compare with text that is not empty.
std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

fixture::Bytes Text(const std::string& text) { return fixture::Bytes(text.begin(), text.end()); }

// The variables are set before SteamAPI_Init so that it starts with them in place. The function
// returns void because ASSERT_TRUE needs that; a failure leaves this function only, and the
// calling test goes on.
void StartSteam(const qzTempFolder& folder) {
    setenv("QZ_STEAM_RUNNING", "1", 1);
    setenv("QZ_STEAM_FOLDER", folder.Join("steam").c_str(), 1);
    ASSERT_TRUE(SteamAPI_Init());
}
}  // namespace

// The save folder, Steam and its warning hook are the process's: each test leaves them as at start-up.
class qzFileReaderTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Clears the hook while Steam is still up, so it comes before the shutdown. The pointer is
        // null in tests that never started Steam.
        if (qzSteamUtils* utils = SteamUtils()) utils->SetWarningMessageHook(nullptr);
        SteamAPI_Shutdown();
        unsetenv("QZ_STEAM_RUNNING");
        unsetenv("QZ_STEAM_FOLDER");
        qzFileReader::ResetSaveFolderForTests();
    }
};

TEST_F(qzFileReaderTest, WriteThenReadInTheDataDirectory) {
    qzTempFolder folder;
    {
        qzFileReader writer;
        ASSERT_TRUE(writer.Open("out.bin", kFileMode_DataWrite, true));
        EXPECT_TRUE(writer.Write("abc", 3));
        // The second write continues after the first, which gives the 3 + 4 = 7 bytes checked
        // below.
        EXPECT_TRUE(writer.Write("defg", 4));
        writer.Close();
        writer.Close();  // a second close is harmless
        EXPECT_FALSE(writer.IsValid());
    }
    qzFileReader reader;
    ASSERT_TRUE(reader.Open("out.bin", kFileMode_DataRead, false));
    EXPECT_EQ(reader.GetSize(), 7u);
    // One byte more than the file and all zero, so the seven characters read end in a terminator
    // for the string comparison.
    char text[8] = {};
    EXPECT_TRUE(reader.Read(text, 7));
    EXPECT_STREQ(text, "abcdefg");
    EXPECT_FALSE(reader.Read(text, 1)) << "reading past the end reports failure";
    reader.Close();
    EXPECT_TRUE(qzFileReader::Exists("out.bin"));
    EXPECT_FALSE(qzFileReader::Exists("absent.bin"));
}

TEST_F(qzFileReaderTest, ReadAllFromDiskIsAlignedAndHeldUntilFreed) {
    qzTempFolder folder;
    folder.Write("empty.bin", {});
    folder.Write("seven.bin", Text("seven!!"));
    for (const char* name : {"empty.bin", "seven.bin"}) {
        qzFileReader reader;
        void* data = reader.ReadAll(name);
        ASSERT_NE(data, nullptr) << name << ": an empty file still gives a buffer";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 4, 0u) << name;
        EXPECT_EQ(reader.GetState(), qzFileReader::kState_Held) << name;
        EXPECT_EQ(reader.GetSize(), strcmp(name, "empty.bin") == 0 ? 0u : 7u) << name;
        reader.Close();
        EXPECT_EQ(reader.GetState(), qzFileReader::kState_Held) << name << ": closing does not drop the contents";
        reader.FreeReadAll();
    }
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so these child
// processes start before the tests below create a thread.
TEST(qzFileReaderDeathTest, MissingFileAndOverlongNameAreFatal) {
    qzTempFolder folder;
    qzFileReader reader;
    EXPECT_DEATH(reader.ReadAll("missing/file.stb"), "Could not open file \"missing/file.stb\"");
    // The last argument of Open makes a failure fatal. With false, as in the other tests, the same
    // failure is only answered with false.
    EXPECT_DEATH(reader.Open("missing.bin", kFileMode_DataRead, true), "m_file != NULL");
    // Exactly kMaxFileLength characters is already one too many, because the check is a strict
    // less-than. It is fatal even when the caller passes false to Open.
    const std::string longName(kMaxFileLength, 'a');
    // The pattern is a regular expression, so the parentheses need a backslash, doubled in the
    // literal.
    EXPECT_DEATH(reader.Open(longName.c_str(), kFileMode_DataRead, false), "strlen\\( filename \\) < kMaxFileLength");
}

TEST_F(qzFileReaderTest, SaveFolderComesFromTheTitleWithColonsReplaced) {
    qzTempFolder folder;
    qzFileReader early;
    EXPECT_FALSE(early.Open("saveData.bin", kFileMode_SaveWrite, false)) << "no save folder yet: nothing is opened";

    // The colon becomes " -" and the blank after it stays, which gives "Ostrel - Amber" in the
    // folder's name.
    qzFileReader::SetSaveFolderTitle("Tolvin Ostrel: Amber Lattice");
    qzFileReader::InitSaveFolder();
    EXPECT_EQ(std::string(qzFileReader::GetSaveFolder()),
              folder.Join("xdg/Fennick Lane Games/Tolvin Ostrel - Amber Lattice"));

    qzFileReader writer;
    ASSERT_TRUE(writer.Open("saveData.bin", kFileMode_SaveWrite, true));
    EXPECT_TRUE(writer.Write("slot", 4));
    writer.Close();
    EXPECT_EQ(Slurp(folder.Join("xdg/Fennick Lane Games/Tolvin Ostrel - Amber Lattice/saveData.bin")), "slot");
    qzFileReader reader;
    ASSERT_TRUE(reader.Open("saveData.bin", kFileMode_SaveRead, false));
    EXPECT_EQ(reader.GetSize(), 4u);
    reader.Close();
    // Delete works after Close and takes no argument, so the reader still knows the name and mode
    // it was opened with.
    EXPECT_TRUE(reader.Delete());
    EXPECT_FALSE(folder.Exists("xdg/Fennick Lane Games/Tolvin Ostrel - Amber Lattice/saveData.bin"));
}

// A folder the program names replaces the player's, parents and all, and the player's own is never made.
TEST_F(qzFileReaderTest, ANamedSaveFolderReplacesThePlayersAndIsCreated) {
    qzTempFolder folder;
    qzFileReader::SetSaveFolderTitle("Tolvin Ostrel: Amber Lattice");
    // The path is given with a trailing slash and comes back without one, so names can be joined
    // to it with a single separator.
    qzFileReader::SetSaveFolderPath(folder.Join("build/headless-save/").c_str());
    qzFileReader::InitSaveFolder();
    EXPECT_EQ(std::string(qzFileReader::GetSaveFolder()), folder.Join("build/headless-save"));
    qzFileReader writer;
    ASSERT_TRUE(writer.Open("saveData.bin", kFileMode_SaveWrite, true));
    EXPECT_TRUE(writer.Write("slot", 4));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(Slurp(folder.Join("build/headless-save/saveData.bin")), "slot");
    EXPECT_FALSE(folder.Exists("xdg/Fennick Lane Games")) << "the player's folder";

    // Null withdraws the named folder. The next InitSaveFolder falls back to the title, which was
    // set earlier and is still remembered.
    qzFileReader::SetSaveFolderPath(nullptr);
    qzFileReader::InitSaveFolder();
    EXPECT_EQ(std::string(qzFileReader::GetSaveFolder()),
              folder.Join("xdg/Fennick Lane Games/Tolvin Ostrel - Amber Lattice"));
}

TEST_F(qzFileReaderTest, NoSaveWriteDropsSaveAndCloudWrites) {
    qzTempFolder folder;
    qzScopedCommandLine commandLine({"-nosavewrite"});
    qzFileReader::SetSaveFolderTitle("Tolvin Ostrel");
    qzFileReader::InitSaveFolder();
    ASSERT_TRUE(qzFileReader::IsNoSaveWrite());
    for (int mode : {kFileMode_SaveWrite, kFileMode_CloudWrite}) {
        qzFileReader writer;
        EXPECT_TRUE(writer.Open("saveData.bin", mode, true)) << "mode " << mode;
        // A dropped write reports success, so a caller carries on as if it had saved. Steam is not
        // started in this test, so the cloud mode has to be dropped before it is needed.
        EXPECT_TRUE(writer.Write("slot", 4)) << "mode " << mode;
        EXPECT_EQ(writer.GetSize(), 0u) << "mode " << mode << ": nothing to size, and no crash";
        writer.Close();
        EXPECT_FALSE(writer.IsValid());
    }
    EXPECT_FALSE(folder.Exists("xdg/Fennick Lane Games/Tolvin Ostrel/saveData.bin"));
}

TEST_F(qzFileReaderTest, CloudWithoutSteamReadsNothingAndRefusesWrites) {
    qzTempFolder folder;
    // Clears a value that the test run may have inherited from its own environment.
    unsetenv("QZ_STEAM_RUNNING");
    qzFileReader reader;
    EXPECT_FALSE(reader.Open("saveData.bin", kFileMode_CloudRead, false));
    EXPECT_FALSE(reader.IsValid());

    qzFileReader writer;
    // Opening for a cloud write succeeds even without Steam, and the failure shows only in Write,
    // so callers have to look at that answer.
    EXPECT_TRUE(writer.Open("saveData.bin", kFileMode_CloudWrite, false));
    EXPECT_EQ(writer.GetSize(), 0u);
    EXPECT_FALSE(writer.Write("slot", 4)) << "a cloud write that went nowhere must not report success";
    writer.Close();
}

TEST_F(qzFileReaderTest, CloudRoundTripThroughTheStandIn) {
    qzTempFolder folder;
    StartSteam(folder);
    {
        qzFileReader writer;
        ASSERT_TRUE(writer.Open("saveData.bin", kFileMode_CloudWrite, true));
        EXPECT_TRUE(writer.Write("cloudy", 6));
        writer.Close();
    }
    EXPECT_EQ(Slurp(folder.Join("steam/remote/saveData.bin")), "cloudy");
    qzFileReader reader;
    ASSERT_TRUE(reader.Open("saveData.bin", kFileMode_CloudRead, true));
    EXPECT_EQ(reader.GetSize(), 6u);
    char text[16] = {};
    EXPECT_TRUE(reader.Read(text, 6));
    EXPECT_STREQ(text, "cloudy");
    // The file holds 6 bytes and 12 are asked for. The buffer has 16, so the request itself stays
    // within it.
    EXPECT_FALSE(reader.Read(text, 12)) << "a cloud read shorter than asked reports failure";
    reader.Close();

    qzFileReader absent;
    EXPECT_FALSE(absent.Open("other.bin", kFileMode_CloudRead, false));
}

namespace {
// With "steamdebug": starts Steam and the save folder, which then logs Steam's warnings; answers the log's path.
std::string StartSteamDebugLog(const qzTempFolder& folder) {
    StartSteam(folder);
    qzFileReader::SetSaveFolderTitle("Tolvin Ostrel");
    qzFileReader::InitSaveFolder();
    return folder.Join("xdg/Fennick Lane Games/Tolvin Ostrel/steamDebug.log");
}
}  // namespace

TEST_F(qzFileReaderTest, SteamDebugLogsWarningsInTheSaveFolder) {
    qzTempFolder folder;
    qzScopedCommandLine commandLine({"--steamdebug"});
    const std::string log = StartSteamDebugLog(folder);
    SteamUtils()->RaiseWarning(1, "overlay hiccup");
    // A null text is logged as an empty one: the line keeps its "[0] " and its newline. The log
    // still has the first line afterwards, so warnings are appended.
    SteamUtils()->RaiseWarning(0, nullptr);
    EXPECT_EQ(Slurp(log), "[1] overlay hiccup\n[0] \n");
}

TEST_F(qzFileReaderTest, SteamDebugLogWaitsForTheFileLock) {
    qzTempFolder folder;
    qzScopedCommandLine commandLine({"--steamdebug"});
    const std::string log = StartSteamDebugLog(folder);
    struct Warner {
        // Starts at zero, so a wait can succeed only after the thread has posted, which it does
        // once RaiseWarning has returned.
        SDL_sem* done = SDL_CreateSemaphore(0);
        // Static because SDL calls a plain function with one pointer. The object it points to
        // lives on the test's stack, which is valid until the thread has been waited for.
        static int Run(void* self) {
            SteamUtils()->RaiseWarning(2, "from Steam's thread");
            SDL_SemPost(static_cast<Warner*>(self)->done);
            return 0;
        }
    } warner;
    // Taken before the thread exists; otherwise the warning could be written before the lock is
    // held.
    qzFileReader::LockFiles();
    SDL_Thread* thread = SDL_CreateThread(&Warner::Run, "steam", &warner);
    // A hook that skipped the lock would be done well within this.
    EXPECT_EQ(SDL_SemWaitTimeout(warner.done, 100), SDL_MUTEX_TIMEDOUT) << "the log was written without the lock";
    // Released before waiting for the thread, which needs the lock to finish; the other order
    // would hang. The semaphore goes last because the thread still posts to it.
    qzFileReader::UnlockFiles();
    SDL_WaitThread(thread, nullptr);
    SDL_DestroySemaphore(warner.done);
    EXPECT_EQ(Slurp(log), "[2] from Steam's thread\n");
}

TEST_F(qzFileReaderTest, DeleteWithoutASaveFolderTouchesNothing) {
    qzTempFolder folder;
    // Without a save folder, "<folder>/<name>" would be "/<name>": name a file under /tmp to watch that path.
    const std::string name = "tmp/qzFileReaderDeleteProbe" + std::to_string(getpid());
    const std::string rootPath = "/" + name;
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the reader acts.
    std::ofstream(rootPath) << "keep";
    qzFileReader reader;
    // Delete takes no name, so this failed Open is where the reader is given one.
    EXPECT_FALSE(reader.Open(name.c_str(), kFileMode_SaveRead, false));
    EXPECT_FALSE(reader.Delete());
    EXPECT_EQ(Slurp(rootPath), "keep") << "a save-folder delete reached " << rootPath;
    // The probe lies outside the temporary folder, so the test removes it itself.
    std::remove(rootPath.c_str());
}

}  // namespace qz_file_reader_test
