#pragma once
// The state of a play session across stages: the heroes taking part, the per-player stage records, the
// respawn point, the state a restarted stage brings back, the pending hint, the name-code flags, the guard
// arena's input recordings and the demo high-score tables kept in "session.bin".
// One instance with static storage, reached through SessionManager::Get.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qzFileReader.h"
#include "qzSingleton.h"
#include "qzStringTable.h"
#include "qzVec3.h"
#include "save/CardCollection.h"

class qzControllerActRecorder;
class tqEnv;

// One player's bookkeeping while a stage runs; the stage code writes it, CompleteStage reads it.
struct StageRecord {
    uint8_t m_status = 0;
    uint8_t m_wholeHealth = 0;
    int32_t m_defeats = 0;
    uint8_t m_hasPosition = 0;
    float m_position[3] = {};
    uint8_t m_runFlags[4] = {};    // stage-run flags 1 to 4
    uint8_t m_eventBytes[3] = {};  // event bytes 1 to 3, set by enemies
    uint8_t m_moneyChanged = 0;
    uint8_t m_hitTaken = 0;
    uint8_t m_healed = 0;
    float m_stageTime = 0.0f;  // seconds
    int32_t m_money = 0;
    int32_t m_deaths = 0;
    int32_t m_deathRoomKey = 0;
    int16_t m_deathsAtRoom = 0;
    int32_t m_attacks = 0;
    int32_t m_counters[3] = {};
    int32_t m_heals = 0;
    uint8_t m_died = 0;      // the stage ended in a death
    uint8_t m_hintFlag = 0;  // deaths here may start a hint
    int32_t m_locketState = 0;  // the reaper's locket: 1 while lit

    static void Copy(StageRecord& destination, const StageRecord& source) { destination = source; }
};

// The saved choices of player indexes 1 to 3 (player 0's live in the save slot).
struct CoopRecord {
    int32_t m_words[7] = {};  // word 1 the relic, word 2 its slot; word 4 is -1 after a reset
};

struct RespawnRecord {
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    int32_t m_state = 0;
    int32_t m_facing = 0;  // 1 when a checkpoint writes the record
    uint8_t m_set = 0;     // the record holds a point
    int32_t m_order = 0;   // the checkpoint's "ORDER"; -1 the stage start
    int32_t m_lastOrder = 0;  // the "ORDER" of the checkpoint built last

    static void Copy(RespawnRecord& destination, const RespawnRecord& source) { destination = source; }
    // A record holding a point of the current stage.
    static RespawnRecord Here(const qzVec3& at);
    // A boss fight's own point in the current stage: its orders match no checkpoint's.
    static RespawnRecord BossFight(const qzVec3& at);
};

// The saved stage state, kept here so that it outlives the environment.
struct SavedSpawnRecord {
    uint16_t m_index = 0;
    float m_valueA = 0.0f;
    float m_valueB = 0.0f;
    uint8_t m_present = 0;
};

struct SavedMoneyBag {
    int32_t m_amount = 0;
    int32_t m_owner = 0;
    uint16_t m_kind = 0;
    float m_position[3] = {};
    uint8_t m_placed = 0;  // came from a spawn point
    uint8_t m_second = 0;
};

class SessionManager : public qzSingleton<SessionManager> {
public:
    // "session.bin": 3 tables x 10 rows x 4 columns of 12-byte entries {name[4], u32 score, f32 seconds},
    // little-endian, no header.
    static constexpr uint32_t kHighScoreTables = 3;
    static constexpr uint32_t kHighScoreRows = 10;
    static constexpr uint32_t kHighScoreColumns = 4;
    static constexpr uint32_t kHighScoreEntrySize = 12;
    static constexpr uint32_t kHighScoreBlockSize =
        kHighScoreTables * kHighScoreRows * kHighScoreColumns * kHighScoreEntrySize;  // 1440
    static constexpr const char* kSessionFileName = "session.bin";
    static constexpr const char* kMenuStringsPath = "menus/menus.stb";
    static constexpr uint32_t kNameCodeBytes = 50;
    static constexpr uint32_t kPlayers = 4;
    static constexpr uint32_t kCheckpointRecords = 10;
    static constexpr uint32_t kCheckpointRecordSize = 12;
    static constexpr int32_t kRestartFlag = 0x20;  // in the restart value; cleared by a restart to the splash screen
    static constexpr float kRespawnLift = 0.00075f;
    static constexpr float kHintTime = 60.0f;  // seconds
    static constexpr int32_t kNoSavedState = 271;  // GAMESTATE_BLANK
    static constexpr int32_t kNoHintState = 272;   // past the last game state

    // Recording modes.
    enum : int32_t { kRecord_Off = 0, kRecord_Record = 1, kRecord_Play = 2, kRecord_PlayThenDelete = 3 };
    // GetNewerRecording's answers.
    enum : int32_t {
        kRecording_SecondNewer = 0,
        kRecording_FirstNewer = 1,  // or both of the same time
        kRecording_NoFirst = 2,
        kRecording_NoSecond = 3,
    };

