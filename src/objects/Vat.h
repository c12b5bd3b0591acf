#pragma once
// Built by the object factory for VAT (101).
#include "stage/LevelObject.h"

class Vat : public LevelObject {
public:
    Vat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position) : LevelObject("Vat", env, spawnPoint, position) {}
};
