#pragma once
// Name-hash table search, and the globals that start-up gives a value and stages share.
#include <cstdint>

#include "qzVec3.h"

// Index of the first entry equal to hash, or -1. Hashes are case-sensitive: "Master" is not "master".
template <uint32_t N>
constexpr int32_t FindNameHashIndex(const uint32_t (&table)[N], uint32_t hash) {
    for (uint32_t i = 0; i < N; ++i) {
        if (table[i] == hash) return static_cast<int32_t>(i);
    }
    return -1;
}

constexpr float kCardWidth = 1.3f;
// A layout distance of the card game: half a card plus 3.45.
extern float g_cardRowOffset;
// Where the last damaged or killed enemy stood; every new gameplay environment sets it back to zero.
extern qzVec3 g_lastEnemyHitPos;
constexpr uint32_t kRoomLayerPositions = 10;
// Filled by the room layer-visibility objects at g_roomLayerCount; a new environment clears the count.
extern qzVec3 g_roomLayerPositions[kRoomLayerPositions];
extern uint32_t g_roomLayerCount;
