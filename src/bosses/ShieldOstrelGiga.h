#pragma once
// The giant shield-bearer boss (SHIELD_OSTREL_GIGA, 172). Its fight comes with the bosses; until then it keeps
// its single current instance, which the friendly companion's rival scan reads.
#include "stage/LevelObject.h"

class ShieldOstrelGiga : public LevelObject {
public:
    ShieldOstrelGiga(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ShieldOstrelGiga", env, spawnPoint, position) { s_pInstance = this; }

    ~ShieldOstrelGiga() override {
        if (s_pInstance == this) s_pInstance = nullptr;
    }
    static inline ShieldOstrelGiga* s_pInstance = nullptr;
};
