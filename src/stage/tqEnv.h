#pragma once
// The environment of a running stage: its physics world, combat, spawning and switch channels, the players and
// their HUDs, the game speed, freeze and hit-stop, and the order in which one frame runs all of it. While it
// exists it is the current environment (g_pCurrentEnv).
#include <cstdint>

#include "save/SessionManager.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzList.h"
#include "qzVec3.h"

class BattleManager;
class ChallengeRunner;
class CombatManager;
class HUD;
class CaptionText;
class Player;
class SwitchManager;
class GrindRail;
class qzSpawnManager;
class qzSpawnPoint;
class qzEntity;
class b2Fixture;
struct qzConsoleArgs;

class tqEnv;
extern tqEnv* g_pCurrentEnv;

// An object updated after the world's camera and layers moved (it follows them); the environment keeps a list.
class PostTransformObject {
public:
    PostTransformObject() : m_node(this) {}
    virtual ~PostTransformObject() { m_node.Unlink(); }
    virtual void OnPostTransform(float dt) = 0;
    // The entity it belongs to, or null.
    virtual const qzEntity* GetOwnerEntity() const { return nullptr; }
    qzListNode<PostTransformObject> m_node;
    tqEnv* m_pEnv = nullptr;
};
// Set by developer tools: no stage ends by a single player's death.
extern bool g_noDeathCheck;
// The per-stage item flag: item pickups set it, the cook clears it; a new environment clears it.
extern uint8_t g_stageItemFlag;
// Once-per-frame sound gates of the breakable block types: a block plays its break sound once per frame.
constexpr uint32_t kBlockSoundGates = 19;
extern uint8_t g_blockSoundGates[kBlockSoundGates];
// A flag of the enemy states, cleared when an environment goes.
extern uint8_t g_enemyStateFlag;
// The scene number event scripts and the NPC pack loader use in place of their own; set by "cutscene".
extern int32_t g_debugSceneIndex;

class tqEnv : public qzEnv {
public:
    static constexpr int32_t kMaxPlayers = 4;
    static constexpr float kGravityY = -32.0f;  // world units per second squared
    static constexpr uint32_t kClearColour = 0xff0c0c0cu;
    static constexpr uint32_t kCharacterSweepIgnored = 0x420;
    static constexpr float kPhase8Period = 0.13333334f;  // 8 frames at 60 Hz
    static constexpr float kPhase7Period = 0.11666667f;  // 7 frames at 60 Hz
    static constexpr float kDecayRate = 0.6f;            // per second of scaled time
    static constexpr float kBattlegroundRespawnDelay = 5.0f;
    // A bout's length in the battleground, unless its "arena" point names another ("boutTime", seconds).
    static constexpr float kBoutTime = 60.0f;
    static constexpr float kBoutTimeMax = 600.0f;
    static constexpr int32_t kChallengeHoldState = 71;   // a player waiting for the other's revive
    static constexpr int32_t kChallengeDeadState = 4;

    // Makes the environment current and adds the physics world, the combat manager, the spawn manager and the
    // mode's challenge runner or battle manager.
    explicit tqEnv(int32_t mode);
    ~tqEnv() override;

    void Update(float dt) override;

    static bool IsHitStopActive(const tqEnv* env) { return env->m_hitStopTime > 0.0f; }
    // The challenge environment's runner, or null.
    static ChallengeRunner* FindChallengeRunner(const tqEnv* env);

