#pragma once
// The armoured hero's camp fire before the credits: the rival runs in carrying the exhausted hero, lays him down
// by the fire, speaks twice and runs off; then the stage ends.
#include "cinema/CinemaEvent.h"
#include "qzVec3.h"

class qzActorComponent;

class CinemaEventBonfire : public CinemaEvent {
public:
    static constexpr float kRivalGoalLeft = 8.8f;
    static constexpr float kRivalSpeed = 4.75f;
    static constexpr float kCarryDrop = 0.2f;

    CinemaEventBonfire(CameraController* owner, tqEnv* env, const qzVec3& spawn);
    void Update(float dt) override;
    // The hero rides just below the rival.
    void CarryHero();

    qzActorComponent* m_rival = nullptr;
    qzActorComponent* m_hero = nullptr;
};
