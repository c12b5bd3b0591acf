/*
 * Defines the shared globals; the row offset starts at 0.65 + 3.45 = 4.1.
 */
#include "tables/NameTables.h"

float g_cardRowOffset = kCardWidth / 2.0f + 3.45f;
qzVec3 g_lastEnemyHitPos;
qzVec3 g_roomLayerPositions[kRoomLayerPositions];
uint32_t g_roomLayerCount = 0;
