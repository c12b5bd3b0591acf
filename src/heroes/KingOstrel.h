#pragma once
// The crowned hero.
#include <cstdint>

#include "player/Player.h"
#include "qzHashString.h"

class KingOstrel : public Player {
public:
    KingOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t playerIndex)
        : Player("KingOstrel", env, spawnPoint, position, scale, playerIndex) {
        m_playerType = 3;
    }

    // Compared with the hero's current sequence.
    static constexpr uint32_t s_idleSequenceHash = qzHashStringConst("idle");
    static constexpr uint32_t s_idleReadySequenceHash = qzHashStringConst("idleReady");
};
