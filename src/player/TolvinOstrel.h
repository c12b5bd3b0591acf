#pragma once
// The armoured hero.
#include <cstdint>

#include "player/Player.h"

class TolvinOstrel : public Player {
public:
    TolvinOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t playerIndex)
        : Player("TolvinOstrel", env, spawnPoint, position, scale, playerIndex) {
        m_playerType = 0;
    }
};
