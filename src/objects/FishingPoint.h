#pragma once
// A spot a catch can be fished out of (FISHING_POINT, 104): a sensor that only fishing hooks and fishing bombs
// meet (they carry category 0x2000), sparkling while the spot still holds its catch. Its state lives in its
// spawn point: the re-spawn byte tells whether the catch is still there, the object count counts hook
// contacts (0 never, 1 once, 2 more). Only a hero who can fish sees it: the armoured hero with the fishing
// rod, the alchemist with the fishing bomb part.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"

class HookComponent;
class SparkleComponent;

class FishingPoint : public LevelObject, public PhysicsContactListener {
public:
    static constexpr int32_t kRelicFishingRod = 9;
    static constexpr int32_t kPartFishingBomb = 92;
    static constexpr uint32_t kHookCategory = 0x2000;
    static constexpr float kSensorHalfExtent = 1.6f;
    static constexpr float kSparkleArea = 1.28f;
    static constexpr uint8_t kSparkleCount = 5;
    static constexpr float kSparkleInterval = 0.25f;
    static constexpr float kSparklePause = 2.0f;

    FishingPoint(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override;

    // Whether the player type of the active save may see fishing points.
    static bool CanFish();
    bool HoldsCatch() const;

    HookComponent* m_hook = nullptr;
    qzPhysicsComponent* m_sensor = nullptr;
    float m_sparkleTimer = kSparklePause;
    SparkleComponent* m_sparkles = nullptr;
};
