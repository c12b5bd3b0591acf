#pragma once
// Built by the object factory for GULPER_MAGE (115): a floating caster without gravity or collisions that bobs
// in place, darts sideways, gathers five energy orbs that circle it, and then throws them one by one at the
// nearest player as each passes the front of its orbit. Its death throws every orb it still holds.
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzEntity.h"

class OrbitProjectile;

class GulperMage : public Enemy {
public:
    enum : int32_t {
        kStateHover = 15,
        kStateDart = 16,
        kStateCast = 17,
        kStateReturn = 18,
    };
    static constexpr const char* kBank = "enemies/gulperMage.anb";
    static constexpr uint16_t kPaletteIndex = 53;
    static constexpr float kHealth = 4.0f;
    static constexpr uint8_t kOrbCount = 5;
    static constexpr float kFirstOrb = 0.25f;
    static constexpr float kOrbInterval = 0.41667f;
    static constexpr float kGatherSpeed = 3.0f;  // the orbs' angular speed while they gather
    static constexpr float kCastSpeed = 7.0f;    // and while it casts, against the facing
    static constexpr float kFrontWindow = 0.2f;  // radians either side of the top of the orbit
    static constexpr float kThrowSpeed = 19.0f;
    static constexpr float kHoverTime = 1.5667f;
    static constexpr float kDartTime = 0.7f;
    static constexpr float kDartSpeed = 15.0f;
    static constexpr float kCastTime = 2.5f;
    static constexpr float kCastHold = 0.8f;
    static constexpr int32_t kSoundFirstOrb = 399;
    static constexpr int32_t kSoundOrb = 226;
    static constexpr int32_t kSoundCast = 228;
    static constexpr int32_t kSoundThrow = 227;

    GulperMage(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~GulperMage() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    OrbitProjectile* HeldOrb(int index) const;
    int HeldOrbCount() const;

    qzVec3 m_home;
    qzVec3 m_anchor;
    float m_summonTimer = kFirstOrb;
    uint8_t m_nextOrb = 0;
    float m_targetX = 0.0f;
    float m_targetHeight = 0.0f;
    uint8_t m_dartCount = 0;
    float m_castTimer = 0.0f;
    qzEntityRef m_orbs[kOrbCount];

private:
    void UpdateOrbs(float dt);
    void Hover();
    void EnterDart();
    void Cast();
    void Return();
    void Throw(int index, bool withSound);
    void SetBodyVelocity(float vx, float vy);
    // Behind: left when it faces right.
    bool IsPastEdgeBehind() const { return IsPastScreenEdgeX(IsFacingLeft() ? 1.0f : -1.0f, 0.0f); }
};
