#pragma once
// Built by the object factory for FLYING_RAT (33): a propeller-borne rat that bobs in place, darts toward the
// nearest player and repeats, passing through terrain. Killed, it drops out of the air while its propeller
// flies off. Endless spawners link themselves to their rats, and a boss prop throws rats into the air.
#include "enemies/Enemy.h"
#include "objects/EndlessSpawnerLink.h"

class EndlessSpawner;

class FlyingRat : public Enemy {
public:
    enum : int32_t {
        kStateBob = 15,
        kStateDart = 16,
        kStateThrown = 21,
    };
    static constexpr const char* kBank = "enemies/flyingRat.anb";
    static constexpr float kBobPeriod = 1.1333f;
    static constexpr float kBobHeight = 0.25f;
    static constexpr float kDartTime = 0.5333f;
    static constexpr float kDartSpeed = 5.0f;
    static constexpr float kDartSpread = 45.0f;  // degrees either way
    static constexpr float kThrownTime = 0.4f;
    static constexpr float kKnockX = 3.0f, kKnockY = 5.0f;
    static constexpr float kFallTime = 3.0f;
    static constexpr int32_t kSoundKilled = 204;

    FlyingRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~FlyingRat() override;

    static void SetSpawner(FlyingRat* rat, EndlessSpawner* spawner);
    static void Throw(FlyingRat* rat, bool faceRight);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    float m_homeY;
    EndlessSpawnerLink m_spawner;

private:
    void ReleaseSpawner();
};
