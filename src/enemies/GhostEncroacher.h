#pragma once
// Built by the object factory for GHOST_ENCROACHER (136): a body-less ghost that materialises, drifts toward
// the nearest player along eight directions and, struck by an ordinary attack, turns intangible and dodges.
// Only hits with flag 0x8000 kill it; it then shivers, bursts and may drop gems. A level path moves it instead
// of the drift; a boss drives ghosts it makes through orbiting states 21 to 25. In the hall of champions a
// defeated ghost stays away.
#include "enemies/Enemy.h"
#include "qzTween.h"

class PathMotionComponent;

class GhostEncroacher : public Enemy {
public:
    enum : int32_t {
        kStateDrift = 15,
        kStateMaterialise = 16,
        kStateDodge = 18,
        kStateWait = 19,
        kStateWaitForLeave = 20,
        kStateHold = 21,
        kStateGlide = 22,
        kStateSpinUp = 23,
        kStateOrbit = 24,
        kStateVanish = 25,
    };
    enum : int32_t { kMotionVelocity = 0, kMotionOrbit = 1, kMotionGlide = 2 };
    static constexpr const char* kBank = "enemies/ghost.anb";
    static constexpr uint32_t kKillFlag = 0x8000;
    static constexpr uint32_t kContactTestFlag = 0x20;
    static constexpr uint32_t kRepelled = 0x400;
    static constexpr uint16_t kGems = 200;
    static constexpr float kRise = 2.2f;
    static constexpr float kDeathTime = 0.6f;
    static constexpr float kDodgeTime = 2.33334f;
    static constexpr float kDefeatedMarker = 1.0f;
    static constexpr int32_t kSoundDodge = 212;
    static constexpr int32_t kSoundMaterialise = 211;

    GhostEncroacher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~GhostEncroacher() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnRepelled(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // A ghost waiting for its player is sent to materialise.
    void Release();
    void PulseOrbit(float dt);
    bool IsOnPath() const;

    float m_pulseTimer = 0.0f;
    qzVec3 m_orbitCentre;
    float m_orbitTime = 0.0f;
    float m_orbitRamp = 0.0f;
    float m_orbitSpeed = 0.0f;
    float m_orbitRadius = 0.0f;
    float m_delay = 0.0f;
    bool m_expanding = false;
    bool m_dropsGems = true;
    qzTween m_phaseTween;
    qzVec3 m_glideStart;
    qzVec3 m_glideEnd;
    int32_t m_motion = kMotionVelocity;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    qzVec3 m_previousPosition;
    PathMotionComponent* m_pPath = nullptr;
    float m_turnTimer = 0.0f;
    float m_driftHeight = 0.0f;
    qzVec3 m_driftDirection;
    qzVec3 m_dodgeVelocity;
    float m_blinkTimer = 0.0f;
    float m_range = 0.0f;
    bool m_waitForLeave = false;
    bool m_phasingIn = false;
    bool m_stationary = false;

private:
    void Blink(float period);
    void SetAttack(bool active);
    void FaceMotion();
    void ApplyMotion();
    void Drift();
    void Dodge();
    void UpdateDying();
    void RestartPhase(uint32_t curve, float duration);
    bool IsHallOfChamps() const;
};
