#pragma once
// Built by the object factory for MIMIC_NPC (320).
#include <cstdint>

#include "stage/LevelObject.h"

class MimicPetNPC : public LevelObject {
public:
    MimicPetNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("MimicPetNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) { s_pInstance = this; }

    ~MimicPetNPC() override {
        if (s_pInstance == this) s_pInstance = nullptr;
    }
    // The single current instance (null when none); the friendly companion's rival scan reads it.
    static inline MimicPetNPC* s_pInstance = nullptr;
};