    // Spawn modes a stage writes into its points' spawn kind. Normal is the level's usual kind; at once is the
    // kind the room's first trigger box spawns; removed (also written for objects already taken) never spawns.
    static constexpr uint32_t kSpawnMode_Normal = 1;
    static constexpr uint32_t kSpawnMode_AtOnce = 5;
    static constexpr uint32_t kSpawnMode_Removed = 13;
    static constexpr uint32_t kMaxSavedMoneyBags = 25;
    static constexpr uint32_t kMaxRecalledMoneyBags = 24;
    static constexpr uint32_t kMaxCheckpoints = 24;
    static constexpr uint32_t kMaxCollectableBits = 32;
    static constexpr int32_t kMaxDeathsAtRoom = 101;
    static constexpr uint32_t kSavedBagKind = 2;         // a bag brought back spawns in view, once
    static constexpr float kSlowSwitch = 0.75f;          // seconds
    static constexpr float kQuickRestart = 1.0f / 12.0f;
    static constexpr float kQuickExit = 0.1f;
    // A respawn record holds where the feet stand: a returning player's body centre stands this far above it.
    static constexpr float kRespawnBodyLift = 1.4007499f;
    static constexpr float kRespawnClearance = 0.0015f;  // above the point, for a body taller than the lift
    static constexpr uint32_t kHubFadeColour = 0xffb4e0fc;

    // Loads the level file (".lvb") into the level and the physics world, turns its nodes into spawn points,
    // brings back the state of a restarted stage, filters the points, reads the level properties and places
    // the campaign's respawn points; the stage's content is loaded with stagePakName, the pack the world made
    // resident.
    void SetupLevel(const char* levelPath, const char* stagePakName = nullptr);
    void FilterSpawnPoints();
    // The bout's length a battleground's "arena" point gives: kBoutTime when it names none or a length outside
    // (0, kBoutTimeMax].
    static float ReadBoutTime(const qzSpawnManager& spawns);
    // Keeps the spawn points' state, the loose money bags and the checkpoints in the session for a restart.
    void SaveStageState();
    void RestoreStageState();
    // Sends the money bags of a player (-1 all) away; with freePoints also releases their spawn points.
    void RecallMoneyBags(int32_t playerIndex, bool freePoints);
    void CollectMoneyBags(Player* player);
    // The switch countdown, the switch manager and the streak counter, once the level is set up.
    void AttachComponents();
    // Lists a hero under its player index. A second hero of a stage is taken only when forced (versus and
    // battleground take every one; a challenge takes one while its runner counts none).
    void AddPlayer(Player* player, bool force);
    void AddBattlePlayer(Player* player);
    void RemoveBattlePlayer(Player* player);
    // Takes a player out of the packed active list (or puts it at the first free entry).
    void SetPlayerActive(Player* player, bool active);
    // Drops every reference the player lists hold to a player that is going away.
    void ForgetPlayer(Player* player);
    // The combat team bits of the hero listed under playerIndex: those it defends and those its attacks strike.
    // False, the masks untouched, without a hero there. A hit's player index finds its hero's teams here.
    bool GetPlayerTeamMasks(int32_t playerIndex, uint32_t& defenseMask, uint32_t& attackMask) const;
    // Updates the objects that follow the world's camera and layers.
    void UpdatePostTransformObjects(float dt);
    // After the entities: rooms and screen-edge walls. (They come with the camera rooms.)
    void PostUpdate(float dt);

    // The story bit a stage sets when it is cleared; 0 for states that are no stage.
    static uint32_t GetStageBit(int32_t state) {
        struct Row { int32_t state; uint32_t bit; };
        constexpr Row kStageBits[] = {
            {11, 0x1},      {12, 0x2},      {13, 0x80},      {14, 0x20},      {15, 0x10},     {16, 0x8},
            {17, 0x40},     {18, 0x100},    {19, 0x4},       {20, 0x200},     {21, 0x400},    {37, 0x400},
            {22, 0x800},    {23, 0x800000}, {24, 0x800000},  {25, 0x1000000}, {27, 0x400000}, {38, 0x80000},
            {43, 0x80000},  {44, 0x100000}, {45, 0x200000},
        };
        for (const Row& row : kStageBits) {
            if (row.state == state) return row.bit;
        }
        return 0;
    }
    // Every bit of the state's stage bit is in the story flags (so true for a state without one), or the slot
    // plays a new-game-plus cycle.
    static bool IsStageCleared(int32_t state);
    // The stage's light colour, by state - 11; false (colour untouched) for states without one.
    static bool GetStageColour(uint32_t& colour, int32_t stateIndex);
    // Every live checkpoint of the stage is unbreakable; false without checkpoints.
    bool AreCheckpointsUnbreakable() const;
    // The previous game state in the tally hub (28), else the current room.
    int32_t GetStageRoomKey() const;

