#pragma once
// Built by the object factory for HOVER_MEANIE (48): a body-less flyer that makes wind. By default it waits out
// of sight above its place, swoops in when a player enters its trigger zone, blows one gust and flies off again
// ("RESPAWN" brings it back); "STRAIGHT" flies on a fixed velocity and "TRACK" hunts the nearest player, both
// blowing whenever a player stands in their wind. "SUCK" turns the wind toward the meanie.
#include <cstdint>

#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "objects/WindListener.h"
#include "qzBox.h"
#include "qzTween.h"

class PathMotionComponent;

class HoverMeanie : public Enemy {
public:
    enum : int32_t {
        kStateGust = 15,
        kStateWaiting = 16,
        kStateSwoopIn = 17,
        kStateRetreat = 18,
        kStateRoam = 19,
        kStateGone = 22,
    };
    enum : int32_t { kBehaviourSwoop = 0, kBehaviourStraight = 1, kBehaviourTrack = 2 };
    enum : uint8_t { kDirUp = 0, kDirRight = 1, kDirDown = 2, kDirLeft = 3, kDirAny = 4, kDirEitherX = 5 };
    static constexpr const char* kBank = "enemies/hoverMeanie.anb";
    static constexpr uint16_t kPaletteSwoop = 123, kPaletteRoam = 124;
    static constexpr float kWindStrength = 190.0f;
    static constexpr int32_t kSoundGust = 385;

    HoverMeanie(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~HoverMeanie() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    void ComputeWindArea(qzBox& out) const;
    float GetWindLength(bool flag) const;
    bool IsPlayerInTriggerZone();
    void SetupWindHalfSize();
    void Move();

    int32_t m_behaviour = kBehaviourSwoop;
    uint8_t m_direction = kDirLeft;
    uint8_t m_startDirection = kDirLeft;
    bool m_placedFacingRight = true;
    bool m_respawn = false, m_fromBelow = false, m_suck = false, m_moveDuringWind = false;
    qzVec3 m_home;
    float m_triggerX = 0.0f;
    float m_triggerRangeX = 10.0f;
    float m_triggerRangeY = 4.0f;
    float m_distance = 6.5f;
    qzVec3 m_halfSize{1.2f, 0.4f, 0.0f};
    float m_idleTime = 1.5f;
    float m_cooldown = 0.5f;
    float m_trackDelay = 0.5f;
    qzVec3 m_velocity;
    qzVec3 m_trackOffset;
    float m_trackTimer = 0.0f;
    qzVec3 m_offscreen;
    float m_respawnTimer = 0.4f;
    qzTween m_tweenX, m_tweenY;
    SilhouetteComponent m_silhouette;
    Knockback m_knockback;
    WindSource m_windSource;
    qzSoundEmitter m_blowSound;
    PathMotionComponent* m_pPath = nullptr;
    qzParticleEffectComponent* m_pWindEffect = nullptr;  // owned by the components once made

private:
    void SetWindArea();
    void SetWindDirection();
    void StartWindEffect();
    void StopWindEffect();
    void SetMasks(bool on);
    void PlaceAtHome();
    void FaceAsPlaced();
    bool BlowTest();
    void NewTrackOffset();
    uint8_t BlowDirection() const;
};
