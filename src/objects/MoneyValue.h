#pragma once
// The money a level object is worth when it is defeated, broken or collected.
#include <cstdint>

class qzSpawnPoint;

// By object type, the spawn point's properties (null: each property case's default) and, for bosses, the
// current hero; the dream sequence and the money name codes multiply it. 0 for types that give no money.
int32_t MoneyValueOfObject(int32_t objectType, const qzSpawnPoint* spawnPoint);
