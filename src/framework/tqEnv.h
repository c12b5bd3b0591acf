#pragma once
// The gameplay environment of a stage. (Its physics, combat, spawning and level set-up come with the gameplay
// environment work.)
#include <cstdint>

#include "qzEnv.h"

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
};
