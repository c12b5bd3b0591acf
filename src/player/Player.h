#pragma once
// A hero: the level object a controller drives. Each hero class sets its PlayerType.
#include <cstdint>

#include "framework/LevelObject.h"

class Player : public LevelObject {
public:
    static constexpr int32_t kNoPlayerType = 22;  // until the hero's own constructor sets it

    Player(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
           int32_t playerIndex)
        : LevelObject(className, env, spawnPoint, position, scale), m_playerIndex(playerIndex) {}

    int32_t m_playerType = kNoPlayerType;
    int32_t m_playerIndex;  // 0 to 3

    // The end of a death, read by the environment's end-of-frame check. (The death states come with the player.)
    virtual bool IsInVictoryPose() const { return false; }

    // The purse, as far as the dialogue's donations need it.
    uint32_t GetMoney() const { return m_money; }
    void RemoveMoney(uint32_t amount, bool /*showPopup*/) { m_money = amount < m_money ? m_money - amount : 0; }
    uint32_t m_money = 0;
};
