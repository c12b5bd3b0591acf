#pragma once
// The reaper.
#include <cstdint>

#include "player/Player.h"

class VorozerOstrel : public Player {
public:
    VorozerOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t playerIndex)
        : Player("VorozerOstrel", env, spawnPoint, position, scale, playerIndex) {
        m_playerType = 2;
        SetUpRailRiding(*this);
    }

    // The reaper grinds rails: the rider's listener searches the stage's rails with a foot box over the bottom
    // 0.8 of its controller (as wide as the body), and runs at double speed under name code 242. A rider without
    // a controller gets the listener enabled but idle.
    static void SetUpRailRiding(Player& rider);
    static constexpr float kRailFootHalfHeight = 0.4f;
    static constexpr uint32_t kNameCodeFastRails = 242;

    // The maximum darkness by the save's darkness upgrades (40, and 20 more for each up to three), and a full
    // meter. In the alternate form the meter follows health instead, so only the refresh is asked. With
    // updateHud the HUD's meter is asked to show it.
    void RefreshMaxDarkness(bool updateHud);

    // Whether the current relic costs more than the reaper has: in the alternate form only the relics of slots
    // 20 to 22, paid with health; otherwise with darkness, nothing while magic is free.
    bool IsRelicUnaffordable() const;

    uint8_t m_alternateForm = 0;
    // Meter refreshes asked of the HUD (its meter reads the maximum when it comes).
    uint32_t m_meterRefreshes = 0;
};
