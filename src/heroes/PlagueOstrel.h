#pragma once
// The alchemist.
#include <cstdint>

#include "player/Player.h"

class PlagueOstrel : public Player {
public:
    PlagueOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t playerIndex)
        : Player("PlagueOstrel", env, spawnPoint, position, scale, playerIndex) {
        m_playerType = 1;
    }
};
