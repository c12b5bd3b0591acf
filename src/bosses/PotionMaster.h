#pragma once
// The potions master (POTION_MASTER, 121): a screen-locked mini-boss at a chest. It rummages and throws potion
// bottles in sweeping arcs, drinks, turns into a yeti that charges from wall to wall, turns back, and so on until
// it is beaten; then it drops treasure and opens the screen to the right (in the hard campaigns it shatters the
// level's break blocks instead).
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzTween.h"

class PotionMasterBottle;

class PotionMaster : public Enemy {
public:
    static constexpr uint32_t kObjectType = 121;
    static constexpr const char* kBank = "enemies/potionsMaster.anb";
    static constexpr uint16_t kPalette = 55;
    enum : int32_t {
        kStateIdle = 1,
        kStateIntro = 15,
        kStateRummage = 16,
        kStateDrink = 17,
        kStateTransform = 18,
        kStateYeti = 19,
        kStateCharge = 20,
        kStateYetiTurn = 21,
        kStateDevolve = 22,
        kStateGone = 23,
    };
    static constexpr float kHealth = 23.0f;
    static constexpr float kRummageTime = 5.0f;
    static constexpr float kArcSpeed = 24.0f, kArcBase = 1.75f, kHardSpecialSpeed = 20.0f, kThrowRise = 36.0f;
    static constexpr int32_t kMaxChargeHits = 6, kMaxTurns = 5;
    static constexpr float kChargeBase = 7.0f, kChargePerHit = 3.0f;
    static constexpr uint32_t kMaxBreakBlocks = 16;
    static constexpr float kFlickerStep = 0.13333334f;

    PotionMaster(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // The speed of the current charge.
    float ChargeSpeed() const;
    // The two arcs' horizontal speeds at time t of a rummage, by the rummage count.
    void ArcSpeeds(float t, float& arcA, float& arcB) const;
    PotionMasterBottle* ThrowBottle(float t);

    qzTween m_turnTween;
    int32_t m_frameMark = 0;
    uint8_t m_chargeTurns = 0;
    uint8_t m_hitsThisCharge = 0;
    bool m_alternate = false;
    int32_t m_rummageCount = 0;
    int32_t m_leftCountdown = 0;
    int32_t m_rightCountdown = 0;
    float m_flickerTimer = 0.0f;
    bool m_yeti = false;

private:
    void UpdateRummage(float t);
    void UpdateCharge(float dt);
    void UpdateFlicker(float t, float dt, bool forward);
    void EnterDefeated();
    void ShatterBreakBlocks();
    qzVec3 ThrowPoint() const;
};
