/*
 * Checks the session's high score file and the small pieces of state kept beside it: name codes,
 * active players and the hint timer. The file tests point the save folder at a scratch folder,
 * place a session file there or leave it out, call LoadSessionFile, and compare the entries in
 * memory with the bytes on disk. SessionManager is one shared instance, so values set by one test
 * are still there in the next, and each test sets what it depends on.
 */
#include "framework/SessionManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fixture/qzStringTableWriter.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzStringTable.h"
#include "support/qzTempFolder.h"

namespace {
// A save folder inside a scratch folder, which holds the menu strings the session binds.
struct SaveFolder {
    qzTempFolder folder;
    // The scratch folder member is built before this body runs, so the strings file has a place to
    // go. The title is set before InitSaveFolder, and SessionPath is asked for only after both.
    SaveFolder() {
        folder.Write(SessionManager::kMenuStringsPath, fixture::WriteStringTable(fixture::GoldenStringTableRecipe()));
        qzFileReader::SetSaveFolderTitle("Session Test");
        qzFileReader::InitSaveFolder();
    }
    std::string SessionPath() const { return std::string(qzFileReader::GetSaveFolder()) + "/session.bin"; }
    // A file that doesn't exist gives an empty result, the same as an empty file, so callers check
    // the size before they read at an offset.
    fixture::Bytes ReadSession() const {
        fixture::Bytes bytes;
        if (FILE* file = fopen(SessionPath().c_str(), "rb")) {
            // An int, so that a byte of 0xff can be told apart from EOF.
            int c;
            while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
            fclose(file);
        }
        return bytes;
    }
};

// Writes one entry as it lies in the file: name at byte 0, score at 4, seconds at 8, in the
// machine's own byte order. The name must have at least four readable bytes, so three letters and
// their terminator just fit, and the block must already reach past the entry.
void PutEntry(fixture::Bytes& block, uint32_t index, const char* name, uint32_t score, float seconds) {
    uint8_t* out = block.data() + index * SessionManager::kHighScoreEntrySize;
    memcpy(out, name, 4);
    memcpy(out + 4, &score, 4);
    memcpy(out + 8, &seconds, 4);
}
}  // namespace

TEST(SessionManagerTest, FirstStartWritesTheDefaultTables) {
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    const fixture::Bytes written = save.ReadSession();
    // Stops the test here if the file is missing or short, since the copy further down reads at a
    // fixed offset.
    ASSERT_EQ(written.size(), SessionManager::kHighScoreBlockSize) << save.SessionPath();

    const SessionManager::HighScoreEntry entry = session->GetHighScoreEntry(1, 9, 0);
    EXPECT_STREQ(entry.m_name, "qzg");
    EXPECT_EQ(entry.m_score, 550u);
    EXPECT_FLOAT_EQ(entry.m_seconds, 600.0f);
    // The same entry in the file: index = column + 4 x (row + 10 x table).
    const uint32_t offset = (0 + 4 * (9 + 10 * 1)) * SessionManager::kHighScoreEntrySize;
    // Index 0 + 4 x (9 + 10 x 1) = 76, with the score four bytes into the entry.
    uint32_t score;
    memcpy(&score, written.data() + offset + 4, 4);
    EXPECT_EQ(score, 550u) << "at byte " << offset;
    EXPECT_EQ(session->GetHighScoreEntry(0, 3, 2).m_score, 7u);
    EXPECT_FLOAT_EQ(session->GetHighScoreEntry(2, 0, 3).m_seconds, 420.0f);
    ASSERT_NE(qzStringTable::Find(SessionManager::kMenuStringsPath), nullptr) << "the menu strings are bound";
    session->ReleaseSessionFile();
    EXPECT_EQ(qzStringTable::Find(SessionManager::kMenuStringsPath), nullptr);
}

