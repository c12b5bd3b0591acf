/*
 * Drives the one SessionManager of the process through its high scores, session flags, hints,
 * stage results, return states and input recordings. The tests that touch disk build a SaveFolder
 * first, let the session load or save there, then compare both the in-memory values and the raw
 * bytes with blocks made by PutEntry and DefaultBlock. Much of the outcome also hangs on state
 * outside the session: the active save slot chooses the hero, and the world manager's current
 * state chooses the stage. As all of this outlives a test, the fixture copies it before each one
 * and writes it back afterwards.
 */
#include "save/SessionManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "save/Achievements.h"
#include "save/BodySwap.h"
#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "stage/tqEnv.h"
#include "qzControllerActRecorder.h"
#include "qzNotificationQueue.h"
#include "qzWorldManager.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzStringTable.h"
#include "support/qzScopedCommandLine.h"
#include "support/qzTempFolder.h"

namespace {
// A save folder inside a scratch folder, which holds the menu strings the session binds.
struct SaveFolder {
    // The destructor's body runs before this member is destroyed, so the session lets go of the
    // menu strings while the scratch folder still exists.
    qzTempFolder folder;
    SaveFolder() {
        folder.Write(SessionManager::kMenuStringsPath, fixture::WriteStringTable(fixture::GoldenStringTableRecipe()));
        // The title is set before InitSaveFolder builds the folder, and the strings are written
        // before any test calls LoadSessionFile, which binds them.
        qzFileReader::SetSaveFolderTitle("Session Test");
        qzFileReader::InitSaveFolder();
    }
    // The session binds this folder's menu strings; once it is gone, a later test's strings of the same name must
    // load from that test's folder.
    ~SaveFolder() { SessionManager::Get()->ReleaseSessionFile(); }
    std::string SessionPath() const { return std::string(qzFileReader::GetSaveFolder()) + "/session.bin"; }
    // Gives an empty result when the file cannot be opened, so an absent file and an empty one
    // look alike. Tests that care about the difference ask the file system.
    fixture::Bytes ReadSession() const {
        fixture::Bytes bytes;
        if (FILE* file = fopen(SessionPath().c_str(), "rb")) {
            int c;
            while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
            fclose(file);
        }
        return bytes;
    }
};

// Writes one 12-byte entry: four name bytes, then the score, then the seconds. The index counts
// entries, not bytes, so index 5 starts at byte 60. Exactly four bytes are read from the name: a
// three-letter literal brings its closing zero along, a four-letter array has none.
void PutEntry(fixture::Bytes& block, uint32_t index, const char* name, uint32_t score, float seconds) {
    uint8_t* out = block.data() + index * SessionManager::kHighScoreEntrySize;
    memcpy(out, name, 4);
    memcpy(out + 4, &score, 4);
    memcpy(out + 8, &seconds, 4);
}

// The tables a first start writes: every name "qzg"; table 0 scores 10 - row, tables 1 and 2 1000 - 50 x row;
// times 420 + 20 x row seconds; the same in all four columns.
fixture::Bytes DefaultBlock() {
    // Three tables of ten rows and four columns make 120 entries, 1440 bytes in all. Columns lie
    // next to each other, so the next row of the same column is four entries further on.
    fixture::Bytes block(SessionManager::kHighScoreBlockSize, 0);
    for (uint32_t table = 0; table < 3; ++table) {
        for (uint32_t row = 0; row < 10; ++row) {
            for (uint32_t column = 0; column < 4; ++column) {
                PutEntry(block, column + 4 * (row + 10 * table), "qzg", table == 0 ? 10 - row : 1000 - 50 * row,
                         420.0f + 20.0f * float(row));
            }
        }
    }
    return block;
}
}  // namespace

// Each test starts from a reset session with a fresh active record and fresh stage records, whatever an earlier
// test of the process left there; afterwards the session, the record and the world states are put back.
class SessionManagerTest : public ::testing::Test {
protected:
    // Copies everything first and clears it afterwards. The name codes are zeroed by hand before
    // Reset, since Reset may keep them: with code 232 set, an earlier test's codes would survive
    // it.
    void SetUp() override {
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        m_savedScores = m_session.m_highScores;
        std::copy(std::begin(m_session.m_stageRecords), std::end(m_session.m_stageRecords), m_savedStageRecords);
        std::memcpy(m_savedNameCodes, m_session.m_nameCodes, sizeof(m_savedNameCodes));
        m_savedNameCodesActive = m_session.m_nameCodesActive;
        m_savedRecordMode = m_session.m_recordMode;
        m_savedStates[0] = qzWorldManager::s_currentState;
        m_savedStates[1] = qzWorldManager::s_previousState;
        m_savedStates[2] = qzWorldManager::s_pendingState;
        // SetPlayerTypeAll changes this index in the dialogue manager, so it has to be kept
        // although it is no part of the session.
        m_savedCharacterIndex = DialogueManager::Get().m_characterIndex;

        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        for (StageRecord& record : m_session.m_stageRecords) record = StageRecord();
        std::memset(m_session.m_nameCodes, 0, sizeof(m_session.m_nameCodes));
        m_session.m_nameCodesActive = 1;
        m_session.Reset();
    }
    void TearDown() override {
        // Drops the recorders and buffers the test made before the old mode is put back.
        m_session.CloseRecordings();
        m_session.SetRecordMode(m_savedRecordMode);
        m_session.m_highScores = m_savedScores;
        std::copy(std::begin(m_savedStageRecords), std::end(m_savedStageRecords), m_session.m_stageRecords);
        std::memcpy(m_session.m_nameCodes, m_savedNameCodes, sizeof(m_savedNameCodes));
        m_session.m_nameCodesActive = m_savedNameCodesActive;
        // The session's own fields are put back before this call; the world states, the character
        // index and the save slot come after it, so nothing Reset does can alter those restored
        // values.
        m_session.Reset();
        qzWorldManager::s_currentState = m_savedStates[0];
        qzWorldManager::s_previousState = m_savedStates[1];
        qzWorldManager::s_pendingState = m_savedStates[2];
        DialogueManager::Get().m_characterIndex = m_savedCharacterIndex;
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
    }

