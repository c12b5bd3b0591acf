#pragma once
// Money as gems: a value split into gems largest first, one gem of a randomly capped kind, and a ring of gems
// of one kind. Every gem is a TreasurePickup under the environment's root.
#include <cstdint>

#include "qzVec3.h"

class TreasurePickup;
class qzEnv;

// The flags argument of the spawn functions.
enum : uint32_t {
    kGemSpout = 0x01,          // thrown up, then spouts as from a dig pile
    kGemHover = 0x02,          // stays where it is made and bobs
    kGemFlyToPlayer = 0x04,    // flies to player 0 and is collected
    kGemLowSpout = 0x08,       // with kGemSpout: vertical speed 4 to 15
    kGemEndlessBounce = 0x10,  // bounces without end
    kGemFixedThrow = 0x20,     // horizontal 2 x side, vertical 24
    kGemNoExpiry = 0x40,       // SpawnGemRing only
};

// side 0: a random direction; a zero velocity: a random throw.
void SpawnGemsForValue(uint16_t value, uint32_t flags, qzEnv* env, const qzVec3& position, float side,
                       const qzVec3& velocity);
TreasurePickup* SpawnOneGem(qzEnv* env, int32_t kind, const qzVec3& position, float side, uint32_t flags,
                            const qzVec3& velocity);
// Throws one gem of the largest kind (under a random cap) that fits into the value; returns its value, 0 when
// none fits. Callers subtract and call again.
uint16_t SpawnRandomGemsForValue(uint16_t value, qzEnv* env, const qzVec3& position, float side, int32_t level,
                                 float collectDelay);
void SpawnGemRing(uint32_t flags, qzEnv* env, const qzVec3& position, int32_t kind, uint16_t amount);
