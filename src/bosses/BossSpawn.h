#pragma once
// Where a boss that bursts into a stage stands: the caller's position, or the level point its name gives when
// the position is the zero vector (logged and kept at zero when the stage lacks the point).
// RecordFightStart: the session's bookkeeping of a boss fight that begins.
#include <cstdint>

#include "qzVec3.h"

class Enemy;
class qzAnimComponent;
class qzSpawnPoint;
class tqEnv;

namespace BossSpawn {
// How far left of the view's centre (in tiles) the heroes walk to as a boss's introduction begins.
constexpr float kIntroWalk = 7.2f;
qzVec3 ResolvePosition(const tqEnv* env, const qzVec3& position, const char* pointName);
// Marks the four heroes in the fight, clears the hit record and sets the stage's reward: the boss's money, or
// none when the save already holds the stage's bit. With markCheckpoint the respawn order becomes the boss's (-2).
void RecordFightStart(uint32_t objectType, const qzSpawnPoint* spawnPoint, bool markCheckpoint);
// The stage's pending reward: the money of the boss's type and node, or none when the save slot already holds all
// of the current stage's progress bits.
void SetStageReward(int32_t objectType, const qzSpawnPoint* spawnPoint);
// Lowers the y of a boss's sinking floor layer toward low at speed (units per second, the boss's frame time); on
// the frame it arrives the rumble (195) stops, the landing sounds (200) and the camera shakes.
void SinkHiddenLayer(Enemy& boss, float& y, float low, float speed);
// Player 0's boss bar follows the boss's health, showing its timing value.
void ShowBossBar(Enemy& boss, float timing);
// The point lies in the spawn area (x and y of the spawn manager's box); always so without a spawn manager.
bool IsInSpawnArea(const tqEnv* env, const qzVec3& point);
// A round-table guest's seat sprite on the world pass: the bank of the anim-bank table's row for the first
// player's look, else the fallback bank when one is named; null, logged with the boss's name, when the data has
// neither.
qzAnimComponent* NewSeatAnim(const qzSpawnPoint* node, const char* boss, int32_t row, const char* fallback = nullptr);
}  // namespace BossSpawn