    SessionManager& m_session = *SessionManager::Get();

private:
    // Held by value: tests change the slot and the session in place, so a reference would see the
    // changed data.
    SaveSlotRecord m_savedRecord;
    std::array<uint8_t, SessionManager::kHighScoreBlockSize> m_savedScores{};
    StageRecord m_savedStageRecords[SessionManager::kPlayers];
    uint8_t m_savedNameCodes[SessionManager::kNameCodeBytes] = {};
    uint8_t m_savedNameCodesActive = 1;
    int32_t m_savedRecordMode = SessionManager::kRecord_Off;
    // Current, previous and pending state, in that order.
    int32_t m_savedStates[3] = {};
    int32_t m_savedCharacterIndex = 0;
};

TEST_F(SessionManagerTest, FirstStartWritesTheDefaultTables) {
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    // No session.bin exists yet in the new folder, which makes the load create one from the
    // defaults.
    session->LoadSessionFile();
    const fixture::Bytes written = save.ReadSession();
    ASSERT_EQ(written.size(), SessionManager::kHighScoreBlockSize) << save.SessionPath();

    EXPECT_EQ(written, DefaultBlock());
    // Table 1, row 9, column 0: entry index 0 + 4 x (9 + 10 x 1) = 76, at byte 912.
    const fixture::Bytes golden = {'q', 'z', 'g', 0, 0x26, 0x02, 0, 0, 0x00, 0x00, 0x16, 0x44};  // 550, 600.0f
    // Both numbers are stored low byte first: 550 is 0x226, giving 26 02 00 00, and 600.0f is
    // 0x44160000, giving 00 00 16 44.
    EXPECT_EQ(fixture::Bytes(written.begin() + 912, written.begin() + 924), golden);
    const SessionManager::HighScoreEntry entry = session->GetHighScoreEntry(1, 9, 0);
    EXPECT_STREQ(entry.m_name, "qzg");
    EXPECT_EQ(entry.m_score, 550u);
    EXPECT_FLOAT_EQ(entry.m_seconds, 600.0f);
    // The same entry in the file: index = column + 4 x (row + 10 x table).
    const uint32_t offset = (0 + 4 * (9 + 10 * 1)) * SessionManager::kHighScoreEntrySize;
    uint32_t score;
    memcpy(&score, written.data() + offset + 4, 4);
    EXPECT_EQ(score, 550u) << "at byte " << offset;
    // Table 0 counts down from 10, so row 3 holds 10 - 3 = 7.
    EXPECT_EQ(session->GetHighScoreEntry(0, 3, 2).m_score, 7u);
    EXPECT_FLOAT_EQ(session->GetHighScoreEntry(2, 0, 3).m_seconds, 420.0f);
    ASSERT_NE(qzStringTable::Find(SessionManager::kMenuStringsPath), nullptr) << "the menu strings are bound";
    session->ReleaseSessionFile();
    EXPECT_EQ(qzStringTable::Find(SessionManager::kMenuStringsPath), nullptr);
}

