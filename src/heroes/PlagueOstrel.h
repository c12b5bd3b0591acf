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

    // The magic cost of the equipped arcana (word 4 of the save's equipment): 0 while magic is free, for an
    // item outside the arcana and while the arcana's name code is active; at most 25 in outfit 6.
    int32_t GetArcanaCost() const;

    // Set while the bombs overheat; the HUD's meter shows it.
    uint8_t m_overheated = 0;

    // Meter refreshes asked of the HUD (its meter reads the maximum when it comes).
    uint32_t m_meterRefreshes = 0;
};
