#pragma once
// Built by the object factory for MONEY_BAG (89), and by SpawnForValue for money thrown out at run time.
#include <cstdint>

#include "stage/LevelObject.h"

class FlyingGem : public LevelObject {
public:
    FlyingGem(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0, int32_t value1,
              int32_t value2, int32_t value3)
        : LevelObject("FlyingGem", env, spawnPoint, position),
          m_value0(value0),
          m_value1(value1),
          m_value2(value2),
          m_value3(value3) {}

    // Splits the amount into one to three bags (two of equal value in co-op) under the environment's root,
    // each with the launch velocity its pickup body takes; nothing for an amount of 0.
    static void SpawnForValue(tqEnv* env, const qzVec3& position, uint32_t amount, float directionX,
                              bool highLaunch, bool noAutoReturn, int32_t style, int32_t owner);
    // One hovering bag (a gem in the battle environment) of the value under the environment's root.
    static FlyingGem* Spawn(tqEnv* env, const qzVec3& position, uint32_t value, int32_t style, int32_t owner);

    int32_t m_value0;
    int32_t m_value1;
    int32_t m_value2;
    int32_t m_value3;

    // The bag as the stage state keeps it; the pickup's behaviour comes with the object.
    static constexpr int32_t kStateCollected = 15;
    static constexpr int32_t kStateSentAway = 24;
    virtual bool IsCollectedBy(const class Player*) const { return false; }
    void RequestState(int32_t state) { m_requestedState = state; }
    int32_t m_amount = 0;
    int32_t m_ownerIndex = -1;
    uint16_t m_bagKind = 0;
    uint32_t m_spawnMode = 0;  // 1 when the bag came from a spawn point
    int32_t m_state = 0;
    int32_t m_requestedState = -1;
    uint8_t m_noAutoReturn = 0;
    qzVec3 m_launchVelocity;  // given by SpawnForValue
};
