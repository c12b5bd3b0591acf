#pragma once
// The state of a play session across stages, and the demo high-score tables kept in "session.bin".
// One instance with static storage, reached through SessionManager::Get.
#include <cstdint>

#include "qzFileReader.h"
#include "qzSingleton.h"
#include "qzStringTable.h"

// What the stage code keeps per player index while a stage runs. (Only the fields read so far.)
struct StageRecord {
    uint8_t m_hasPosition = 0;
    float m_position[3] = {0.0f, 0.0f, 0.0f};  // a stored player position, world units
};

class SessionManager : public qzSingleton<SessionManager> {
public:
    static constexpr uint32_t kStageRecords = 4;  // one per player index

    // "session.bin": 3 tables x 10 rows x 4 columns of 12-byte entries {name[4], u32 score, f32 seconds}.
    static constexpr uint32_t kHighScoreTables = 3;
    static constexpr uint32_t kHighScoreRows = 10;
    static constexpr uint32_t kHighScoreColumns = 4;
    static constexpr uint32_t kHighScoreEntrySize = 12;
    static constexpr uint32_t kHighScoreBlockSize =
        kHighScoreTables * kHighScoreRows * kHighScoreColumns * kHighScoreEntrySize;  // 1440
    static constexpr const char* kSessionFileName = "session.bin";
    static constexpr const char* kMenuStringsPath = "menus/menus.stb";
    static constexpr uint32_t kNameCodeBytes = 50;
    static constexpr uint32_t kFlag_Restart = 0x20;  // cleared by a restart to the splash screen

    struct HighScoreEntry {
        char m_name[4];
        uint32_t m_score;
        float m_seconds;
    };

    SessionManager();
    ~SessionManager();

    // Binds the menu strings, reads the tables from the save folder, or writes the default tables there when
    // the file is missing; then Reset.
    void LoadSessionFile();
    void Reset();
    // Frees the tables and lets go of the menu strings, at shutdown while the caches still exist.
    void ReleaseSessionFile();
    HighScoreEntry GetHighScoreEntry(uint32_t table, uint32_t row, uint32_t column) const;

    void SetPlayerCount(int32_t count);
    bool IsNameCodeActive(uint32_t code) const;
    void SetNameCode(uint32_t code, bool on);
    // Counts the hint timer down; the hint is forgotten when it runs out.
    void TickTimer(float dt);
    // Frees the buffers of the arena lists whose flags are set.
    void FreeRecordingBuffers(bool first, bool second);

    uint8_t* m_highScores = nullptr;
    int32_t m_playerCount = 1;
    uint8_t m_playerActive[4] = {1, 1, 1, 1};
    uint8_t m_multiplayer = 0;
    int32_t m_secondPlayerType = 0;  // the PlayerType of player index 1
    StageRecord m_stageRecords[kStageRecords];
    uint8_t m_nameCodesActive = 1;
    uint32_t m_flags = 0;
    int32_t m_hintKind = 0;
    float m_hintTimer = 0.0f;
    uint8_t m_nameCodes[kNameCodeBytes] = {};
    // Values dialogue texts show through their macros.
    int32_t m_quotedAmount = 0;        // a price the shop dialogues set
    float m_accumulatedTime = 0.0f;    // seconds
    float m_timeLimit = 0.0f;          // seconds
    int32_t m_miniGameScore = 0;
    int32_t m_miniGameTarget = 0;
    char m_songScrollName[64] = {};    // of the song scroll collected last
    int32_t m_playerCounters[2] = {};  // two counters of the first player's record

    // An arena list: entries of four words, each owning a buffer in its second word.
    struct ArenaList {
        uintptr_t (*m_entries)[4] = nullptr;
        int32_t m_count = 0;
    };
    ArenaList m_arenaLists[2];

private:
    void WriteDefaultHighScores();

    qzFileReader m_sessionFile;
    qzStringTableRef m_menuStrings;
};
