#pragma once
// The gameplay environment of a stage. (Its physics, combat, spawning and level set-up come with the gameplay
// environment work.)
#include <cstdint>

#include "qzEnv.h"
#include "qzVec3.h"

class ChallengeRunner;
class Player;
class qzSpawnManager;

class tqEnv : public qzEnv {
public:
    static constexpr int32_t kMaxPlayers = 4;

    static constexpr float kGravityY = -32.0f;  // world units per second squared

    // Creates the physics world and the spawn manager as components.
    explicit tqEnv(int32_t mode);

    static bool IsHitStopActive(const tqEnv* env) { return env->m_hitStopTime > 0.0f; }
    // The challenge environment's runner, or null.
    static ChallengeRunner* FindChallengeRunner(const tqEnv* env);

    // Loads the level file (".lvb") into the level and the physics world and turns its nodes into spawn points.
    void SetupLevel(const char* levelPath);
    // The components the world adds once the level is set up.
    void AttachComponents();
    // Lists a hero under its player index. A second hero of a stage is taken only when forced (versus and
    // battleground take every one; a challenge takes one while its runner counts none).
    void AddPlayer(Player* player, bool force);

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
    // Every live checkpoint of the stage is unbreakable; false without checkpoints. (No spawn points exist
    // until the level set-up arrives, so there are none.)
    bool AreCheckpointsUnbreakable() const { return false; }

    // The game-state row's mode: 0 stage, 1 event or town, 2 encounter, 3 challenge, 4 versus battle,
    // 5 arena battleground, 6 cinematic.
    int32_t m_mode;
    float m_hitStopTime = 0.0f;  // seconds
    uint8_t m_bTwoPlayer = 0;    // set when the hero is built in two-player play outside the battleground
    Player* m_pPlayer[kMaxPlayers] = {};        // by player index
    Player* m_pActivePlayer[kMaxPlayers] = {};  // packed at the front
    int32_t m_playerCount = 0;
    int32_t m_activePlayerCount = 0;
    qzSpawnManager* m_pSpawnManager = nullptr;

    // Room changes and death checks (used by the players).
    qzVec3 m_transitionDir;         // of the running room change: a unit axis or zero
    qzVec3 m_leaderTarget;          // the point inside the new room the followed player moves to
    uint8_t m_bMultiRoomPlayers = 0;
    uint8_t m_bSuppressDeathCheck = 0;
    uint8_t m_restartRequested = 0;

    // Takes a player out of the packed active list (or puts it at the first free entry).
    void SetPlayerActive(Player* player, bool active);
    // Forgets a player that left the game.
    void RemoveBattlePlayer(Player* player);
    // Asks for the stage to start again.
    void RestartStage(bool) { m_restartRequested = 1; }
};
