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

    // The maximum magic by the save's magic upgrades: 50, 75 with one, 100 with two or more. With updateHud the
    // HUD's meter is asked to show it.
    void RefreshMaxMagic(bool updateHud);

    // Meter refreshes asked of the HUD (its meter reads the maximum when it comes).
    uint32_t m_meterRefreshes = 0;
};