TEST_F(SessionManagerTest, ExistingFileIsReadAndLeftAsItWas) {
    SaveFolder save;
    // The other 119 entries stay zero. If the load mixed defaults into a complete file and wrote
    // it back, the final comparison would fail.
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

TEST_F(SessionManagerTest, ShortFileKeepsTheDefaultsPastWhatItHolds) {
    SaveFolder save;
    // Just one entry long: the load lays these 12 bytes over the defaults and leaves the other 119
    // entries as they were.
    fixture::Bytes block(SessionManager::kHighScoreEntrySize, 0);
    const char unterminated[4] = {'x', 'y', 'z', 'w'};
    PutEntry(block, 0, unterminated, 77, 1.0f);
    ASSERT_TRUE(fixture::WriteFile(save.SessionPath(), block));
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    // Compared by length, because the four stored bytes include no closing zero.
    EXPECT_EQ(std::string(session->GetHighScoreEntry(0, 0, 0).m_name, 4), "xyzw") << "the four stored bytes";
    EXPECT_EQ(session->GetHighScoreEntry(0, 0, 0).m_score, 77u);
    // Column 1 of the first row lies right behind the bytes in the file, so it still shows the
    // default 10.
    EXPECT_EQ(session->GetHighScoreEntry(0, 0, 1).m_score, 10u);
    // The file is not padded to full size by being read.
    EXPECT_EQ(save.ReadSession().size(), SessionManager::kHighScoreEntrySize);
}

TEST_F(SessionManagerTest, ResetKeepsNameCodesOnlyUnderCodes232And391) {
    SessionManager* session = SessionManager::Get();
    // Code 17 is the ordinary code whose fate is watched; 232 is the one that makes Reset keep the
    // whole set.
    session->SetNameCode(17, true);
    session->SetNameCode(232, true);
    session->Reset();
    EXPECT_TRUE(session->IsNameCodeActive(17));

    session->SetNameCode(232, false);
    session->Reset();
    EXPECT_FALSE(session->IsNameCodeActive(17));

    session->SetNameCode(17, true);
    session->SetNameCode(391, true);
    // Code 391 is set here, yet with the codes switched off it does not protect the set: Reset
    // clears them and turns the switch back on.
    session->m_nameCodesActive = 0;
    session->Reset();
    EXPECT_EQ(session->m_nameCodesActive, 1);
    EXPECT_FALSE(session->IsNameCodeActive(17)) << "inactive name codes are cleared and switched on";
}

// Each role the map, stages and checkpoints share names a field of its own: a role mapped onto another's field
// would let one overwrite the other between two screens.
TEST_F(SessionManagerTest, EverySessionRoleKeepsItsOwnValueAndAResetGivesEachItsNoneValue) {
    SessionManager& session = *SessionManager::Get();
    session.Reset();
    // All seven roles are written before any is read. If two shared a field, the later write would
    // show up in the earlier role's check.
    SessionFields::MapReturnAction(session) = 1;
    SessionFields::MapEncounterIndex(session) = 2;
    SessionFields::NewProgressBits(session) = 3;
    SessionFields::CheckpointState(session) = 4;
    SessionFields::LastState(session) = 5;
    SessionFields::NextState(session) = 6;
    SessionFields::ProgressCheckpoint(session) = 7;
    EXPECT_EQ(SessionFields::MapReturnAction(session), 1);
    EXPECT_EQ(SessionFields::MapEncounterIndex(session), 2);
    EXPECT_EQ(SessionFields::NewProgressBits(session), 3u);
    EXPECT_EQ(SessionFields::CheckpointState(session), 4);
    EXPECT_EQ(SessionFields::LastState(session), 5);
    EXPECT_EQ(SessionFields::NextState(session), 6);
    EXPECT_EQ(SessionFields::ProgressCheckpoint(session), 7);
    // The seven tracker bytes run across two arrays of player 0's record. Bytes up to 3 go to the
    // run flags and the rest to the event bytes from index 0, so byte 3, value 13, is the last run
    // flag and byte 6, value 16, is event byte 2.
    for (int32_t i = 0; i < 7; ++i) SessionFields::BossTracker(session, i) = uint8_t(10 + i);
    EXPECT_EQ(session.m_stageRecords[0].m_runFlags[3], 13) << "tracker byte 3";
    EXPECT_EQ(session.m_stageRecords[0].m_eventBytes[0], 14) << "tracker byte 4";
    EXPECT_EQ(session.m_stageRecords[0].m_eventBytes[2], 16) << "tracker byte 6";

    session.Reset();
    EXPECT_EQ(SessionFields::MapReturnAction(session), 0);
    EXPECT_EQ(SessionFields::MapEncounterIndex(session), 0);
    // Two of the roles go back to kNoSavedState instead of 0, so code that tests them for "none"
    // must compare with that constant.
    EXPECT_EQ(SessionFields::CheckpointState(session), SessionManager::kNoSavedState);
    EXPECT_EQ(SessionFields::LastState(session), 0);
    EXPECT_EQ(SessionFields::NextState(session), SessionManager::kNoSavedState);
    // No value after Reset is checked for these two roles, so the 3 and 7 written above are
    // cleared by hand.
    SessionFields::NewProgressBits(session) = 0;
    SessionFields::ProgressCheckpoint(session) = 0;
}

TEST_F(SessionManagerTest, PlayerCountMarksOnlyTheFirstPlayersActive) {
    SessionManager* session = SessionManager::Get();
    // Cleared beforehand, so the checks below show that a count of 2 switches on neither of the
    // last two players.
    session->m_playerActive[2] = 0;
    session->m_playerActive[3] = 0;
    session->SetPlayerCount(2);
    EXPECT_EQ(session->m_playerCount, 2);
    EXPECT_EQ(session->m_playerActive[1], 1);
    EXPECT_EQ(session->m_playerActive[2], 0);
    EXPECT_EQ(session->m_playerActive[3], 0);
}

TEST_F(SessionManagerTest, HintIsForgottenWhenItsTimerRunsOut) {
    SessionManager* session = SessionManager::Get();
    session->m_hintKind = 2;
    session->m_hintTimer = 0.5f;
    session->TickTimer(0.25f);
    EXPECT_EQ(session->m_hintKind, 2);
    // 0.5 and 0.25 are exact in binary, so the timer lands on exactly 0. Reaching 0 already counts
    // as run out; it need not go below.
    session->TickTimer(0.25f);
    EXPECT_EQ(session->m_hintKind, 0);
    EXPECT_EQ(session->m_hintTimer, 0.0f);
}

TEST_F(SessionManagerTest, NoSaveWriteCreatesNoFile) {
    {
        // Has to stand before the SaveFolder, whose constructor builds the save folder and thereby
        // picks up the switch.
        qzScopedCommandLine commandLine({"-nosavewrite"});
        SaveFolder save;
        SessionManager* session = SessionManager::Get();
        session->LoadSessionFile();
        EXPECT_FALSE(std::filesystem::exists(save.SessionPath()));
        EXPECT_EQ(session->GetHighScoreEntry(0, 0, 0).m_score, 10u) << "the defaults stand";
        session->SetRecordMode(SessionManager::kRecord_Record);
        // The switch covers recordings as well as the session file.
        session->SaveRecording();
        EXPECT_FALSE(std::filesystem::exists(std::string(qzFileReader::GetSaveFolder()) + "/sptest1.bin"));
    }
    // The file reader keeps the switch until the save folder is built again.
    qzFileReader::InitSaveFolder();
    EXPECT_FALSE(qzFileReader::IsNoSaveWrite());
}

TEST_F(SessionManagerTest, SaveFolderThatCannotBeWrittenKeepsTheDefaultsInMemory) {
    SaveFolder save;
    // A link into a folder that does not exist: neither read nor created, even for root.
    std::filesystem::create_symlink(save.folder.Join("missing/session.bin"), save.SessionPath());
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    EXPECT_EQ(session->GetHighScoreEntry(1, 9, 0).m_score, 550u);
    // 2000 beats the best default of table 1, which is 1000, so the entry takes row 0 in memory
    // even though the write has nowhere to go.
    session->InsertHighScore("abc", 1, 2000, 1.0f);
    EXPECT_STREQ(session->GetHighScoreEntry(1, 0, 0).m_name, "abc") << "the run keeps its new high score";
}

TEST_F(SessionManagerTest, HighScoreNeedsAHigherScoreOrAShorterTime) {
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    // The hero's number selects the column that scores are compared with and inserted into.
    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
    // Row 9 of table 1 holds 550 in 600 s.
    const struct {
        uint32_t table;
        uint32_t score;
        float time;
        bool high;
    } cases[] = {
        {1, 550, 600.0f, false}, {1, 550, 599.9f, true}, {1, 549, 1.0f, false},
        {1, 551, 9999.0f, true}, {0, 1, 600.0f, false},  {3, 99999, 0.0f, false},
    };
    // A score competes with row 9, the lowest of its table. On equal scores the time must be
    // strictly shorter: 550 in 599.9 s gets in, 550 in 600 s does not. A lower score fails however
    // fast it was, and a higher one passes however slow. Table 0 ends with 1 in 600 s, so matching
    // it is not enough. Table 3 does not exist, and even 99999 is refused there.
    for (const auto& c : cases) {
        EXPECT_EQ(session->IsHighScore(c.table, c.score, c.time), c.high)
            << "table " << c.table << " score " << c.score << " time " << c.time;
    }
}

TEST_F(SessionManagerTest, InsertMovesOnlyItsColumnDownAndRewritesTheFile) {
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;  // the reaper's column
    session->InsertHighScore("new", 1, 5000, 300.0f);

    fixture::Bytes expected = DefaultBlock();
    // Each row below the first takes the default of the row above it. Row 1 becomes 1000 in 420 s,
    // row 9 becomes 600 in 580 s, and the old last row, 550 in 600 s, drops out.
    for (uint32_t row = 9; row > 0; --row) {
        PutEntry(expected, 2 + 4 * (row + 10), "qzg", 1000 - 50 * (row - 1), 420.0f + 20.0f * float(row - 1));
    }
    // 5000 beats every row, so the entry goes to row 0 of table 1, column 2: index 2 + 4 x 10 =
    // 42, at byte 504.
    PutEntry(expected, 2 + 4 * 10, "new", 5000, 300.0f);
    EXPECT_EQ(std::vector<uint8_t>(session->m_highScores.begin(), session->m_highScores.end()), expected);
    EXPECT_EQ(save.ReadSession(), expected);

    // A worse score changes nothing, so nothing is written.
    std::filesystem::remove(save.SessionPath());
    session->InsertHighScore("bad", 1, 1, 9999.0f);
    EXPECT_FALSE(std::filesystem::exists(save.SessionPath()));
}

TEST_F(SessionManagerTest, FourLetterNamesKeepTheirBytesThroughALoadAndAnInsert) {
    SaveFolder save;
    fixture::Bytes block = DefaultBlock();
    // No room is left for a closing zero, so the score follows straight after the name. Moving
    // such an entry as a C string would cut the name or run on into the score.
    const char fourLetters[4] = {'a', 'b', 'c', 'd'};
    PutEntry(block, 0 + 4 * (0 + 10 * 1), fourLetters, 2000, 100.0f);  // table 1, row 0, column 0
    ASSERT_TRUE(fixture::WriteFile(save.SessionPath(), block));
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    EXPECT_EQ(std::string(session->GetHighScoreEntry(1, 0, 0).m_name, 4), "abcd");

    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
    session->InsertHighScore("new", 1, 5000, 50.0f);
    fixture::Bytes expected = block;
    // Stops at row 2, as row 1 takes the four-letter entry pushed down from row 0. Row 2 then gets
    // the former row 1, 950 in 440 s.
    for (uint32_t row = 9; row > 1; --row) {
        PutEntry(expected, 4 * (row + 10), "qzg", 1000 - 50 * (row - 1), 420.0f + 20.0f * float(row - 1));
    }
    PutEntry(expected, 4 * (1 + 10), fourLetters, 2000, 100.0f);
    PutEntry(expected, 4 * (0 + 10), "new", 5000, 50.0f);
    EXPECT_EQ(save.ReadSession(), expected) << "only the inserted row and those below it move";
}

TEST_F(SessionManagerTest, ResetPutsTheRespawnPointOutOfReach) {
    SessionManager* session = SessionManager::Get();
    RespawnRecord point;
    point.m_x = 3.0f;
    point.m_y = 1.0f;
    point.m_set = 1;
    session->SetRespawnPoint(point);
    RespawnRecord stored;
    session->GetRespawnPoint(stored);
    // The point does not come back quite as given: between setting and getting, y is raised by
    // 0.00075.
    EXPECT_FLOAT_EQ(stored.m_y, 1.00075f);
    session->m_stageRecords[0].m_deaths = 3;
    session->m_savedSpawnPoints.resize(4);
    // These two tables are static members of BodySwap, not session fields, yet Reset also has to
    // fill them with -1. One cell of each is changed beforehand to show it.
    BodySwap::s_stagingOverrides[16][3] = 2;
    BodySwap::s_liveOverrides[0][1] = 4;
    session->Reset();
    EXPECT_EQ(BodySwap::s_stagingOverrides[16][3], -1);
    EXPECT_EQ(BodySwap::s_liveOverrides[0][1], -1);
    session->GetRespawnPoint(stored);
    // FLT_MAX in both coordinates marks a point that no position can reach, and m_set goes back to
    // 0 with it.
    EXPECT_EQ(stored.m_x, FLT_MAX);
    EXPECT_EQ(stored.m_y, FLT_MAX);
    EXPECT_EQ(stored.m_set, 0);
    EXPECT_EQ(session->m_stageRecords[0].m_deaths, 0);
    EXPECT_EQ(session->m_stageRecords[0].m_wholeHealth, 4);
    EXPECT_EQ(session->m_coopRecords[2].m_words[4], -1);
    EXPECT_TRUE(session->m_savedSpawnPoints.empty());
    EXPECT_EQ(session->m_savedStateId, 271);
}

TEST_F(SessionManagerTest, PlayerTypeReachesEveryPlayerAndTheDialoguePrefix) {
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    // Past the four heroes (as a byte) the armoured hero's prefix is used.
    const struct {
        // Types 0 to 3 map to prefixes 0, 3, 4 and 5. Just the low byte counts: 0x103 ends in 3
        // and gives 5, while 4 and 200 lie past the last hero and give 0.
        uint32_t type;
        int32_t prefix;
    } cases[] = {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {4, 0}, {0x103, 5}, {200, 0}};
    for (const auto& c : cases) {
        slot.uPlayerType = c.type;
        // No case expects a 6, so a call that leaves the prefix alone fails every row.
        DialogueManager::Get().m_characterIndex = 6;
        session->SetPlayerTypeAll();
        EXPECT_EQ(DialogueManager::Get().m_characterIndex, c.prefix) << c.type;
        for (uint32_t player = 0; player < SessionManager::kPlayers; ++player) {
            // Unlike the prefix, the players' types keep the whole number: 0x103 is stored as 259,
            // not as 3.
            EXPECT_EQ(session->m_playerTypes[player], int32_t(c.type));
        }
    }
    slot.uPlayerType = 0;
}

TEST_F(SessionManagerTest, ClearingPlayerRecordsKeepsWhatOutlivesAStage) {
    SessionManager* session = SessionManager::Get();
    StageRecord& record = session->m_stageRecords[1];
    record.m_position[0] = 5.0f;
    // Two flags of the same array are set because they fare differently: the first is cleared with
    // the stage, the second survives.
    record.m_runFlags[0] = record.m_runFlags[1] = 1;
    record.m_deathRoomKey = 77;
    record.m_deathsAtRoom = 101;
    record.m_money = 40;
    session->ClearPlayerRecords();
    StageRecord out;
    // Copies the record out, so the checks also cover the path by which other code reads it.
    session->GetStageRecord(1, out);
    EXPECT_EQ(out.m_position[0], 5.0f);
    EXPECT_EQ(out.m_runFlags[0], 0);
    EXPECT_EQ(out.m_runFlags[1], 1) << "flag 2 stays";
    EXPECT_EQ(out.m_deathRoomKey, 77);
    EXPECT_EQ(out.m_deathsAtRoom, 101);
    EXPECT_EQ(out.m_money, 0);
}

TEST_F(SessionManagerTest, ReturnStateFollowsTheHeroAndItsStory) {
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const struct {
        uint8_t multiplayer;
        // Matters in the multiplayer rows: the return leads to state 202, or straight to 189 when
        // this is set.
        bool skipTally;
        uint32_t type;
        int32_t state;
        // Used by type 2. From state 24, bits 0x2 and 0x4 lead to 37, and adding 0x8, 0x10 and
        // 0x20 leads to 38. With dialogue flag 0x20 also set the result is 24 again, and with
        // every bit from 0x2 to 0x80 it is 39.
        uint32_t progress;
        uint32_t dialogue;
        // Used by type 3. Village 1 gives state 25, village 2 gives 26, and 0 or the unknown 7
        // gives 23. When the hero already stands in the state chosen, as in 23 with village 0 or
        // 25 with village 1, the result is 189 instead.
        uint32_t village;
        int32_t expected;
    } cases[] = {
        {1, false, 0, 12, 0, 0, 0, 202},
        {1, true, 0, 12, 0, 0, 0, 189},
        {0, false, 2, 12, 0, 0, 0, 24},
        {0, false, 2, 24, 0x2 | 0x4, 0, 0, 37},
        {0, false, 2, 24, 0x2 | 0x4 | 0x8 | 0x10 | 0x20, 0, 0, 38},
        {0, false, 2, 24, 0x2 | 0x4 | 0x8 | 0x10 | 0x20, 0x20, 0, 24},
        {0, false, 2, 24, 0xfe, 0, 0, 39},
        {0, false, 3, 12, 0, 0, 1, 25},
        {0, false, 3, 12, 0, 0, 2, 26},
        {0, false, 3, 12, 0, 0, 7, 23},
        {0, false, 3, 23, 0, 0, 0, 189},
        {0, false, 3, 25, 0, 0, 1, 189},
        {0, false, 3, 25, 0, 0, 0, 23},
        {0, false, 1, 12, 0, 0, 0, 189},
    };
    for (const auto& c : cases) {
        session->m_multiplayer = c.multiplayer;
        slot.uPlayerType = c.type;
        slot.uProgressFlags = c.progress;
        slot.uDialogueFlags = c.dialogue;
        slot.uLastVillage = c.village;
        qzWorldManager::s_currentState = c.state;
        EXPECT_EQ(session->GetReturnGameState(c.skipTally), c.expected)
            << "type " << c.type << " state " << c.state << " progress 0x" << std::hex << c.progress;
    }
}

namespace {
// At namespace level so that the notify lambda reaches it without a capture. It keeps the order of
// the calls, and the comparisons check that order too.
std::vector<uint32_t> s_unlocked;

// The queue with the game's table, counting what reaches the pop-up call.
void ListenToAchievements() {
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    queue->SetTable(Achievements::GetTable(), Achievements::kCount);
    // Takes away hooks an earlier user of the queue may have set, so that neither can hold a row
    // back.
    queue->m_gate = nullptr;
    queue->m_isUnlocked = nullptr;
    queue->m_reportToSteam = 0;
    queue->m_enabled = 1;
    queue->m_notify = [](uint32_t index, const qzAchievementRow*, float) { s_unlocked.push_back(index); };
    s_unlocked.clear();
}
}  // namespace

TEST_F(SessionManagerTest, CompleteStageUnlocksTheRowsWhoseConditionsHold) {
    ListenToAchievements();
    SessionManager* session = SessionManager::Get();
    session->Reset();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    slot.uPlayerType = 0;
    qzWorldManager::s_currentState = 15;  // stage bit 0x10
    tqEnv env(0);

    // A cleared record: no hit taken, no deaths, nothing healed or spent, few attacks.
    session->CompleteStage(&env);
    // The row numbers are compared in the order they were announced, so changing the order of the
    // checks inside CompleteStage breaks this even when the same rows unlock.
    EXPECT_EQ(s_unlocked, (std::vector<uint32_t>{13, 50, 70, 29, 41, 36, 35}));

    s_unlocked.clear();
    StageRecord& record = session->m_stageRecords[0];
    // Many conditions change together from here on, so a failure points to the combined result and
    // not to a single field. Of the first call's rows just 35 remains; it is announced a second
    // time, as nothing here remembers earlier unlocks.
    record.m_hitTaken = record.m_moneyChanged = record.m_healed = 1;
    record.m_deaths = 2;
    record.m_attacks = 10;
    record.m_runFlags[0] = record.m_runFlags[1] = record.m_runFlags[2] = record.m_runFlags[3] = 1;
    record.m_eventBytes[0] = 1;
    record.m_heals = 14;
    slot.uProgressFlags = 0x2 | 0x80 | 0x8;
    session->CompleteStage(&env);
    EXPECT_EQ(s_unlocked, (std::vector<uint32_t>{11, 34, 55, 73, 59, 62, 79, 83, 37, 35}));

    s_unlocked.clear();
    record.m_eventBytes[1] = record.m_eventBytes[2] = 1;
    record.m_heals = 15;
    record.m_attacks = 20;
    qzWorldManager::s_currentState = 12;  // stage bit 0x2, already in the story flags
    session->CompleteStage(&env);
    // Rows 11, 55, 59, 62, 79, 83 and 35 no longer hold with the fuller record and a stage already
    // finished.
    EXPECT_EQ(s_unlocked, (std::vector<uint32_t>{34, 73, 37}));

    s_unlocked.clear();
    // Nothing else differs from the call before, which announced three rows, so the empty list
    // comes from this switch alone.
    qzNotificationQueue::Get()->m_enabled = 0;
    session->CompleteStage(&env);
    EXPECT_TRUE(s_unlocked.empty()) << "a slot without achievements unlocks nothing";
}

TEST_F(SessionManagerTest, StageProgressAddsTheRecordsToTheSlotsStageEntry) {
    SessionManager* session = SessionManager::Get();
    session->Reset();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    slot = SaveSlotRecord();
    // A stored amount from an earlier run, lower than what this run brings in.
    slot.rStageMoney[4] = 25;
    session->SetPlayerCount(2);
    session->m_stageRecords[0].m_deaths = 2;
    session->m_stageRecords[0].m_stageTime = 10.0f;
    session->m_stageRecords[0].m_money = 15;
    session->m_stageRecords[1].m_deaths = 1;
    session->m_stageRecords[1].m_money = 20;
    session->m_stageRecords[2].m_deaths = 50;  // not playing
    qzWorldManager::s_currentState = 15;       // stage bit 0x10: entry 4
    session->ApplyStageProgress();
    // The deaths of the two playing records are added, 2 + 1 = 3. The third player's 50 stays out
    // because the player count is 2.
    EXPECT_EQ(slot.rStageDeaths[4], 3u);
    EXPECT_FLOAT_EQ(slot.rStageTimes[4], 10.0f);
    // Money is the two players' 15 + 20 = 35. It is not added to the 25 already there, which would
    // give 60.
    EXPECT_EQ(slot.rStageMoney[4], 35u);

    // Bit 0x10 is 1 << 4 and led to entry 4, but 0x80000 is 1 << 19 and leads to entry 12, so the
    // entry cannot be worked out from the bit alone.
    qzWorldManager::s_currentState = 38;  // bit 0x80000: only the reaper's entry 12
    session->ApplyStageProgress();
    EXPECT_EQ(slot.rStageDeaths[12], 0u);
    slot.uPlayerType = 2;
    session->ApplyStageProgress();
    // Still 3 after two earlier calls: applying the progress reads the session's records without
    // using them up.
    EXPECT_EQ(slot.rStageDeaths[12], 3u);
}

TEST_F(SessionManagerTest, HintWaitsForTheLastOneUnlessItIsTheDreamHint) {
    SessionManager* session = SessionManager::Get();
    session->Reset();
    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
    qzWorldManager::s_previousState = 11;
    qzWorldManager::s_currentState = 12;
    EXPECT_TRUE(session->RequestHint(2, 7));
    // An accepted request notes the current and the previous world state along with the hint.
    EXPECT_EQ(session->m_hintState, 12);
    EXPECT_EQ(session->m_hintPreviousState, 11);
    EXPECT_FALSE(session->RequestHint(3, 7)) << "the timer still runs";
    // Kind 1 gets in although the timer still runs. It stores state 28 instead of the current one,
    // and puts the current state, 12, into the value in place of the 0 passed in.
    EXPECT_TRUE(session->RequestHint(1, 0));
    EXPECT_EQ(session->m_hintKind, 1);
    EXPECT_EQ(session->m_hintState, 28);
    EXPECT_EQ(session->m_hintValue, 12);
    qzWorldManager::s_currentState = 21;
    EXPECT_FALSE(session->RequestHint(1, 0)) << "state 21 before stage-run flag 1";
}

namespace {
std::string RecordingPath(int file) { return std::string(qzFileReader::GetSaveFolder()) + "/sptest" + std::to_string(file) + ".bin"; }

// The file must already exist. Access and modification time are both set, in whole seconds, so the
// age comparison does not depend on how quickly two saves follow each other.
void SetWriteTime(int file, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, RecordingPath(file).c_str(), times, 0), 0) << RecordingPath(file);
}

