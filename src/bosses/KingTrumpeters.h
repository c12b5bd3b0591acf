#pragma once
// One herald with a trumpet, built in groups of six (three on each side of the view) by the screens that
// celebrate and by the crowned boss. It waits its delay, slides in from off screen on its side to a place
// stepped by its index, settles, blows its fanfare and slides out again; in the credits it keeps blowing,
// unseen, every six seconds. No object type and no spawn record: the caller adds it under its root entity.
#include <cstdint>

#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;

class KingTrumpeters : public qzEntity, public StateListener {
public:
    enum State : int32_t {
        kTrumpeterWait = 0,
        kTrumpeterIntro = 1,
        kTrumpeterSettle = 2,
        kTrumpeterFanfare = 3,
        kTrumpeterOutro = 4,
        kTrumpeterRemove = 5,
    };
    enum BurstKind : int32_t { kBurstConfetti = 0, kBurstRats = 1, kBurstCards = 2 };

    static constexpr const char* kBattleTallyBank = "battle/trumpet.anb";
    static constexpr const char* kMenuBank = "menus/trumpet.anb";
    static constexpr const char* kStageBank = "enemies/kingOstrelTrumpet.anb";
    // The horn call; no table names the number of this sound.
    static constexpr int32_t kHornSound = 726;
    static constexpr float kSlideTime = 0.4f;      // seconds
    static constexpr float kHiddenOffset = 10.0f;  // world units off its place, sideways and down
    static constexpr float kIndexStep = 0.7f;      // world units per index, out and down
    static constexpr float kFanfareTime = 1.0f;
    static constexpr float kCreditsOutroTime = 5.0f;
    static constexpr float kAnimDepthOffset = -4.0f;

    // index is the place in its group, 1 to 3 (1 nearest the middle).
    KingTrumpeters(qzEnv* env, const qzVec3& position, bool fromLeft, uint32_t index, float startDelay);
    ~KingTrumpeters() override;

    static constexpr int32_t kGroupSize = 6;
    static constexpr float kGroupX = 17.0f, kGroupY = 2.0f, kGroupStep = 1.1f;
    // Three heralds on each side of the view, stepped up and back by row, the nearest to the middle last and in
    // front; each is added under the env's root entity. The sides stand x either side of the centre.
    static void SpawnGroup(qzEnv* env, KingTrumpeters* (&out)[kGroupSize], float x = kGroupX,
                           const qzVec3& centre = qzVec3());

    // The anim bank of the heralds in a game state.
    static const char* BankFor(int32_t state);

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzAnimComponent* GetAnim() const { return m_anim; }

    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_soundEmitter;
    float m_startDelay;
    qzVec3 m_hiddenPos;
    qzVec3 m_shownPos;
    qzTween m_slide;
    uint8_t m_fromLeft;
    uint32_t m_index;
    int32_t m_burstKind = kBurstConfetti;

    // Shared by every herald: the six slots' shuffled order and delays, and the fanfares since the last shuffle.
    // The first herald of a fanfare of six reshuffles; herald k of either group draws the same slot.
    static constexpr int32_t kSlotCount = 6, kCardSlotCount = 3;
    static int32_t s_burstSlotOrder[kSlotCount];
    static float s_burstSlotDelay[kSlotCount];
    static int32_t s_burstCounter;
    static constexpr int32_t kFlyingRatType = 33;

private:
    void ResetSlide();
    void UpdateSlide(float dt);
    // What the trumpet blows out as the fanfare begins.
    void Burst();
    void ShuffleSlots(int32_t count);
};
