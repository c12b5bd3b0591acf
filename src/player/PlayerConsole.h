#pragma once
// The developer commands of player 0: they jump through the game's progress while testing.
#include <cstdint>

class Player;
struct qzConsoleArgs;

namespace PlayerConsole {
constexpr uint32_t kMaxScrollCount = 46;
constexpr uint32_t kScrollBits = 64;
constexpr uint64_t kAllScrolls = 0xFFFFFFFFFFFFFFFEull;  // every scroll but bit 0
constexpr uint32_t kAllTickets = 63;
constexpr float kKillDamage = 100000.0f;

// Registers the commands with the player as their context; Remove takes out those still running for it.
void Register(Player* player);
void Remove(const Player* player);
// The "die" command: "all", an active player's number, or the owner without an argument.
void Die(Player* owner, const qzConsoleArgs& args);
}  // namespace PlayerConsole
