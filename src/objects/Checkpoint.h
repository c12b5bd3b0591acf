#pragma once
// A point the hero comes back to after a death. Its strike is a hit of damage 1.0 on its combat block with
// sound 0x1c2; it keeps an already-marked byte and a mark value that the light wave reads and sets. (What a
// strike lights and how the marks are saved come with the checkpoint's own work; the block counts its hits.)
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"

class Checkpoint : public LevelObject, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 25;  // the key its spawn point gives it
    static constexpr int32_t kSoundStrike = 0x1c2;

    Checkpoint(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    // The checkpoint's own strike.
    void Strike();

    // CombatListener: every hit counts.
    void OnDamaged(HitInfo&) override { ++m_hitCount; }
    void OnKilled(HitInfo&) override { ++m_hitCount; }

    CombatCore m_combat{this};
    uint8_t m_alreadyMarked = 0;
    float m_markValue = 0.0f;
    int32_t m_hitCount = 0;
};
