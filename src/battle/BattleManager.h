#pragma once
// The versus battle manager: a component of the versus environment and its singleton. It keeps the static
// battle session (who plays what, the rules, the results the tally reads after the stage is gone), reads the
// two character tables, builds one fighter per spawn point, hands out the respawn markers and runs the round:
// count-in, fight, sudden death, the closing banner and the switch to the tally.
#include <cstdint>

#include "battle/BattleFighterBuilder.h"

#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSingleton.h"
#include "qzStateMachine.h"
#include "qzStringTable.h"
#include "qzTextComponent.h"
#include "qzVec3.h"

class BattleFighter;
class BattleHud;
class PauseMenu;
class qzAnimComponent;
class Player;
class qzSpawnManager;
class qzSpawnPoint;
class tqEnv;

namespace BattleDefines {
constexpr int32_t kPlayerMax = 4;
}

// The render size and the round defaults of one battle state.
struct BattleStageRow {
    int32_t m_gameState;
    float m_defaultTime;      // minutes
    float m_suddenDeathTime;  // minutes
    int32_t m_defaultGemGoal;
    int32_t m_sizeMode;  // 0 400 x 240, 1 512 x 288, 2 608 x 342, any other 640 x 360
};

// A character's movement and health, from its row of "battle/characterAttributes.stb". The first 19 words are
// the player's movement tuning block.
struct BattleFighterDesc {
    float fWalkSpeed = 0.0f;
    float fWalkAccel = 0.0f;
    float fWalkDecel = 0.0f;
    float fSkidDecel = 0.0f;
    float fSkidTime = 0.0f;
    float fReserved0 = 0.0f;
    float fJumpVel = 0.0f;
    float fJumpBreakVel = 0.0f;
    float fJumpHoldMin = 0.0f;
    float fJumpHoldMax = 0.0f;
    float fAirJumpCount = 0.0f;
    float fAirJumpVel = 0.0f;
    float fJumpHoldFloat = 0.0f;
    float fReserved1 = 0.0f;
    float fReserved2 = 0.0f;
    float fReserved3 = 0.0f;
    float fReserved4 = 0.0f;
    float fDashSpeed = 0.0f;
    uint8_t bAirJump = 0;
    uint8_t nHealth = 0;
    uint8_t nHitType = 0;
    // The 19 tuning words the player copies (the last one carries the three bytes).
    void ToTuning(float* out) const;
};

// The versus session: lives for the whole process, so the rules and the results survive the switch to the tally.
struct BattleSession {
    static constexpr int32_t kMaxEntries = 64;
    static constexpr int32_t kRandomEntry = 21;
    static constexpr int32_t kNameCodeBytes = 50;
    static constexpr int32_t kNameCodesCopied = 395;
    enum : int32_t { kBattleModeGems = 0, kBattleModeStock = 1 };
    enum Column : int32_t { kColAnim, kColPortrait, kColPal, kColPalAlt1, kColumns = kColPalAlt1 + 8 };

    int32_t nBattleMode = 0;
    int32_t nStockCount = 0;
    float fTimeLimit = 0.0f;
    int32_t bSuddenDeath = 0;
    int32_t nGemGoal = 0;
    uint8_t aNameCodeFlags[kNameCodeBytes] = {};
    int32_t nPlayerCharacter[BattleDefines::kPlayerMax] = {-1, -1, -1, -1};
    int32_t nPlayerChannel[BattleDefines::kPlayerMax] = {-1, -1, -1, -1};
    uint8_t bPlayerKeyboard[BattleDefines::kPlayerMax] = {};
    uint8_t bPlayerRandomInput[BattleDefines::kPlayerMax] = {};
    int32_t nPlayerTeam[BattleDefines::kPlayerMax] = {};
    int32_t nPlayerChoice[BattleDefines::kPlayerMax] = {-1, -1, -1, -1};
    qzStringTableRef entryTable;
    qzStringTableRef attributeTable;
    int32_t columns[kColumns] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t enableColumn = -1;
    int32_t nWinner[BattleDefines::kPlayerMax] = {};
    int32_t nDeaths[BattleDefines::kPlayerMax] = {};
    int32_t nGems[BattleDefines::kPlayerMax] = {};
    int32_t nFood[BattleDefines::kPlayerMax] = {};
    int32_t nKOs[BattleDefines::kPlayerMax] = {};
    int32_t nDamage[BattleDefines::kPlayerMax] = {};
    int32_t nRank[BattleDefines::kPlayerMax] = {};
    int32_t nBestScore = 0;
    uint8_t bEntryEnabled[kMaxEntries] = {};

