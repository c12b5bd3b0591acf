#pragma once
// Built by the object factory for FRY_FALL (236): a small twirling pod that sinks (or rises) through the view
// in a zig-zag, each leg swinging it across with a sine ease while it descends one step at an even rate. It
// ignores terrain, may drift sideways, wraps to the other edge of the view and, with "AUTORESPAWN", comes
// back at its next wrap after being killed.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

class FryFall : public Enemy {
public:
    enum : int32_t { kStateMoving = 15, kStateHidden = 16 };
    static constexpr const char* kBank = "enemies/facePod.anb";
    static constexpr float kLegTime = 1.4f;
    static constexpr float kStep = 2.8f;          // per leg, times the vertical speed
    static constexpr float kScreenMargin = 4.0f;  // beyond the view's top or bottom
    static constexpr float kWrapDistance = 32.0f;
    static constexpr float kInViewHalf = 0.7f;
    static constexpr uint32_t kSwingCurve = 18;  // sine in-out
    static constexpr uint32_t kFallCurve = 40;   // linear

    FryFall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~FryFall() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;

    void WrapVertically();

    SilhouetteComponent m_silhouette;
    qzVec3 m_start;
    qzVec3 m_end;
    qzTween m_swing;
    qzTween m_fall;
    float m_swingDistance = 5.6f;
    float m_spawnOffsetY = 0.0f;
    float m_speedY = 1.0f;
    bool m_wraps = false;
    bool m_respawns = false;
    float m_startSide = 0.0f;
    float m_speedX = 0.0f;
    float m_driftTotal = 0.0f;

private:
    void RestartTweens();
    void Move();
};
