#pragma once
// Runs a challenge in a challenge environment: reads the rules written into the level, applies them to every
// player the environment adds, judges the goal each frame, shows the clear and failure captions and records a
// first clear in the save data. The environment finds it among its components by type id.
#include <cstdint>

#include "cards/ChallengeTable.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class CornerCursor;
class HUD;
class TiledRectAnim;
class Player;
class qzLevel;
class qzSpawnManager;
class qzSpawnPoint;
struct qzLevelProperty;
struct qzNamedPoint;
struct SaveSlotRecord;
class tqEnv;

// The row the runner cleared for the first time, for the select screen to celebrate; -1 none.
extern int32_t s_newlyClearedChallenge;

class ChallengeRunner : public qzComponent, public qzObject, public qzMenuImplementor {
public:
    enum Goal : int32_t {
        kGoal_CollectTreasure = 0,
        kGoal_DefeatEnemies = 1,
        kGoal_DefeatBoss = 2,
        kGoal_ReachGoal = 3,
        kGoal_IronMan = 4,
        kGoal_Survive = 5,
        kGoalCount
    };
    enum Result : int32_t { kResult_Running = 0, kResult_Cleared = 1, kResult_Failed = 2 };
    enum StartMode : int32_t { kStart_FlyIn = 0, kStart_Standing = 1, kStart_Normal = 2 };
    // Disable flags handed to every player, who refuses the moves.
    enum : uint32_t { kDisable_Attack = 1, kDisable_DownThrust = 2, kDisable_Charge = 8, kDisable_All = 15 };

    static constexpr int32_t kNameCodeKeys = 10;         // "cheat1" .. "cheat10"
    static constexpr uint32_t kGoalJudgeUpdates = 10;     // goal kind 1 is judged only after this many updates
    static constexpr float kClockStep = 0.1f;             // seconds before the clock starts
    static constexpr float kStandingClockStep = 2.0f;     // the same for a standing start
    static constexpr float kRetryDelay = 1.75f;           // seconds of failure before the retry menu
    static constexpr float kClearCaptionTime = 6.5f;      // seconds
    static constexpr float kFailCaptionTime = 1.5f;       // seconds
    static constexpr float kIronManLimit = 180.0f;        // seconds of play time
    static constexpr float kPulseHalfPeriod = 0.5f;       // seconds
    static constexpr int32_t kRevivingState = 71;
    static constexpr uint8_t kMagicMin = 30;
    static constexpr uint8_t kMagicMax = 200;
    static constexpr const char* kRetryLayout = "menus/retry.mnb";
    static constexpr int32_t kRetryFrameItem = 1;
    static constexpr int32_t kRetryItem = 3;
    static constexpr int32_t kQuitItem = 4;
    enum : int32_t { kSound_Back = 72, kSound_Quit = 77, kSound_Retry = 78, kSound_RetryMenu = 386 };

    // Every caption key the runner shows, for the string tables.
    static constexpr const char* kStringKeys[] = {
        "challenge_intro_gold", "challenge_intro_defeat",  "challenge_intro_boss",    "challenge_intro_goal",
        "challenge_intro_ironman", "challenge_intro_survive", "challenge_clear",     "challenge_failure"};

    ChallengeRunner();
    // The debug runner of name code 249: a goal kind and a time limit in seconds.
    ChallengeRunner(int32_t goalKind, float timeLimit);
    ~ChallengeRunner() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The row of the table for a game state: the last row that lists it, or null.
    static const ChallengeEntry* FindEntry(int32_t state, const ChallengeEntry* rows = kChallengeEntries,
                                           uint32_t count = kChallengeEntryCount);
    static int32_t FindEntryIndex(int32_t state);
    // Every controller to the player who used it last, one player, the saved controller set-ups.
    static void UseOnePlayer();
    // The goal kind named exactly by value, or -1.
    static int32_t FindGoal(const char* value);

