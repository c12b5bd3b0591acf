#pragma once
// A small fish the angler fish releases: no body, one point of health. It swims off the way its creator faced,
// homes in on one hero picked at its making for five seconds, and puffs away once it has left the view.
#include "enemies/Enemy.h"

class MiniAngler : public Enemy {
public:
    static constexpr const char* kBank = "enemies/miniAngler.anb";
    static constexpr uint16_t kPaletteIndex = 51;
    static constexpr float kStartSpeed = 4.0f;
    static constexpr float kHomingAccel = 20.0f, kPushAccel = 15.0f, kPushBelowSpeed = 5.0f;
    static constexpr float kPushFrom = 1.0f, kSteerUntil = 5.0f;

    MiniAngler(tqEnv* env, const qzVec3& position, const qzVec3& direction);

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzVec3 m_velocity;
    qzVec3 m_accel;

private:
    float m_frameDt = 0.0f;
};
