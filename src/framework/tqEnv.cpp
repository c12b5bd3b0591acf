/*
 * Builds a stage's environment and keeps its two player lists. The constructor makes the physics
 * world and the spawn manager; tqWorld then sets the camera and calls SetupLevel, if there is a
 * level file, and AttachComponents. AddPlayer enters a hero in both lists, SetPlayerActive changes
 * only the active one and RemoveBattlePlayer only the one by player index.
 */
#include "framework/tqEnv.h"

#include "cards/ChallengeRunner.h"
#include "framework/BounceStreakCounter.h"
#include "framework/GameState.h"
#include "player/Player.h"
#include "qzLevel.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnManager.h"

ChallengeRunner* tqEnv::FindChallengeRunner(const tqEnv* env) { return env->FindComponent<ChallengeRunner>(); }

tqEnv::tqEnv(int32_t mode) : m_mode(mode) {
    m_physicsWorld = new qzPhysicsWorld(qzVec3(0.0f, kGravityY, 0.0f));
    AddComponent(m_physicsWorld, true);
    m_pSpawnManager = new qzSpawnManager(this);
    AddComponent(m_pSpawnManager, true);
}

void tqEnv::SetupLevel(const char* levelPath) {
    // The camera has to be set on the environment before this call, and the level has to be loaded
    // before the spawn manager reads it.
    m_level->m_pCamera = m_camera;
    m_level->Setup(levelPath, m_physicsWorld);
    m_pSpawnManager->Setup(m_level);
}

void tqEnv::AttachComponents() { AddComponent(new BounceStreakCounter(), true); }

void tqEnv::AddPlayer(Player* player, bool force) {
    const bool takesEveryPlayer = m_mode == kGameStateMode_Battle || m_mode == kGameStateMode_Battleground;
    if (m_pPlayer[0] && !takesEveryPlayer && !force) {
        // A challenge takes it while its runner counts no player, which holds until the runner counts.
        if (m_mode != kGameStateMode_Challenge) return;
    }
    if (static_cast<qzEntity*>(player)->IsDead()) return;  // the entity's dead mark
    const int32_t index = player->m_playerIndex;
    if (index < 0 || index >= kMaxPlayers) return;
    m_pPlayer[index] = player;
    m_pActivePlayer[index] = player;
    ++m_playerCount;
    ++m_activePlayerCount;
}

void tqEnv::SetPlayerActive(Player* player, bool active) {
    // Stays -1 when the player is not listed; then activating looks for a free entry and
    // deactivating does nothing.
    int32_t index = -1;
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        if (m_pActivePlayer[i] == player) index = i;
    }
    if (active) {
        if (index >= 0) return;
        for (Player*& entry : m_pActivePlayer) {
            if (!entry) {
                entry = player;
                ++m_activePlayerCount;
                return;
            }
        }
        return;
    }
    if (index < 0) return;
    const int32_t last = m_activePlayerCount - 1;
    if (m_activePlayerCount < 2 || index >= last) {
        m_pActivePlayer[index] = nullptr;
    } else {
        // The last entry fills the gap, so the order is not kept: taking A out of A, B, C leaves
        // C, B.
        m_pActivePlayer[index] = m_pActivePlayer[last];
        m_pActivePlayer[last] = nullptr;
    }
    --m_activePlayerCount;
}

void tqEnv::RemoveBattlePlayer(Player* player) {
    for (Player*& entry : m_pPlayer) {
        if (entry == player) {
            entry = nullptr;
            --m_playerCount;
        }
    }
}