    bool IsPlaying(int32_t slot) const { return nPlayerCharacter[slot] >= 0; }
    // Two playing slots hold different team numbers.
    bool TeamsInUse() const;
    // Without teams every team number goes back to 0; answers TeamsInUse.
    bool NormaliseTeams();
    bool IsGemBattle() const { return nBattleMode == kBattleModeGems; }
};

class BattleManager : public qzComponent, public qzObject, public qzSingleton<BattleManager>, public StateListener {
public:
    // Round states.
    enum : int32_t { kStateIntro, kStateCountIn, kStateFight, kStateSuddenDeath, kStateOver, kStateTimeUp };
    static constexpr uint32_t kStageRows = 13;
    static const BattleStageRow s_stageTable[kStageRows];
    static constexpr int32_t kTallyState = 230;
    static constexpr float kRespawnHold = 1.0f;
    static constexpr float kCrownShowTime = 3.0f;
    static constexpr int32_t kNoDeaths = 10000;

    BattleManager();
    ~BattleManager() override;
    BattleManager(const BattleManager&) = delete;
    BattleManager& operator=(const BattleManager&) = delete;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // The row of a battle state; row 0 for a state the table lacks.
    static const BattleStageRow& FindStage(int32_t state);
    static int32_t FindStageRow(int32_t state);

    // ---- The session ----
    static BattleSession s_session;
    // Every rule 0, every slot empty, no results; the random-input flags stay. Returns the record.
    static BattleSession& ResetSession();
    // Acquires both tables into the session and reads the column numbers and the enabled entries. A missing or
    // unusable table is logged and leaves the session without entries.
    static void LoadCharacterEntries(BattleSession& session);
    static void ReleaseTables(BattleSession& session);
    static void ResolveRandomCharacter(BattleSession& session, int32_t slot);
    // The bank (or portrait bank), the palette to draw with and the entry's base palette of the slot's choice.
    static void GetPlayerCharacterEntry(BattleSession& session, int32_t slot, const char** bank, int32_t* palette,
                                        int32_t* basePalette, bool portrait);
    static int32_t GetPaletteCount(const BattleSession& session, int32_t entry);
    static int32_t GetVariantCount(const BattleSession& session, int32_t entry);
    static int32_t GetChoiceCount(const BattleSession& session, int32_t entry) {
        return GetPaletteCount(session, entry) * GetVariantCount(session, entry);
    }
    static void AssignDefaultChoice(BattleSession& session, int32_t slot);
    static void PickRandomChoice(BattleSession& session, int32_t slot);
    static void ApplyCharacterAttributes(const BattleSession& session, BattleFighterDesc& out, int32_t characterId);
    // The colour and label index of a slot: its team number while teams are in use, else the slot.
    static int32_t GetPlayerDisplayIndex(int32_t slot);

    // ---- Life cycle ----
    void StartSession(qzSpawnManager* spawnManager, tqEnv* env);
    static Player* CreateFighter(tqEnv* env, int32_t characterId, int32_t slot, qzSpawnPoint* point);
    // The fighter classes by character; the wiring installs it.
    static BattleFighterBuilder s_fighterBuilder;
    // The slot's panel (the frame behind the panels comes with the first) for a player whose slot plays.
    void CreatePlayerHud(Player* player);
    // The panel colour of a slot, red, green, blue and alpha from the lowest byte up.
    static uint32_t GetHudColour(int32_t slot);
    static constexpr const char* kHudFrameBank = "battle/HUD_blank.anb";

    // ---- Hooks of the player base ----
    bool RequestRespawn(int32_t slot, qzVec3& outPosition);
    bool OnRespawned(int32_t slot);
    void OnScoreChanged(Player* fighter, bool gained);
    void ShowTeamGems(Player* fighter, float seconds);
    bool IsSuddenDeathFor(int32_t slot) const;
    bool CanCollectGems() const;
    // The battle goes on: no sudden death, the result not fixed and the round below state 4. True without a
    // battle manager.
    static bool IsRoundRunning();
    // Treasure, gems and bags stop: sudden death runs, the result is fixed or the round is over.
    bool IsRoundStopped() const { return IsSuddenDeathFor(-1) || m_resultFixed || GetRoundState() >= kStateOver; }

