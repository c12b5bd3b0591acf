#pragma once
// How many of the alchemist's coins and of the reaper's skulls each stage places, by game state.
#include <cstdint>

// 30 in states 11 to 21, 4 in 23, 6 in 25, 20 in 27 and 43 to 45; 0 elsewhere.
uint32_t CoinTotalForLevel(int32_t gameState);
// 10 in states 11 to 19, 5 in 20, 2 in 22, 3 in 24; 0 elsewhere.
uint32_t SkullTotalForLevel(int32_t gameState);
