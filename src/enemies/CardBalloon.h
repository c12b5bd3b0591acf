#pragma once
// Built by the object factory for CARD_BALLOON (253): a body-less flying thief that sleeps until a card lies in
// the stage and the player comes near, then flies to the nearest card, grabs it and makes off; leaving the view
// with it, thief and card are gone. A hit on the carrier pops the card up; the thief shivers and goes for the
// nearest card again, or pesters the player by swooping at waypoints around it when none is left.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

class Pickup;

class CardBalloon : public Enemy {
public:
    enum : int32_t {
        kStateFlyToCard = 15,
        kStateWaking = 16,
        kStateSleeping = 17,
        kStatePestering = 19,
        kStateGrabbing = 20,
        kStateEscaping = 21,
        kStateShivering = 22,
    };
    static constexpr const char* kBank = "enemies/itemThief.anb";
    static constexpr uint16_t kPaletteIndex = 453;
    static constexpr float kHealth = 3.0f;
    static constexpr int32_t kMaxCards = 8;
    static constexpr float kCarryDrop = 1.8f;
    static constexpr float kDropSpeed = 5.0f;

    CardBalloon(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~CardBalloon() override;

    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzEntity* FindNearestCard() const;
    void PickWaypoint();
    void UpdateWaypoint();
    void UpdateShiver();
    Pickup* Card() const;

    float m_rangeX = 0.0f;
    float m_rangeY = 0.0f;
    qzEntityRef m_cardRef;
    qzVec3 m_moveSpeed{10.0f, 10.0f, 0.0f};
    float m_waitTime = 0.5f;
    float m_steerTimer = 0.0f;
    qzVec3 m_moveDir;
    SilhouetteComponent m_silhouette;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    qzVec3 m_waypoint;
    qzVec3 m_waypointDir;
    qzVec3 m_waypointOffset;
    bool m_seeking = false;
    bool m_homing = false;
    bool m_farSide = true;
    qzTween m_shiverTweenX;
    qzTween m_shiverTweenY;
    qzVec3 m_shiverAnchor;
    qzVec3 m_shiverStart;
    qzVec3 m_shiverTarget;
    qzVec3 m_shiver;
    float m_shiverRange[2] = {0.2f, 0.2f};

private:
    void ForgetCarriedCard();
    void LaunchHeldCard();
    void PlaceHeldCard();
    void UpdateSleeping();
    void UpdateFlyToCard();
    void UpdatePestering();
};