    // Reads the rules from the level's properties, or from the named point that names the current state.
    void ParseDefinition(const qzLevel* level, qzSpawnManager* spawnManager);
    // The same from a property list alone (no named points, no start to move).
    void ParseProperties(const qzLevelProperty* properties, uint32_t count);
    // The intro caption's text.
    const char* ShowIntro();
    void ApplyToPlayer(Player* player);
    void Clear();
    void Fail();
    void KillLivingPlayers();
    void OnMenuAccept(int32_t item);
    void OnMenuBack(int32_t item);
    // The retry menu's implementor.
    void OnAccept(int32_t key) override { OnMenuAccept(key); }
    void OnBack(int32_t key) override { OnMenuBack(key); }

    int32_t GetPlayerCount() const { return m_playerCount; }
    bool IsCleared() const { return m_result == kResult_Cleared; }
    bool IsFailed() const { return m_result == kResult_Failed; }

    int32_t m_secondStartPending = 0;  // the object factory makes player 2 at the stored second start
    uint32_t m_updateCount = 0;        // updates since the definition was read
    float m_clockDelay = 0.0f;
    bool m_bRetryMenu = false;         // the retry menu was requested
    qzMenuManager* m_pRetryMenu = nullptr;     // owned by the runner's components
    TiledRectAnim* m_pRetryFrame = nullptr;    // the retry menu's frame while it opens
    CornerCursor* m_pRetryCursor = nullptr;
    int32_t m_challengeIndex = -1;
    int32_t m_goal = kGoal_ReachGoal;
    uint8_t m_healthStart = 10;
    uint8_t m_healthMax = 10;
    uint8_t m_magicStart = 50;
    uint8_t m_magicMax = 50;
    uint32_t m_disableFlags = 0;
    float m_timeLimit = 0.0f;  // seconds; 0 none
    uint16_t m_goldGoal = 0;
    int32_t m_startMode = kStart_Normal;
    int32_t m_enemyCount = 0;
    float m_bossValue = 0.0f;
    int32_t m_relicPlayer1 = 0;
    int32_t m_relicPlayer2 = 0;
    int32_t m_enemyCantDrop = 0;  // defeated enemies drop no loot
    char m_introText[128] = {};
    qzLocalizedStringTable m_strings;
    float m_elapsed = 0.0f;  // seconds; the time-clock pickup takes 5 off
    float m_introStateTime = 0.0f;
    Player* m_pMainPlayer = nullptr;
    qzSpawnManager* m_pSpawnManager = nullptr;
    HUD* m_pHud = nullptr;
    int32_t m_enemiesDefeated = 0;  // enemies from spawn points that are gone
    int32_t m_result = kResult_Running;
    float m_resultTime = 0.0f;
    float m_pulseTime = 0.0f;
    float m_pulseDirection = 1.0f;
    bool m_bMultiplayer = false;
    int32_t m_retrySelection = kRetryItem;  // the retry menu's selected item
    qzSoundEmitter m_sound;

    int32_t m_playerCount = 0;  // players handed to the runner
    // Set while a player waits for the other's revive; a player's room transit clears it.
    int32_t m_holdValue = 0;
    int32_t m_storedChestPrice = 0;  // the price a purchase chest asked in this run; 0 none yet

private:
    tqEnv* Env() const;
    // The env's players in play.
    template <typename F>
    void ForEachPlayer(F&& f) const;
    const qzNamedPoint* ReadDefinitionPoints(qzSpawnManager& spawnManager);
    static void MoveStart(qzSpawnPoint* start, const qzVec3& position);
    void ReadMultiplayer(bool multiplayer);
    void ReadHeroEquipment(const qzLevelProperty* properties, uint32_t count, int32_t playerType,
                           SaveSlotRecord& record);
    void ReplaceBanner(const char* key, float duration);
    void UpdateIronMan(float dt);
    bool UpdateFailed();
    void BuildRetryMenu();
    void UpdateCleared(float dt);
    void UpdateTimeLimit(float dt);
    void UpdateIntro(float dt);
    bool JudgeGoal() const;
    void EndRun();
};