    // ---- Round flow ----
    void UpdateStandings();
    void UpdateRules();
    void ResetTeamTotals();
    int32_t GetRoundState() const { return m_round.GetState(); }
    void RequestRound(int32_t state) {
        if (m_round.GetState() != state) m_round.RequestState(state);
    }
    // A fighter registered for its slot and not dropped out (player state 25).
    Player* FighterInPlay(int32_t slot) const;
    int32_t TeamGems(int32_t team) const { return team >= 0 && team < BattleDefines::kPlayerMax ? m_teamGems[team] : 0; }

    // The keys of "menus/menus.stb" the round shows ("battle_ready_gems" a format with the gem goal).
    static constexpr const char* kStringKeys[] = {"battle_ready", "battle_ready_gems", "battle_go", "battle_sudden_death",
                                                  "battle_over",  "battle_timeup",     "battle_timeleft"};

    // By display slot, red, green, blue and alpha from the lowest byte up (red, blue, yellow, green); the player
    // labels and panels are tinted with it.
    static constexpr uint32_t kDisplaySlots = 4;
    static constexpr uint32_t kVersusColours[kDisplaySlots] = {0xFF2800ACu, 0xFFFC7800u, 0xFF00B8FCu, 0xFF00B800u};
    // The first flag of the versus settings: a dying fighter keeps its co-op protection running.
    uint8_t m_keepDyingProtection = 0;

    qzStateMachine m_round{this};
    PauseMenu* m_pPauseMenu = nullptr;
    qzTextComponent* m_pBanner = nullptr;
    qzLocalizedStringTable m_strings;
    float m_roundClock = 0.0f;
    uint8_t m_hurryUp = 0;
    float m_timerFlash = 0.0f;
    float m_bannerBlink = 0.0f;
    qzTextComponent m_timerText;
    Player* m_fighters[BattleDefines::kPlayerMax] = {};
    uint8_t m_hudFrameCount = 0;
    BattleHud* m_huds[BattleDefines::kPlayerMax] = {};
    qzAnimComponent* m_hudFrame = nullptr;
    qzSpawnManager* m_pSpawnManager = nullptr;
    tqEnv* m_pEnv = nullptr;
    int32_t m_respawnSlot[BattleDefines::kPlayerMax] = {-1, -1, -1, -1};
    int32_t m_respawnMarker[BattleDefines::kPlayerMax] = {-1, -1, -1, -1};
    float m_respawnTimer[BattleDefines::kPlayerMax] = {};
    int32_t m_respawningCount = 0;
    int32_t m_teamOfSlot[BattleDefines::kPlayerMax] = {0, 1, 2, 3};
    int32_t m_teamDeaths[BattleDefines::kPlayerMax] = {};
    int32_t m_teamFewestMemberDeaths[BattleDefines::kPlayerMax] = {};
    int32_t m_teamMembers[BattleDefines::kPlayerMax] = {};
    int32_t m_teamStillIn[BattleDefines::kPlayerMax] = {};
    int32_t m_teamFightersInPlay[BattleDefines::kPlayerMax] = {};
    int32_t m_teamInPlay[BattleDefines::kPlayerMax] = {};
    int32_t m_teamSpare[BattleDefines::kPlayerMax] = {};
    int32_t m_teamGems[BattleDefines::kPlayerMax] = {};
    int32_t m_bestGems = 0;
    int32_t m_fewestDeaths = kNoDeaths;
    int32_t m_teamsStillIn = 0;
    int32_t m_teamsInPlay = 0;
    uint8_t m_outAtSuddenDeath[BattleDefines::kPlayerMax] = {};
    int32_t m_gemGoal = 0;
    float m_timeLimit = 0.0f;  // minutes
    uint8_t m_suddenDeath = 0;
    int32_t m_stageRow = 0;
    uint8_t m_resultFixed = 0;
    qzStringTableRef m_entryTable;
    qzStringTableRef m_attributeTable;

private:
    void CountDownRespawns(float t);
    void UpdateTimerText(float t);
    void BlinkBanner(float dt);
    void SetBannerText(const char* key);
    void PlayCue(uint32_t scene, int32_t eventId);
    // Fixes the winners: each fighter in play for which isWinner(team) holds.
    template <typename Pred>
    void MarkWinners(Pred isWinner);
    void EnterSuddenDeath();
    void KnockOutOthers();
    void RequestTally();
    float FrameTime() const;
    float m_frameTime = 0.0f;  // this frame's unscaled time
};