// Returns 0 for an absent file, so a check for a later time also fails when the file is gone.
time_t GetWriteTime(int file) {
    struct stat info {};
    return stat(RecordingPath(file).c_str(), &info) == 0 ? info.st_mtime : 0;
}

void WriteRecordingOf(int file, uint32_t records) {
    std::vector<fixture::RecordingRecordRecipe> recipe;
    // Records lie 0.1 s apart with the last value alternating between 0 and 1. The tests look at
    // the number of records, which tells them which file was loaded.
    for (uint32_t i = 0; i < records; ++i) recipe.push_back({0.1f * float(i), 4, uint16_t(i % 2)});
    ASSERT_TRUE(fixture::WriteFile(RecordingPath(file), fixture::WriteRecording(recipe)));
}
}  // namespace

TEST_F(SessionManagerTest, SavedRecordingsFillBothFilesThenReplaceTheNewer) {
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    session->SetRecordMode(SessionManager::kRecord_Record);
    // The result is a code, not a file number: 2 means neither file exists, 3 that the first is
    // there and the second is not, 1 that file 1 is newer and 0 that file 2 is.
    EXPECT_EQ(session->GetNewerRecording(), 2);
    session->SaveRecording();
    EXPECT_TRUE(std::filesystem::exists(RecordingPath(1)));
    EXPECT_FALSE(std::filesystem::exists(RecordingPath(2)));

    EXPECT_EQ(session->GetNewerRecording(), 3);
    session->SaveRecording();
    ASSERT_TRUE(std::filesystem::exists(RecordingPath(2)));

    // Times long past make a rewritten file easy to spot, since a fresh write carries the present
    // time.
    SetWriteTime(1, 1000);
    SetWriteTime(2, 2000);
    EXPECT_EQ(session->GetNewerRecording(), 0);
    session->SaveRecording();
    EXPECT_EQ(GetWriteTime(1), 1000) << "the older recording stays";
    EXPECT_GT(GetWriteTime(2), 2000);

    SetWriteTime(1, 3000);
    SetWriteTime(2, 2000);
    // With the ages swapped, the file to be replaced swaps too, so the choice follows the write
    // time and not the file number.
    EXPECT_EQ(session->GetNewerRecording(), 1);
    session->SaveRecording();
    EXPECT_EQ(GetWriteTime(2), 2000);
    EXPECT_GT(GetWriteTime(1), 3000);
}

