#pragma once
// Built by the object factory for ENCROACHER (119): a small body-less flyer that drifts toward the nearest
// player along eight directions and charges in a straight line when a player comes close. With "HORNJUMP" it
// starts hidden and blinks into view once a player has crossed a line near the view's left edge.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class Encroacher : public Enemy {
public:
    enum : int32_t {
        kStateDrift = 15,
        kStateCharge = 16,
        kStateHidden = 17,
        kStateAppear = 18,
    };
    static constexpr const char* kBank = "enemies/encroacher.anb";
    static constexpr float kDriftSpeed = 3.0f;
    static constexpr float kChargeFactor = 3.5f;
    static constexpr float kChargeDistance = 4.2f;
    static constexpr float kTurnDelay = 0.2f;
    static constexpr float kDiagonalLimit = 0.8f;
    static constexpr float kBlinkPeriod = 1.0f / 30.0f;
    static constexpr float kAppearTime = 1.0f;
    static constexpr float kArmInset = 12.8f;     // from the view's left edge
    static constexpr float kTriggerInset = 16.0f;
    static constexpr int32_t kSoundCharge = 240;
    static constexpr int32_t kSoundChargeJapanese = 197;
    static constexpr int32_t kSoundAppear = 171;

    Encroacher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Encroacher() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;

    // A drift component: -1, 0 or +1, magnitudes below 0.5 counting as 0.
    static float QuantiseAxis(float v);

    qzVec3 m_chargeDirection;
    float m_turnTimer = 0.0f;
    qzVec3 m_driftDirection;
    float m_blinkTimer = 0.0f;
    SilhouetteComponent m_silhouette;
    bool m_armed = false;

private:
    void Drift();
    void WatchHidden();
};