    // Ways a stage ends; each requests its next state through the world manager.
    void OnPlayerDied(bool fromPit);
    void OnEncounterFailed();
    void RestartStage(bool quick);
    void ExitToState(int32_t state, bool quick);
    void ExitToHub();
    // Once per environment; run by Update when m_bStageCompleteRequest is set.
    void CompleteStage();
    uint8_t FinishStage(int32_t completion);
    // Writes a respawn record at the n-th checkpoint (restarting with restart); answers its "ORDER".
    int32_t WarpToCheckpoint(uint32_t n, bool restart, bool quick);
    void ClearOverlayHold();
    void DestroyOverlay();
    bool m_bSaveCheckpoints = true;

    // Camera rooms: the bounds and room index at a position, without a transition.
    void SnapCameraTo(const qzVec3& position);
    // Box walls around the camera's current room: offset in tiles, extension e, extra thickness t, flags of
    // kWall_*. Walls set again switch the earlier ones off (they stay in the level) and add new ones.
    enum : uint32_t { kWall_Bottom = 1, kWall_Top = 2, kWall_Left = 4, kWall_Right = 8 };
    void SetScreenEdgeWalls(float offsetX, float offsetY, float extension, float thickness, uint32_t flags,
                            uint32_t category);
    void SetScreenEdgeWalls(uint32_t flags) { SetScreenEdgeWalls(0.0f, 0.0f, 0.0f, 0.0f, flags, 0); }
    void ClearScreenEdgeWalls(uint32_t flags);
    b2Fixture* m_pWallLeft = nullptr;
    b2Fixture* m_pWallRight = nullptr;
    b2Fixture* m_pWallTop = nullptr;
    b2Fixture* m_pWallBottom = nullptr;
    qzBox m_currentBounds = kNoBounds;
    // When set, the next post-update re-takes the camera room (the camera's override box, which a scene may
    // have reshaped) and clears the flag.
    bool m_refreshRoom = false;
    // Set by a plain camera switch of the stage (the heroes' rooms flip when they drop below it).
    uint8_t m_cameraSwitch = 0;
    // A room change: the stage stands still for the delay and the scroll while the camera and players move.
    static constexpr float kTransitionDelay = 0.1f;  // seconds
    static constexpr float kUnlimited = 3.4028235e38f;
    static inline const qzBox kNoBounds{0, qzVec3(), qzVec3(-1.0f, -1.0f, -1.0f)};
    void OnRoomChanged();
    // Moves every top-level entity, its body and its transform components.
    static constexpr uint32_t kMaxShiftedTransforms = 256;
    static void ShiftWorld(const qzVec3& shift, qzEntity* root);
    // One entity moved as the world shift moves it.
    static void ShiftEntity(qzEntity* entity, const qzVec3& shift);
    void AddPostTransformObject(PostTransformObject* object);
    // The layer points the camera has passed (room layer-visibility objects): per layer, the point that last set
    // it. A room change empties the table and marks the room as changed for the entities' next update.
    struct PassedLayerPoint {
        int32_t m_layer;
        qzVec3 m_point;
    };
    static constexpr uint32_t kMaxPassedLayerPoints = 32;
    PassedLayerPoint* FindPassedLayerPoint(int32_t layer);
    // False, logged, when the table is full.
    bool AddPassedLayerPoint(int32_t layer, const qzVec3& point);
    PassedLayerPoint m_passedLayerPoints[kMaxPassedLayerPoints] = {};
    uint32_t m_passedLayerPointCount = 0;
    bool m_bRoomChanged = false;  // a room change since the entities last ran
    qzList<PostTransformObject> m_postTransformObjects;
    void UpdateRoomCollision();
    bool m_bFreeScroll = false;
    bool m_bOverlapRooms = false;
    float m_transitionDelay = 0.0f;
    float m_transitionTime = 0.0f;
    qzVec3 m_playerStart[kMaxPlayers];
    qzVec3 m_leaderStart;
    qzVec3 m_cameraStart;
    qzVec3 m_cameraTarget;
    int32_t m_followIndex = 0;