TEST_F(SessionManagerTest, PlayerOneReplaysTheNewerRecordingAndPlayerTwoTheOther) {
    SaveFolder save;
    WriteRecordingOf(1, 3);
    WriteRecordingOf(2, 5);
    const struct {
        time_t first;
        time_t second;
        // Equal times count as file 1 being newer, so file 2 has to be strictly later to give 0.
        int32_t newer;
        uint32_t player1Records;
        uint32_t player2Records;
    } cases[] = {
        {1000, 1000, 1, 3, 5},
        {1000, 999, 1, 3, 5},
        {1000, 1001, 0, 5, 3},
    };
    SessionManager* session = SessionManager::Get();
    session->SetRecordMode(SessionManager::kRecord_Play);
    for (const auto& c : cases) {
        SetWriteTime(1, c.first);
        SetWriteTime(2, c.second);
        EXPECT_EQ(session->GetNewerRecording(), c.newer) << c.first << " against " << c.second;
        session->LoadRecordingPlayer1();
        session->LoadRecordingPlayer2();
        // The first two rows both expect 3 and 5, so a second load must replace what the recorder
        // held; appending would give 6 and 10.
        EXPECT_EQ(session->GetRecorder(0)->GetRecordCount(), c.player1Records);
        EXPECT_EQ(session->GetRecorder(1)->GetRecordCount(), c.player2Records);
    }
}

