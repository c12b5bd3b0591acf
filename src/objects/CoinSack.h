#pragma once
// A prop thrown in a scene: kind 0 a sack of coins, kind 1 the alchemist's bomb. Its flight comes with the stage
// objects; for now it keeps where it was thrown from, how and its bank.
#include <cstdint>

#include "stage/LevelObject.h"

class CoinSack : public LevelObject {
public:
    enum Kind : int32_t { kKind_Coins = 0, kKind_Bomb = 1 };

    CoinSack(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
        : LevelObject("CoinSack", env, nullptr, position), m_velocity(velocity), m_kind(kind) {}

    const char* GetBank() const { return m_kind == kKind_Bomb ? "playerPlague/fishingBomb.anb" : "effects/coinFlip.anb"; }

    qzVec3 m_velocity;
    int32_t m_kind;
};
