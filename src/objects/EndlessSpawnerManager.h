#pragma once
// Built by the object factory for ENDLESS_SPAWNER_MANAGER (300): chooses among the managed spawners of its "ID"
// which spawn next, how many at a time and how often, within a limit of live objects. Each spawn shows a portal
// first; the portal stays counted as live until the object it made is gone.
#include <cstdint>

#include "stage/LevelObject.h"

class EndlessSpawner;

class EndlessSpawnerManager : public LevelObject {
public:
    static constexpr int32_t kEndlessSpawners_Max = 64;
    static constexpr int32_t kMaxActive = 128;
    static constexpr float kDefaultTime = 0.001f;
    static constexpr float kFarStart = 100000.0f;  // squared distance a candidate starts from
    static constexpr float kSpreadWindow = 8.0f;   // of the smallest spread, for "FAR_EQ"
    enum Loc : int32_t { kLoc_Random = 0, kLoc_Far = 1, kLoc_FarEq = 2 };

    EndlessSpawnerManager(tqEnv* env, qzSpawnPoint* spawnPoint);
    ~EndlessSpawnerManager() override;

    void Update(float dt) override;
    void SetRegistered(EndlessSpawner* spawner, bool add);

    int32_t m_id = 0;
    EndlessSpawner* m_spawners[kEndlessSpawners_Max] = {};
    int32_t m_count = 0;
    float m_timeMin = kDefaultTime;
    float m_timeMax = kDefaultTime;
    float m_timer = 0.0f;
    int32_t m_loc = kLoc_Random;
    int32_t m_spawnMin = 1;
    int32_t m_spawnMax = 1;
    float m_spawnCooldown = 0.0f;
    qzEntityRef m_activeObjects[kMaxActive];
    int32_t m_active = 0;
    struct Cooldown {
        EndlessSpawner* spawner;
        float left;
    };
    Cooldown m_cooldowns[kEndlessSpawners_Max] = {};
    int32_t m_cooldownCount = 0;
    bool m_sameAllowed = false;
    bool m_allDead = false;
    int32_t m_max = 0;  // live objects; 0 = no limit

private:
    void DrawTimer();
    bool IsOnCooldown(const EndlessSpawner* spawner) const;
    void RemoveCooldown(int32_t i);
    // Index into candidates by "LOC".
    int32_t Choose(EndlessSpawner* const* candidates, int32_t count) const;
    void Burst();
};