TEST_F(SessionManagerTest, RecordingWhoseCountOutrunsTheFileLoadsNothing) {
    SaveFolder save;
    fixture::Bytes damaged = fixture::WriteRecording({{0.0f, 1, 0}, {0.5f, 1, 1}});
    damaged[0] = 200;  // 200 records claimed, 2 present
    ASSERT_TRUE(fixture::WriteFile(RecordingPath(1), damaged));
    WriteRecordingOf(2, 1);
    // Equal times send file 1, the damaged one, to player one and file 2 to player two.
    SetWriteTime(1, 1000);
    SetWriteTime(2, 1000);
    SessionManager* session = SessionManager::Get();
    session->SetRecordMode(SessionManager::kRecord_Play);
    session->LoadRecordingPlayer1();
    session->LoadRecordingPlayer2();
    // Even the two records that are present are left out: a count that does not fit the file
    // rejects the whole recording. Player two's file still loads.
    EXPECT_EQ(session->GetRecorder(0)->GetRecordCount(), 0u);
    EXPECT_EQ(session->GetRecorder(1)->GetRecordCount(), 1u);
}

TEST_F(SessionManagerTest, OnlyModeThreeDeletesTheRecordings) {
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    // Mode 3 comes last because it removes both files, and the check after the loop relies on
    // finding neither.
    for (int32_t mode : {0, 1, 2, 3}) {
        WriteRecordingOf(1, 1);
        WriteRecordingOf(2, 1);
        session->SetRecordMode(mode);
        // Recorders exist in every mode except 0, so callers in mode 0 get null.
        EXPECT_EQ(session->GetRecorder(0) != nullptr, mode != 0) << "mode " << mode;
        EXPECT_EQ(session->GetRecorder(1) != nullptr, mode != 0) << "mode " << mode;
        session->DeleteRecordings();
        EXPECT_EQ(std::filesystem::exists(RecordingPath(1)), mode != 3) << "mode " << mode;
        EXPECT_EQ(std::filesystem::exists(RecordingPath(2)), mode != 3) << "mode " << mode;
    }
    EXPECT_EQ(session->GetNewerRecording(), 2);
    session->DeleteRecordings();  // nothing left to delete

    // Gives the arena lists some content, to show that closing the recordings empties them as well
    // as dropping the recorders.
    session->m_arenaLists[0].resize(2);
    session->m_arenaLists[0][1].m_buffer.assign(64, 1);
    session->CloseRecordings();
    EXPECT_TRUE(session->m_arenaLists[0].empty());
    EXPECT_EQ(session->GetRecorder(0), nullptr);
    session->SetRecordMode(SessionManager::kRecord_Play);
    session->Reset();
    EXPECT_EQ(session->GetRecorder(1), nullptr) << "a reset lets go of the recorders";
}

