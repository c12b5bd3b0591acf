#pragma once
// Where a boss that bursts into a stage stands: the caller's position, or the level point its name gives when
// the position is the zero vector (logged and kept at zero when the stage lacks the point).
// RecordFightStart: the session's bookkeeping of a boss fight that begins.
#include <cstdint>

#include "qzVec3.h"

class qzSpawnPoint;
class tqEnv;

namespace BossSpawn {
qzVec3 ResolvePosition(const tqEnv* env, const qzVec3& position, const char* pointName);
// Marks the four heroes in the fight, clears the hit record and sets the stage's reward: the boss's money, or
// none when the save already holds the stage's bit. With markCheckpoint the respawn order becomes the boss's (-2).
void RecordFightStart(uint32_t objectType, const qzSpawnPoint* spawnPoint, bool markCheckpoint);
}  // namespace BossSpawn
