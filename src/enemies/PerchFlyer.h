#pragma once
// The winged beast the king's encounter summons: it swoops down from above the view, settles on the perch point
// the boss gives it, breathes two long streams of fireballs, takes off, and then keeps crossing the screen,
// spitting three fireballs a pass, until the boss sets its leave flag: from then on it fires no more, takes off at
// once if it has not yet, and is removed at its next hidden wait. Only the encounter creates it.
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzTween.h"

class GryphonBall;

class PerchFlyer : public Enemy {
public:
    enum : int32_t {
        kStateSwoop = 15,
        kStateSettle = 16,
        kStateWindUp = 17,
        kStateStream = 18,
        kStateTakeOff = 19,
        kStateAway = 20,
        kStatePass = 21,
    };
    static constexpr const char* kBank = "enemies/gryphon.anb";
    static constexpr float kHealth = 8.0f;
    static constexpr float kAbove = 11.2f;
    static constexpr float kStreamStart = 0.5f, kStreamEnd = 6.5f, kStreamRestart = 8.3f;
    static constexpr float kStreamInterval = 1.0f / 15.0f;
    static constexpr float kPassFirstShot = 0.48333f, kPassInterval = 1.0f / 3.0f;
    static constexpr int32_t kStreamBallKind = 5, kPassBallKind = 4;
    static constexpr int32_t kSoundMouth = 225, kSoundShot = 223;

    // cameraCentre: the encounter's camera position; the flyer starts above the view.
    PerchFlyer(tqEnv* env, const qzVec3& cameraCentre);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;

    int32_t m_shotCount = 0;
    float m_shotTimer = 0.0f;
    float m_streamClock = 0.0f;
    uint32_t m_streamCount = 0;
    qzVec3 m_moveStart, m_moveEnd;
    qzVec3 m_perchPoint;
    qzTween m_glideTween;
    qzTween m_spreadTween;
    bool m_leave = false;

private:
    void StartTween(qzTween& tween, uint32_t curve, float duration);
    // Advances the glide and moves along it, keeping z.
    void Glide();
    void SparkBurst();
    GryphonBall* FireBall(int32_t kind);
    void UpdateStream();
    void UpdatePass();
    void SetDepth(float z);
    qzVec3 CameraCentre() const;
};