TEST_F(SessionManagerTest, AWriteThatFailsOnAFullDiskKeepsTheFileWrittenBefore) {
    SaveFolder save;
    SessionManager* session = SessionManager::Get();
    session->LoadSessionFile();
    // The complete file has to be on disk first; otherwise its survival below would prove nothing.
    ASSERT_EQ(save.ReadSession(), DefaultBlock());
    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;

    // Files may grow to 100 bytes only: the buffered bytes fail when the file is closed, as on a full disk.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 100;
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the session can handle.
    void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    session->InsertHighScore("new", 1, 5000, 300.0f);
    // The limit applies to any file the process writes, so it is lifted right after the one call
    // and before any check can report.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedSignal);

    EXPECT_STREQ(session->GetHighScoreEntry(1, 0, 0).m_name, "new") << "the run keeps its new high score";
    EXPECT_EQ(save.ReadSession(), DefaultBlock()) << "the file written before stays whole";
    // Neither outcome may leave the .tmp file behind, whether the write failed or went through.
    EXPECT_FALSE(std::filesystem::exists(save.SessionPath() + ".tmp"));

    // 6000 beats the 5000 kept in memory, so "two" takes row 0 and "new" moves to row 1.
    session->InsertHighScore("two", 1, 6000, 300.0f);
    EXPECT_NE(save.ReadSession(), DefaultBlock()) << "with room again, the next write replaces it";
    EXPECT_FALSE(std::filesystem::exists(save.SessionPath() + ".tmp"));
}
