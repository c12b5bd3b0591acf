#pragma once
// A tiled platform that sinks while two or more bodies stand on it and rises back to its zero level when fewer
// remain; its top row shows how loaded it is (empty, one rider, two or more). Weight is counted, not measured:
// every body landing on it from above is one unit, except pickups, sparks, a few light projectiles and skulls
// other than the heavy and unbreakable ones. It may ride a level path; the weight movement adds to that.
// Built by the object factory for WEIGHTED_PLATFORM (127).
#include <cstdint>

#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"

class PathMotionComponent;
class TiledRectAnim;
class qzPhysicsCharacter;

class WeightedPlatform : public LevelObject, public PhysicsContactListener {
public:
    static constexpr const char* kBank = "objects/weightedPlatform.anb";
    static constexpr uint32_t kMaxRiders = 16;
    static constexpr float kAcceleration = 7.5f;  // units/s^2, sinking and rising
    static constexpr float kDefaultMaxSpeed = 4.0f;
    static constexpr float kTileSize = 1.6f;
    static constexpr float kMass = 10000.0f;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kMovingCategory = 0x1000;
    static constexpr int32_t kSoundLevel0 = 442, kSoundLevel1 = 444, kSoundLevel2 = 441, kSoundStop = 443;

    // scale: the node's scale, the platform's size in pixels.
    WeightedPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~WeightedPlatform() override;

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override;

    bool m_activated = false;
    qzPhysicsComponent* m_riders[kMaxRiders] = {};
    PathMotionComponent* m_pPath = nullptr;
    qzVec3 m_spawnPos;
    qzVec3 m_halfExtents;
    qzPhysicsCharacter* m_pBody = nullptr;
    TiledRectAnim* m_pTiles = nullptr;
    int32_t m_riderCount = 0;
    float m_offset = 0.0f;
    float m_restOffset = 0.0f;
    float m_maxSpeed = kDefaultMaxSpeed;
    float m_speed = 0.0f;
    SilhouetteComponent m_silhouette;
    int32_t m_weightLevel = 0;
    qzSoundEmitter m_sound;

private:
    void ShowWeightLevel(int32_t level);
};
