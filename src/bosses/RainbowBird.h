#pragma once
// The rainbow bird (RAINBOW_BIRD, 286): a flying boss over a gap. It flies eased legs between points far off the
// screen's sides, swoops at the hero, dives and spits a ball cluster, or crosses spitting single balls. Only a
// hit from the side it faces hurts it; each hit knocks it back and up, and while stunned it barfs a rainbow
// that hardens into a bridge segment up to it.
#include <cstdint>

#include "bosses/RainbowBridge.h"
#include "enemies/Enemy.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzList.h"
#include "qzTween.h"

class RainbowBird : public Enemy {
public:
    static constexpr uint32_t kObjectType = 286;
    static constexpr const char* kBank = "enemies/birdBoss.anb";
    static constexpr uint16_t kPalette = 476;
    enum : int32_t {
        kStateEnter = 0,
        kStateIdle = 1,
        kStateRoar = 15,
        kStateStunned = 16,
        kStateSwoop = 17,
        kStateDive = 19,
        kStateDrop = 21,
        kStateCross = 22,
        kStateFlyAway = 23,
        kStateWait = 24,
        kStateSwipe = 25,
    };
    static constexpr float kHealth = 12.0f;
    static constexpr float kRaise = 4.8f;
    static constexpr float kKnockDistance = 12.8f;
    static constexpr float kKnockAccel = 20.0f, kRiseGravity = 60.0f;
    static constexpr float kBlockShake = 0.18f;
    static constexpr uint32_t kBlockedResponse = 10;
    static constexpr float kLanternBox = 5.6f, kLanternBoxCross = 4.4f;
    static constexpr uint32_t kMaxLanterns = 50;

    RainbowBird(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~RainbowBird() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void ChooseNextAttack();
    // The far point on the other side of home from where the leg starts, or on the bird's own side.
    qzVec3 FarPoint(float startX, bool otherSide) const;
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool HasCurrentSegment() const;

    qzAnimComponent* m_barfAnim = nullptr;
    qzList<RainbowBridgeSegment> m_segments;
    RainbowBridgeSegment* m_currentSegment = nullptr;
    qzTween m_xTween;
    qzTween m_yTween;
    qzVec3 m_kinematicPos;
    qzVec3 m_kinematicVel;
    qzVec3 m_kinematicAccel;
    qzVec3 m_homePos;
    qzVec3 m_legStart;
    qzVec3 m_legTarget;
    qzVec3 m_legFinal;
    float m_legTime = 0.0f;
    float m_legTotal = 0.0f;
    float m_legPause = 0.0f;
    float m_shotTimer = 0.0f;
    qzVec3 m_knockDir{1.0f, 1.0f, 1.0f};
    qzVec3 m_entryOffset{32.0f, 9.6f, 0.0f};
    float m_apexY = 0.0f;
    qzBox m_arenaBox;
    int32_t m_attackCount = 0;
    int32_t m_nextAttack = kStateSwoop;
    float m_stunDamage = 0.0f;
    qzCameraShake m_shaker;
    float m_hurtShakeTimer = 0.0f;
    uint8_t m_lanternGating = 1;
    qzVec3 m_bodyBaseOffset;
    // The beak's ends of the current segment, fixed at the stun's start.
    float m_beakMinX = 0.0f, m_beakMaxX = 0.0f, m_deckY = 0.0f;

private:
    void StepLeg(float dt);
    void StartLeg(const qzVec3& target, uint32_t xCurve, uint32_t yCurve, float xTime, float yTime);
    void EnterSwoopOrDive(bool dive);
    void EnterStunned();
    void UpdateStunned(float t);
    void EnterDying();
    void GateLanterns(bool release);
    void Shoot(int32_t mode, const qzVec3& acceleration, const qzVec3& velocity, bool poppable);
    void EndStun();
};
