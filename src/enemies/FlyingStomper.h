#pragma once
// Built by the object factory for FLYING_STOMPER (55): a large heavy flyer that drops onto the stage from
// above the view, brakes, slams down and then keeps hopping sideways and slamming; every landing shakes the
// camera and throws bombs to both sides. It walls the view in at both sides while it fights and dies in a long
// flashing death through a death drop. In the reaper's and the crowned hero's campaigns it is harder.
#include "enemies/Enemy.h"

class qzParticleEffectComponent;

class FlyingStomper : public Enemy {
public:
    enum : int32_t {
        kStateWaitAbove = 15,
        kStateFall = 16,
        kStateBrake = 17,
        kStateHop = 18,
        kStateDrop = 19,
        kStateLand = 20,
    };
    static constexpr const char* kBank = "enemies/flyingStomper.anb";
    static constexpr uint16_t kPaletteIndex = 27;
    static constexpr float kHalfWidth = 4.8f, kHalfHeight = 3.6f;
    static constexpr float kGravityScale = 3.0f;
    static constexpr float kWaitAboveHeight = 24.0f;
    static constexpr float kWaitAboveTime = 1.25f;
    static constexpr float kEntryFallTime = 0.4f;
    static constexpr float kBrakeTime = 2.0f;
    static constexpr float kHopTime = 1.8f;
    static constexpr float kLandTime = 2.5f;
    static constexpr float kDeathFlash = 1.8f;
    static constexpr float kBombFar = 9.6f;  // from the camera centre's x
    static constexpr int32_t kSoundFall = 245, kSoundBrake = 206, kSoundHop = 205;
    static constexpr int32_t kSoundLand = 246, kSoundLand2 = 193, kSoundDeath = 276, kSoundDeathEnd = 201;

    FlyingStomper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void SetSweat(bool on);

    float m_moveDirection = 1.0f;
    qzParticleEffectComponent* m_sweat[3] = {nullptr, nullptr, nullptr};
    bool m_hard = false;

private:
    void CheckWall();
    void Land();
    void EnterDying();
    void ThrowBomb(const qzVec3& at, float vx, float vy);
};
