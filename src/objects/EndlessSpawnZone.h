#pragma once
// Built by the object factory for KNIFE_ZONE (9), ENDLESS_SPAWN_ZONE (97), CROW_BOMBER_ZONE (98), FRY_FALL_ZONE (238):
// an area that keeps sending one enemy type in from the screen's edge, or from above the area, while it is
// triggered. It is an enemy only so that it is managed and culled like one; it has no combat.
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzBox.h"
#include "qzRandom.h"

class EndlessSpawnZone : public Enemy {
public:
    enum Trigger : int32_t { kTrigger_Touch = 0, kTrigger_Camera = 1, kTrigger_Room = 2 };
    enum From : int32_t { kFrom_Left = 0, kFrom_Right = 1, kFrom_Both = 2, kFrom_Top = 3 };
    static constexpr float kPixelsToHalfUnits = 0.05f;
    static constexpr float kTopLift = 20.8f;       // above the view's bottom
    static constexpr float kCrowBomberLift = 17.6f;
    static constexpr float kEdgeMargin = 4.0f;     // from the view's bottom and top
    static constexpr float kBeyondEdge = 1.0f;

    // size: the node's width and height in pixels.
    EndlessSpawnZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size,
                     int32_t spawnedType, float spawnTime);

    void Update(float dt) override;

    qzBox m_zone;
    int32_t m_spawnedType;
    float m_spawnTime;  // seconds
    float m_timer;
    int32_t m_maxSpawns = 0;  // 0 = no limit
    int32_t m_spawned = 0;
    float m_waitTime = 0.0f;
    float m_waited = 0.0f;
    int32_t m_trigger = kTrigger_Touch;
    int32_t m_from = kFrom_Right;
    bool m_fromLeft = false;
    qzRandom m_random;
    bool m_seeded = false;  // "RAND" given: every draw of the zone comes from m_random

private:
    bool IsTriggered() const;
    void Spawn();
    float Draw(float max);
};
