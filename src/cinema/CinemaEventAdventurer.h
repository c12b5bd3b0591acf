#pragma once
// The armoured hero's lost-city flyby (211): the digger "mq" hops six times to the right, shaking the ground,
// while the crowd mills about; then it leaps up and drops onto its spot, the "LADDER" layer crashes down, and the
// crowd gathers about it.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;

class CinemaEventAdventurer : public CinemaEvent {
public:
    static constexpr int32_t kMaxCrowd = 6;
    static constexpr int32_t kLastStep = 6;
    static constexpr int32_t kLadderSound = 114;
    static constexpr int32_t kLandSound = 262;
    enum CrowdState : int32_t { kStill, kWalking, kResting, kGathering };

    CinemaEventAdventurer(CameraController* owner, tqEnv* env);
    void Update(float dt) override;

    qzTween m_ladderDrop;
    qzVec3 m_ladderFrom;
    qzVec3 m_ladderTo;
    bool m_ladderFalling = false;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    int32_t m_ladderLayer = -1;
    int32_t m_step = 0;
    int32_t m_hopCount = 0;
    qzVec3 m_hopFrom;
    qzVec3 m_hopTo;
    qzTween m_hop;
    NPC* m_digger = nullptr;
    NPC* m_crowd[kMaxCrowd] = {};
    bool m_crowdCelebrates[kMaxCrowd] = {};
    float m_crowdTimer[kMaxCrowd] = {};
    float m_crowdSpeed[kMaxCrowd] = {};
    int32_t m_crowdState[kMaxCrowd] = {};
    int32_t m_crowdCount = 0;
    bool m_started = false;

private:
    void Search();
    void Start();
    void NextHop();
    void UpdateLadder(float dt);
    void UpdateCrowd(float dt);
    void UpdateStep(float dt);
    void SetCrowdState(int32_t state);

    bool m_ladderSounded = false;
    bool m_loggedCrowd = false;
};
