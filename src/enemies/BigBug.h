#pragma once
// Built by the object factory for BIG_BUG (76): a large beetle that cannot be hurt. It sits until a player
// touches it, then walks, switching between a walk and a run pace at the level's named points, and squishes
// when a player touches its goo box. It never attacks.
#include "enemies/Enemy.h"

class BigBug : public Enemy {
public:
    enum : int32_t {
        kStateWalk = 15,
        kStateFall = 16,
    };
    static constexpr const char* kBank = "enemies/bigBeetle.anb";
    static constexpr float kReach = 5.65f;
    static constexpr float kSquishInterval = 0.05f;
    static constexpr uint8_t kSquishToggles = 6;
    static constexpr uint32_t kGooCategory = 0x200;
    static constexpr uint32_t kPlayerCategory = 0x8;

    BigBug(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnContactBegin(const qzContactInfo& info) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void Update(float dt) override;

    // Raised to 1.0 below it, lowered to 15.0 above it; 0 keeps the default.
    static float ClampSpeed(float value, float fallback);

    qzVec3 m_targetPoint;
    bool m_running = false;
    float m_walkSpeed = 3.0f;
    float m_runSpeed = 4.0f;
    qzPhysicsComponent* m_pSensor = nullptr;
    float m_squishTimer = 0.0f;
    uint8_t m_squishCount = 0;
    bool m_sensorMetGround = false;  // a category-1 fixture began to overlap the sensor this frame

private:
    void UpdateSquish(float dt);
    void ArrivalTest();
    qzVec3 FindPointAhead() const;
};
