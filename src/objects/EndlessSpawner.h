#pragma once
// Built by the object factory for ENDLESS_SPAWNER (34), CANNONBALL_SPAWNER (41), CANNONBALL_SMALL_SPAWNER (42),
// DRIP_GOO (62), DRIP_LAVA (64), ROLLING_DEATH_ENDLESS (139), BUBBLE_RISE (154), FRY_FALL_ENDLESS (237),
// FLYING_SKIFF_ENDLESS (278), POTION_HOLE (290), and for any node marked "ENDLESS_SPAWNER_MANAGED": a point that
// creates one object type over and over, on its own timer or, managed, when an EndlessSpawnerManager of its
// "ID" asks.
#include <cstdint>

#include "stage/LevelObject.h"

class EndlessSpawnerManager;

class EndlessSpawner : public LevelObject {
public:
    static constexpr float kQuickSpawnTime = 1.0f / 60.0f;
    static constexpr float kOffsetUnit = 1.6f;  // "OFFSETX" counts tiles
    static constexpr int32_t kManagerScan = 32;
    static constexpr float kRollingDeathLift = 3.2f;
    static constexpr float kBubbleBelowView = 1.6f;
    static constexpr float kBubbleAboveSpawner = 0.8f;
    // A cannon with "SPAWNSFX" is heard this far across, in view or not.
    static constexpr float kCannonballHearRange = 57.6f;
    static constexpr float kPotionLaunchSpeed = 16.0f;  // straight up
    enum IntervalMode : int32_t { kEveryTime = 0, kSpawnThenSkip = 1, kSkipThenSpawn = 2 };

    // maxAlive counts only the types that report back; a firstDelay of 0 or less never runs the own timer.
    EndlessSpawner(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation,
                   int32_t spawnedType, int32_t maxAlive, float interval, float firstDelay, int32_t managed);
    ~EndlessSpawner() override;

    void Update(float dt) override;
    // Through a portal when managed and asked for one (answers the portal), else the object made now.
    qzEntity* Spawn(const qzVec3& offset, bool startAtSpawner, bool viaPortal);
    // Types whose objects lower the live count when they go.
    static bool ReportsBack(int32_t type);

    EndlessSpawnerManager* GetManager() const;
    qzEntity* GetLastSpawned() const { return m_lastSpawned.Get(); }
    // The manager's side of the link.
    void SetManager(EndlessSpawnerManager* manager);

    int32_t m_spawnedType;
    int32_t m_maxAlive;  // held to 0..255
    float m_interval;    // seconds
    float m_firstDelay;  // seconds
    int32_t m_managed;
    int32_t m_liveCount = 0;  // objects it made that are alive and report back
    float m_timer;
    bool m_active = true;
    float m_speed = 0.0f;  // handed to cannonballs; 0 keeps theirs
    bool m_spawnSfx = false;
    int32_t m_intervalMode = kEveryTime;
    int32_t m_id = 0;

private:
    qzEntity* SpawnNow(const qzVec3& offset, bool startAtSpawner);
    void FindManager();

    qzEntityRef m_manager;
    qzEntityRef m_lastSpawned;
};
