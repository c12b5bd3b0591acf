#pragma once
// The reaper.
#include <cstdint>

#include "player/Player.h"

class VorozerOstrel : public Player {
public:
    VorozerOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t playerIndex)
        : Player("VorozerOstrel", env, spawnPoint, position, scale, playerIndex) {
        m_playerType = 2;
    }
};
