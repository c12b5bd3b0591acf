#pragma once
// Built by the object factory for HORSE_HOPPER (60): a galloping horse that runs back and forth in small hops,
// turns about at walls and, once it has been in view, at room edges; it shrugs off hits from the front by
// turning away and staggers under attack kind 4. An "ICE" horse also turns before ledges and hurts twice as
// much. Horse hoppers turn each other about when they meet.
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzCameraShake.h"

class HorseHopper : public Enemy {
public:
    enum : int32_t {
        kStateRun = 15,
        kStateTurn = 16,
        kStateStagger = 17,
    };
    static constexpr const char* kBank = "enemies/horseHopper.anb";
    static constexpr uint16_t kPaletteIndex = 33;
    static constexpr uint16_t kIcyPaletteIndex = 34;
    static constexpr float kRunSpeed = 10.0f;
    static constexpr float kHopLift = 6.0f;
    static constexpr float kRunAcceleration = -40.0f;
    static constexpr float kTurnTime = 0.6f;
    static constexpr float kFlipTime = 0.3f;
    static constexpr float kStaggerTime = 0.1f;
    static constexpr float kStaggerShake = 20.0f;
    static constexpr float kBumpTime = 0.4f;
    static constexpr float kEdgeLook = 2.0f;
    static constexpr float kLedgeDepth = 2.0f;
    static constexpr float kLedgeAhead = 1.5f;
    static constexpr float kSeenInset = -2.0f;  // the horse counts as seen once this far inside the view
    static constexpr float kIcyDamage = 2.0f;

    HorseHopper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~HorseHopper() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t m_gallopFrame = 0;
    bool m_seen = false;
    int32_t m_icy = 0;
    qzVec3 m_restOffset;
    qzCameraShake m_staggerShake;
    float m_bumpTimer = 0.0f;

private:
    qzPhysicsCharacter* Character() const;
    float FacingSign() const { return m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f; }
    void Hop();
    void Run();
    void Turn();
};