TEST(SessionManagerTest, ExistingFileIsReadAndLeftAsItWas) {
    SaveFolder save;
    // All other entries are zero, which differs from the defaults, so a rewrite with default
    // tables would show in the final comparison.
    fixture::Bytes block(SessionManager::kHighScoreBlockSize, 0);
    PutEntry(block, 5, "abc", 12345, 99.5f);  // table 0, row 1, column 1
    ASSERT_TRUE(fixture::WriteFile(save.SessionPath(), block));

    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    const SessionManager::HighScoreEntry entry = session->GetHighScoreEntry(0, 1, 1);
    EXPECT_STREQ(entry.m_name, "abc");
    EXPECT_EQ(entry.m_score, 12345u);
    EXPECT_FLOAT_EQ(entry.m_seconds, 99.5f);
    EXPECT_EQ(save.ReadSession(), block) << "reading never rewrites the file";
}

TEST(SessionManagerTest, ShortFileKeepsTheDefaultsPastWhatItHolds) {
    SaveFolder save;
    fixture::Bytes block(SessionManager::kHighScoreEntrySize, 0);
    PutEntry(block, 0, "xyz", 77, 1.0f);
    ASSERT_TRUE(fixture::WriteFile(save.SessionPath(), block));
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    EXPECT_STREQ(session->GetHighScoreEntry(0, 0, 0).m_name, "xyz");
    // Entry 1 lies past the end of the one-entry file and reads as the default 10. Loading
    // therefore puts the defaults in place before it reads over them.
    EXPECT_EQ(session->GetHighScoreEntry(0, 0, 1).m_score, 10u);
    // The file is not filled up to the full block either.
    EXPECT_EQ(save.ReadSession().size(), SessionManager::kHighScoreEntrySize);
}

TEST(SessionManagerTest, ResetKeepsNameCodesOnlyUnderCodes232And391) {
    SessionManager* session = SessionManager::Get();
    session->SetNameCode(17, true);
    session->SetNameCode(232, true);
    session->Reset();
    // Code 232 is on, so Reset leaves code 17 alone; with 232 off, the next Reset clears it.
    EXPECT_TRUE(session->IsNameCodeActive(17));

    session->SetNameCode(232, false);
    session->Reset();
    EXPECT_FALSE(session->IsNameCodeActive(17));

    session->SetNameCode(17, true);
    session->SetNameCode(391, true);
    // With the codes marked inactive, Reset clears code 17 although 391 is on, and sets the mark
    // back to 1.
    session->m_nameCodesActive = 0;
    session->Reset();
    EXPECT_EQ(session->m_nameCodesActive, 1);
    EXPECT_FALSE(session->IsNameCodeActive(17)) << "inactive name codes are cleared and switched on";
}

TEST(SessionManagerTest, PlayerCountMarksOnlyTheFirstPlayersActive) {
    SessionManager* session = SessionManager::Get();
    // Cleared first because the instance is shared: the check is that a count of 2 does not switch
    // slots 2 and 3 on.
    session->m_playerActive[2] = 0;
    session->m_playerActive[3] = 0;
    session->SetPlayerCount(2);
    EXPECT_EQ(session->m_playerCount, 2);
    EXPECT_EQ(session->m_playerActive[1], 1);
    EXPECT_EQ(session->m_playerActive[2], 0);
    EXPECT_EQ(session->m_playerActive[3], 0);
}

TEST(SessionManagerTest, HintIsForgottenWhenItsTimerRunsOut) {
    SessionManager* session = SessionManager::Get();
    session->m_hintKind = 2;
    session->m_hintTimer = 0.5f;
    // 0.5 and 0.25 are exact as floats, so the second tick lands on exactly zero, and reaching
    // zero is enough to drop the hint.
    session->TickTimer(0.25f);
    EXPECT_EQ(session->m_hintKind, 2);
    session->TickTimer(0.25f);
    EXPECT_EQ(session->m_hintKind, 0);
    EXPECT_EQ(session->m_hintTimer, 0.0f);
}

TEST(SessionManagerTest, NoSaveWriteCreatesNoFile) {
    // Writable arrays because the argument list takes char*, and static so that the pointers stay
    // valid after the test returns.
    static char program[] = "amberlattice";
    static char noSaveWrite[] = "-nosavewrite";
    static char* args[] = {program, noSaveWrite};
    // Set before the load, which would otherwise write the default tables as on a first start.
    qzCommandLine::Set(2, args);
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    EXPECT_FALSE(std::filesystem::exists(save.SessionPath()));
    EXPECT_EQ(session->GetHighScoreEntry(0, 0, 0).m_score, 10u) << "the defaults stand";
}