    float m_timeScale = 1.0f;             // game speed: every frame's dt is multiplied by it first (hides the
                                          // base's entity scale, which this class names qzEnv::m_timeScale)
    bool m_bSuppressDeathCheck = false;
    SwitchManager* m_pSwitchManager = nullptr;
    // Every live grind rail, in the order built; rail listeners search it.
    qzList<GrindRail> m_rails;
    CombatManager* m_pCombatManager = nullptr;
    Player* m_pPlayer[kMaxPlayers] = {};        // by player index
    Player* m_pActivePlayer[kMaxPlayers] = {};  // packed at the front
    HUD* m_pHud[kMaxPlayers] = {};              // by player index; owned
    qzSpawnManager* m_pSpawnManager = nullptr;
    int32_t m_prevExitKind = 0;                 // the session's exit kind at construction
    float m_roomTime = 0.0f;                    // effective seconds since the current camera room was entered
    int32_t m_roomIndex = -1;
    float m_versusRespawnDelay = 0.0f;          // seconds
    float m_arenaTime = 0.0f;                   // seconds left on the arena's clock
    bool m_bRoomTransition = true;              // a room change runs: the animation phases stand still
    bool m_bRoomFlagA = true;
    bool m_bRoomFlagB = false;
    float m_roomEdges[3] = {-1.0f, -1.0f, -1.0f};
    int32_t m_prevRoomIndex = -1;
    bool m_bStopMusicRequest = false;
    bool m_bStageCompleteRequest = false;
    bool m_bStageCompleted = false;
    uint8_t m_bossDefeated = 0;  // a boss of the stage was beaten
    bool m_bRoomTransitionsEnabled = true;
    int32_t m_treasureGroup = 0;
    int32_t m_ghostCount = 0;  // ghosts the dug grave stones woke; they wake no more than three
    int32_t m_mode;  // 0 stage, 1 event or town, 2 encounter, 3 challenge, 4 versus, 5 battleground, 6 cinematic
    CaptionText* m_pIntroCaption = nullptr;    // the intro caption over the stage, a component while it runs
    bool m_bStageFinished = false;
    bool m_bStageColourSet = false;
    float m_decayTimer = 0.0f;
    int32_t m_playerCount = 0;
    int32_t m_activePlayerCount = 0;
    float m_rawDt = 0.0f;                       // this frame's dt before the game speed (hides the base's,
                                                // which holds the step the base was given)
    float m_dt = 0.0f;                          // this frame's dt after the game speed
    float m_freezeTime = 0.0f;                  // seconds; while above 0 entities and physics stop
    float m_hitStopTime = 0.0f;                 // seconds; while above 0 entity time runs at the base's scale
    bool m_bPostUpdateFlag = false;
    bool m_bDestroying = false;
    qzVec3 m_worldShift;                        // pending world shift
    qzVec3 m_lastWorldShift;                    // the shift applied this frame
    BattleManager* m_pBattleManager = nullptr;  // versus only; owned as a component
    int32_t m_animPhase8 = 0;                   // 0..3, every kPhase8Period
    float m_animPhase8Timer = 0.0f;
    float m_animPhase7Timer = 0.0f;
    int32_t m_animPhase7 = 0;                   // 0..3, every kPhase7Period
    int32_t m_seed = 0;                         // 31 random bits drawn at construction
    uint8_t m_bTwoPlayer = 0;  // set when the hero is built in two-player play outside the battleground
    uint32_t m_lightColour = 0;                 // the controllers' colour for this stage
    uint32_t m_stageColour = 0;                 // the same before the sepia filter
    uint8_t m_reaperIntro = 0;                  // the reaper waits unseen to spin into the tower's first floor
    qzVec3 m_transitionDir;                     // of the running room change: a unit axis or zero
    qzVec3 m_leaderTarget;                      // the point inside the new room the followed player moves to
    qzVec3 m_entryVector;                       // how the heroes entered the stage; set by what brings them in
    bool m_bMultiRoomPlayers = false;           // every active player may start a room change
    uint8_t m_introHold = 0;                    // a tutorial scene keeps the alchemist's co-op intro waiting
    bool m_bPlayersHitEachOther = false;        // co-op players' attacks reach one another
    uint16_t m_liveEnemyCount = 0;              // challenge stages: enemies alive now
    uint16_t m_waveSpawnCount = 0;              // live counted wave spawns
    uint8_t m_leechOnHit = 0;                   // every damaging hit on an enemy releases leech orbs
    float m_pacingScale = 1.0f;                 // scales the bosses' death delays
    uint8_t m_roomFollow = 1;                   // while 0 the players are not tested against the room bounds
    qzVec3 m_scrollVelocity;                    // a travelling arena's speed, set by the boss that moves it
    uint32_t m_scrollFlags = 0;                 // 1 while a travelling arena runs
    uint8_t m_cameraFlag = 1;                   // 0 while a boss steers the camera itself

