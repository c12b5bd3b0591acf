#pragma once
// Built by the object factory for SECRET_PF_DIRT (162), SECRET_PF_PAINTING (219). Its node keys say what may
// break it; others read them (a cannonball passes through one that only a cannonball's strike opens).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzSpawnPoint.h"

class SecretPfDirt : public LevelObject {
public:
    // kHit_Armed: a barrel that opens it has exploded.
    enum HitFlags : uint32_t { kHit_NoPlayer = 0x1, kHit_Dirt = 0x2, kHit_Barrel = 0x4, kHit_Armed = 0x8, kHit_Cannon = 0x10 };

    SecretPfDirt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t variant)
        : LevelObject("SecretPfDirt", env, spawnPoint, position), m_variant(variant) {
        if (!spawnPoint) return;
        if (spawnPoint->GetProperty("NOPLAYER")) m_hitFlags |= kHit_NoPlayer;
        if (spawnPoint->GetProperty("DIRT")) m_hitFlags |= kHit_Dirt;
        if (spawnPoint->GetProperty("BARREL")) m_hitFlags |= kHit_Barrel | kHit_NoPlayer;
        if (spawnPoint->GetProperty("CANNON")) m_hitFlags = (m_hitFlags & ~uint32_t(kHit_NoPlayer)) | kHit_Cannon;
    }

    int32_t m_variant;
    uint32_t m_hitFlags = 0;
};