    struct HighScoreEntry {
        char m_name[4];  // a four-byte field: a four-letter name has no terminator
        uint32_t m_score;
        float m_seconds;
    };

    // An arena list entry; it owns its buffer.
    struct ArenaEntry {
        int32_t m_word0 = 0;
        std::vector<uint8_t> m_buffer;
        int32_t m_word2 = 0;
        int32_t m_word3 = 0;
    };

    SessionManager();
    ~SessionManager();

    // Binds the menu strings, reads the tables from the save folder, or writes the default tables there when
    // the file is missing; then Reset. A file that cannot be written is reported and the defaults stay.
    void LoadSessionFile();
    void Reset();
    // Lets go of the menu strings, at shutdown while the caches still exist.
    void ReleaseSessionFile();
    void ResetStageState();
    // A map event for a stage's game state (kind 4: a gift received there); the map reads the last one posted.
    void PostMapEvent(int32_t gameState, int32_t kind) {
        m_mapEventState = gameState;
        m_mapEventKind = kind;
    }
    int32_t m_mapEventState = -1, m_mapEventKind = 0;
    void ResetRespawn();
    void SetPlayerCount(int32_t count);
    void SetPlayerTypeAll();
    void GetStageRecord(uint32_t index, StageRecord& out) const;
    void ClearPlayerRecords();
    void ResetCoopRecords();
    void SetRespawnPoint(const RespawnRecord& record);
    void ClearRespawnPoint();
    // The carried position (the respawn record) is forgotten.
    void ClearCarry() { ClearRespawnPoint(); }
    void GetRespawnPoint(RespawnRecord& out) const { RespawnRecord::Copy(out, m_respawn); }
    // Stage statistics and the slot's per-stage deaths, times and money.
    void ApplyStageProgress();
    // ApplyStageProgress, then the stage-end achievements.
    void CompleteStage(tqEnv* env);
    bool RequestHint(int32_t kind, int32_t value);
    // Counts the hint timer down; the hint is forgotten when it runs out.
    void TickTimer(float dt);

    bool IsHighScore(uint32_t table, uint32_t score, float time) const;
    // Inserts the entry into its column and rewrites "session.bin" when a row changed.
    void InsertHighScore(const char* name, uint32_t table, uint32_t score, float time);
    HighScoreEntry GetHighScoreEntry(uint32_t table, uint32_t row, uint32_t column) const;
    // The state a finished stage returns to.
    int32_t GetReturnGameState(bool skipTally) const;

    // Frees the buffers of the arena lists whose flags are set.
    void FreeRecordingBuffers(bool first, bool second);

    // Name codes.
    bool IsNameCodeActive(uint32_t code) const;
    // Two-player play; off without a session.
    static bool IsMultiplayer() {
        const SessionManager* session = GetIfExists();
        return session && session->m_multiplayer != 0;
    }
    // The same without a session: off.
    static bool IsNameCodeOn(uint32_t code) {
        const SessionManager* session = GetIfExists();
        return session && session->IsNameCodeActive(code);
    }
    void SetNameCode(uint32_t code, bool on);
    void ActivateNameCode(int32_t code);
    void ActivateNameCodes(uint32_t count, const int32_t* ids);
    // Rebuilds the flags from the active slot's code; a slot with a code plays without achievements.
    void RefreshNameCodes();

    // Guard-arena recordings ("sptest1.bin", "sptest2.bin" in the save folder).
    void SetRecordMode(int32_t mode);
    void CloseRecordings();
    int32_t GetNewerRecording();
    void LoadRecordingPlayer1();
    void LoadRecordingPlayer2();
    void SaveRecording();
    void DeleteRecordings();
    qzControllerActRecorder* GetRecorder(uint32_t player) const { return player < 2 ? m_recorder[player].get() : nullptr; }