    // Developer console commands; the environment is the context of each.
    static constexpr uint32_t kAchievementCount = 125;
    static constexpr float kSpawnOffsetX = 3.2f;
    static constexpr float kQueueCloseDelay = 0.1f;  // seconds
    static void RegisterConsoleCommand(const char* name, void* context,
                                       void (*handler)(void* context, const qzConsoleArgs& args),
                                       const char* (*completer)(void* context, int32_t argument, int32_t n));
    void RegisterConsoleCommands();
    void RemoveConsoleCommands();
    static void CmdAchievement(void* env, const qzConsoleArgs& args);
    static void CmdRebuild(void* env, const qzConsoleArgs& args);
    static void CmdRebuildLayers(void* env, const qzConsoleArgs& args);
    static void CmdSpawn(void* env, const qzConsoleArgs& args);
    static void CmdQueue(void* env, const qzConsoleArgs& args);
    static void CmdBoss(void* env, const qzConsoleArgs& args);
    static void CmdRoomIndex(void* env, const qzConsoleArgs& args);
    static void CmdButt(void* env, const qzConsoleArgs& args);
    // These two outlive the environment: they never read their context.
    static void CmdCutscene(void* env, const qzConsoleArgs& args);
    static void CmdSave(void* env, const qzConsoleArgs& args);
    static const char* CompleteQueueArgument(void* env, int32_t argument, int32_t n);

private:
    void PlaceArrivingPlayer(Player* player);
    void GrantNameCodeGifts(Player* player);
    void CheckRoomChange();
    bool IsListedPlayer(const qzEntity* entity) const;
    bool TryRoomChange(Player* player, const qzVec3& probe);
    void ChangeRoomAtOnce(Player* player, const qzBox& next);
    void StartRoomTransition(Player* leader, const qzBox& next, qzVec3 dir);
    void PrepareForRoomChange(Player* player);
    void UpdateRoomTransition(float dt);
    static void OnPostStep(void* env);
    void ShiftWorldBy(const qzVec3& shift);
    void AdvanceAnimPhases(float dt);
    void RunDeathChecks();
    void RunChallengeDeathCheck();
    void SetControllerLight();
};
