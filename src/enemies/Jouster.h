#pragma once
// Built by the object factory for JOUSTER (35): a charging rider that stands still until a player appears in
// front of it, backs up briefly, then charges along the ground until it hits a wall, where it crashes and
// breaks apart. Killed by a player it breaks apart too, unless attack kind 10 took it.
#include <cstdint>

#include "enemies/Enemy.h"

class Jouster : public Enemy {
public:
    enum : int32_t {
        kStateWait = 1,
        kStateBackUp = 15,
        kStateCharge = 16,
    };
    static constexpr const char* kBank = "enemies/jouster.anb";
    static constexpr float kChargeRange = 16.0f;
    static constexpr float kMinRange = 1.0f, kMaxRange = 32.0f;
    static constexpr float kBackUpSpeed = 2.0f;
    static constexpr float kBackUpTime = 0.4f;
    static constexpr float kChargeSpeed = 16.0f;
    static constexpr float kWallDelay = 0.1f;
    static constexpr float kBounceLift = 10.0f;
    static constexpr float kSettleTime = 0.25f;
    static constexpr float kBreakTime = 0.6333f;
    static constexpr int32_t kPiecesDebris = 16;
    static constexpr int32_t kSoundBackUp = 241;
    static constexpr int32_t kSoundBreak = 242;
    static constexpr int32_t kSoundDeath = 192;

    Jouster(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    float m_chargeRange = kChargeRange;

private:
    qzPhysicsCharacter* Character() const;
    float FacingSign() const { return m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f; }
    void EnterBreaking();
    void Break();
};
