#pragma once
// A flying skull the big ghost releases in pairs: it sweeps across the view with a bob, brakes short of the
// edge it faces and turns back once past its starting x, drops a falling shot every 1.75 s and hurts on
// contact. No level places it; its owner builds it, adds it to the root entity and ends it with state 17.
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzTween.h"

class SkullFloater : public Enemy {
public:
    enum : int32_t { kStateFloat = 15, kStateHidden = 16, kStateVanish = 17 };
    static constexpr const char* kBank = "enemies/skullFloater.anb";
    static constexpr float kShotInterval = 1.75f;
    static constexpr float kSpeed = 14.0f;
    static constexpr float kEdgeMargin = 8.0f;
    static constexpr float kBrakeTime = 0.4f;
    static constexpr float kAccelerateTime = 0.56667f;
    static constexpr float kShotSpeed = -8.0f;

    // Faces left when the direction's x is below 0.
    SkullFloater(tqEnv* env, const qzVec3& position, const qzVec3& direction);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzTween m_speedTween;
    qzVec3 m_spawnPosition;
    bool m_isBraking = false;
    float m_shotTimer = kShotInterval;

private:
    void Float();
    void Shoot();
};
