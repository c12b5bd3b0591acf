#pragma once
// The reaper's Iron Whale flyby (209): a queue shuffles forward three times toward "moneyFront", "treasure" throws
// it a coin sack, and when the sack arrives the front walks off with the coins in a sparkle and the queue follows.
// States: 0 gather, 1 prepare a shuffle, 2 walk, 3 hand out and throw, 4 walk away.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzEntity.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;

class CinemaEventMoneyLine : public CinemaEventStateDriven {
public:
    enum State : int32_t { kState_Gather, kState_Prepare, kState_Walk, kState_Throw, kState_Leave };
    static constexpr int32_t kMaxLine = 24;
    static constexpr int32_t kShuffles = 3;
    static constexpr float kSpread = 2.2f;  // the last NPC of a shuffle starts this late

    CinemaEventMoneyLine(CameraController* owner, tqEnv* env);
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // Each NPC's start delay as a share of the last one's, clamped to 0..1 and scaled to kSpread; a last delay of
    // exactly 0 would divide by zero, and counts as a share of 1.
    static void NormaliseDelays(float* delays, int32_t count);

    qzEntityRef m_sack;  // the newest sack: it may leave the stage before it arrives
    qzVec3 m_walkFrom[kMaxLine];
    qzVec3 m_walkTo[kMaxLine];
    qzTween m_walkTweens[kMaxLine];
    float m_walkDelays[kMaxLine] = {};
    int32_t m_shuffleCount = 0;
    NPC* m_line[kMaxLine] = {};
    int32_t m_lineCount = 0;
    NPC* m_front = nullptr;
    NPC* m_treasure = nullptr;

private:
    void Gather();
    void Request(int32_t state);
    // One stagger of random delays and walk lengths, the running sum starting at s.
    void PrepareWalks(float s);
    // Moves the queue along; true when every NPC has arrived.
    bool Walk(bool animateFront);
    void UpdateTreasure();
    bool m_loggedFront = false;
};
