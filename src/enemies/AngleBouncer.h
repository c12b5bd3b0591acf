#pragma once
// Built by the object factory for ANGLE_BOUNCER (58): a spiked ball flying diagonals at a constant speed,
// bouncing off terrain and, once it has been in view, off the view's edges; a hit holds it quivering for the
// hurt flash. A chain mace builds one as its ball, carries it (state 17) and may let it go.
#include "enemies/Enemy.h"
#include "qzCameraShake.h"

class ChainMace;

class AngleBouncer : public Enemy {
public:
    enum : int32_t {
        kStateFly = 15,
        kStateStunnedFlash = 16,
        kStateCarried = 17,
    };
    static constexpr const char* kBank = "enemies/angleBouncer.anb";
    static constexpr float kSpeed = 9.0f;
    static constexpr uint16_t kPaletteIndex = 31;
    static constexpr uint16_t kRedPalette = 89;
    static constexpr uint16_t kOnePalette = 88;
    static constexpr float kRedHealth = 200.0f;
    static constexpr float kViewMargin = -1.0f;
    static constexpr int32_t kDeathSound = 99;
    static constexpr int32_t kHitSound = 191;
    static constexpr float kHitFlash = 1.0f / 3.0f;
    static constexpr float kHitFlashKind4 = 0.46667f;

    AngleBouncer(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~AngleBouncer() override;

    void FollowMace(const qzVec3& position);
    void Release();
    qzVec3 GetVelocity() const { return m_direction * kSpeed; }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    bool m_seen = false;
    qzVec3 m_direction;
    qzVec3 m_baseOffset;
    qzCameraShake m_shake{1.0f, 1.0f};
    ChainMace* m_pMace = nullptr;

private:
    void Fly();
    void SetBodyVelocity(const qzVec3& velocity);
};