    // Fields in the order of the session's layout; other subsystems read and write them directly.
    uint32_t m_highScoreRunScore = 0;
    double m_highScoreRunTime = 0.0;  // seconds
    uint8_t m_highScoreTable = 0;
    std::array<uint8_t, kHighScoreBlockSize> m_highScores{};
    uint8_t m_checkpoints[kCheckpointRecords][kCheckpointRecordSize] = {};
    int32_t m_checkpointValue = 0;
    int32_t m_playerCount = 1;
    uint8_t m_playerActive[kPlayers] = {1, 1, 1, 1};
    int32_t m_playerTypes[kPlayers] = {};
    uint8_t m_multiplayer = 0;
    float m_clockLimit = 180.0f;  // seconds
    float m_clockTime = 0.0f;     // seconds
    int32_t m_museumValue = 0;
    int32_t m_encounterValue = 0;
    uint8_t m_eventByte = 0;
    // The guest event's ride result: 1 the ride was paid for; the ride writes another value when it was won.
    uint8_t m_guestArrival = 0;
    // 1: the bard has news to tell as soon as no dialogue runs (he clears it).
    uint8_t m_bardAnnouncement = 0;
    int32_t m_sessionValues[3] = {};
    uint8_t m_lightWave = 0;  // a challenge's light wave greets the hero back from the death tally
    int32_t m_curioChallengeMode = 0;  // 1 while the curio keeper runs a challenge
    uint8_t m_curioArmorGranted = 0;   // the curio keeper's armour challenge was won
    int32_t m_arrivalValue = 0;
    uint8_t m_nameCodesActive = 1;
    uint8_t m_arenaByte = 0;
    std::vector<ArenaEntry> m_arenaLists[2];
    int32_t m_arenaValue = 0;
    uint8_t m_monaAtLab = 0;  // player 0's: Mona keeps the lab (not Percy); the map and HUD read it
    int32_t m_recordingValues[4] = {};  // the two duel scores, the arena round, the recording's length
    static constexpr uint32_t kRecordingLength = 3;
    // The arena's last outing for the versus guard: 0 none, 1 recorded, 2 viewed, 3 a duel finished; the flag
    // picks the recorded line when a rival recording is already waiting.
    int32_t m_matchResult = 0;
    uint8_t m_matchLineFlag = 0;
    StageRecord m_stageRecords[kPlayers];
    CoopRecord m_coopRecords[kPlayers];
    uint8_t m_playerBytes[kPlayers] = {};
    RespawnRecord m_respawn;
    RespawnRecord m_cardReturn;  // where the card game returns the crowned hero to in the village
    int32_t m_stageExitKind = 0;  // 0 none, 1 to a chosen state, 2 death or restart, 3 death in an encounter
    std::vector<SavedSpawnRecord> m_savedSpawnPoints;
    std::vector<SavedMoneyBag> m_savedMoneyBags;
    uint8_t m_savedStateFlag = 0;
    int32_t m_savedStateId = kNoSavedState;
    int32_t m_stageCompletion[3] = {};  // newly-cleared and last-cleared stage bits
    int32_t m_stageValues[4] = {};
    uint8_t m_stageByte0 = 0;
    int32_t m_stageValue4 = 0;
    uint8_t m_stageByte1 = 0;
    uint8_t m_stageBlock[128] = {};
    int32_t m_stageValue5 = 0;
    float m_hintDelay = 10.0f;  // seconds
    int32_t m_alchemistPalette = 243;
    int32_t m_lastStage = 0;
    int32_t m_nextState = kNoSavedState;
    int32_t m_hintKind = 0;
    int32_t m_hintState = kNoHintState;
    int32_t m_hintPreviousState = kNoHintState;
    int32_t m_hintValue = 0;
    float m_hintTimer = 0.0f;  // seconds
    int32_t m_furtherValues[3] = {};
    int32_t m_recordMode = kRecord_Off;
    int32_t m_restartValue = 0;
    uint8_t m_nameCodes[kNameCodeBytes] = {};
    uint8_t m_sceneFlag = 1;
    int32_t m_lastKiller = -1;  // player index of the last boss's killer
    uint8_t m_gemFlag = 0;      // enemy gems drop with gem flag 4
    // Values dialogue texts show through their macros.
    int32_t m_quotedAmount = 0;        // a price the shop dialogues set
    char m_songScrollName[64] = {};    // of the song scroll collected last
    // The progress bits stages added since the level map was last shown; the map clears them.
    uint32_t m_newProgressBits = 0;
    // 1 when an event or encounter stage was left through its exit.
    int32_t m_stageResult = 0;
    // Money a boss is worth, set at its fight start; paid once, by Player::ProcessPendingStageEvent.
    uint32_t m_pendingBossReward = 0;
    // The crowned hero's card-ability levels by category: health 0, scepter 1, spin 2, bash 3, juice 4,
    // safety 5, fancy 6.
    static constexpr int32_t kCard_Abilities_Count = 7;
    int32_t& CardAbilityLevel(int32_t indexCategory);
    int32_t m_cardAbilityLevels[kCard_Abilities_Count] = {};
    // The levels follow the crown: the active file's crown sets them when a file becomes active (a crowned file's
    // cards, the card data read for it when no card screen holds it), and the crown menu sets them as its slots
    // change. Other files have none.
    void FollowActiveCrown();
    void SetCardAbilityLevels(const int32_t levels[kCard_Abilities_Count]);
    // The active file's cards: read from its slot at first use, or, for a slot that holds none, seeded from the
    // loaded card data. Reset and another active slot read them again.
    CardCollection& GetCardCollection();
    // Writes the cards into the active slot's record, so the next save keeps them.
    void StoreCardCollection();
    // Bombs, bursts and arcana used (dialogue texts quote it) and the alchemist's bombs thrown in this stage.
    uint32_t m_itemUseCount = 0;
    uint32_t m_stageBombCount = 0;

private:
    void WriteDefaultHighScores();
    void WriteSessionFile();
    void DestroyRecorders();
    void LoadRecording(uint32_t player, bool newerFirst);

    qzFileReader m_sessionFile;
    qzFileReader m_recordingFile;
    qzStringTableRef m_menuStrings;
    CardCollection m_cardCollection;
    int32_t m_cardCollectionSlot = -1;  // the slot the cards came from; -1 none yet
    std::unique_ptr<qzControllerActRecorder> m_recorder[2];
};

// The text is laid out as Japanese: the platform language, or name code 208.
bool IsJapaneseText();
