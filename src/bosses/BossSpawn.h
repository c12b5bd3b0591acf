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
// The boss-fight tracker bytes 0 to 3 (player 0's stage-run flags) a fight start writes, each 0 or 1, or kKeep
// for a byte the fight leaves as it was.
constexpr int8_t kKeep = -1;
struct RunFlags {
    int8_t byte[4];
};
constexpr RunFlags kEveryRunFlag = {{1, 1, 1, 1}};
// Only the no-death flag (byte 3) set: the first two cleared, the third as it was.
constexpr RunFlags kNoDeathFlagOnly = {{0, 0, kKeep, 1}};
// Writes the fight's run flags, clears the hit record (bytes 5 and 6) and sets the stage's reward: the boss's money,
// or none when the save already holds the stage's bit. With markCheckpoint the respawn order becomes the boss's (-2).
void RecordFightStart(uint32_t objectType, const qzSpawnPoint* spawnPoint, bool markCheckpoint, const RunFlags& flags);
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
