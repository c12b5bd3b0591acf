#pragma once
// The flash of travel that shows a hero vanishing at one point and appearing at another while the hero itself
// is hidden or already placed. The player that starts it owns it, updates it each frame and deletes it.
#include <cstdint>

#include "qzVec3.h"

class Player;
class qzEnv;

class WarpTransitionEffect {
public:
    // kind 0 travels from one point to the other, 1 vanishes at from, 2 appears at from; a zero end point
    // means no travel. speed is the time the effect takes, in seconds.
    WarpTransitionEffect(qzEnv* env, Player* player, const qzVec3& from, const qzVec3& to, int32_t kind, float speed);

    // The time runs on past the end, so the owner can keep a finished effect a while before deleting it.
    void Update(float dt);
    bool IsFinished() const { return m_time >= m_duration; }
    // How long the effect has been finished (0 while it runs).
    float GetTimePastEnd() const { return m_time > m_duration ? m_time - m_duration : 0.0f; }
    // Where the effect shows now (the co-op label follows it while it is visible).
    const qzVec3& GetPosition() const { return m_position; }
    bool IsVisible() const { return !IsFinished(); }

    qzEnv* m_pEnv;
    Player* m_pPlayer;
    qzVec3 m_from;
    qzVec3 m_to;
    qzVec3 m_position;
    int32_t m_kind;
    float m_duration;
    float m_time = 0.0f;
};
