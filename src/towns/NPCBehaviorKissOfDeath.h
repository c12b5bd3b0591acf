#pragma once
// The kissing character ("kissofdeath"): after a talk it kisses the reaper (who takes state 131). The first two
// kisses kill the character; from the third on the kiss strikes the reaper down, and after the return from the
// death tally near it the character gives its gift once. The count lives in the save's tower flags. It shows
// only with four of the story's first eight progress bits.
#include <cstdint>

#include "towns/NPCStateBehavior.h"
#include "qzVec3.h"

class NPCBehaviorKissOfDeath : public NPCStateBehavior {
public:
    enum State : int32_t {
        kState_Waiting = 0,
        kState_Kiss = 1,
        kState_Aftermath = 2,
        kState_Dies = 4,
        kState_Dead = 5,
        kState_ReaperFalls = 6,
        kState_Return = 7,
    };
    enum : uint32_t { kDiedOnce = 0x800000, kDiedTwice = 0x1000000, kReaperStruck = 0x2000000, kGiftGiven = 0x10000000 };
    static constexpr uint32_t kProgressMask = 0x1fe;
    static constexpr int32_t kNeededProgress = 4;
    static constexpr uint16_t kGift = 400;
    static constexpr int32_t kKissedState = 131;

    // The caller adds the behaviour to the character as owned.
    NPCBehaviorKissOfDeath(NPC* npc, NPCTalkComponent* talk);

    void Update(float dt) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    qzVec3 m_home;
    uint8_t m_wasTalking = 0;
    uint8_t m_talkingNow = 0;
    uint8_t m_kissPending = 0;
    uint8_t m_reaperFalls = 0;
    float m_dt = 0.0f;

private:
    bool TalkJustEnded() const { return m_wasTalking && !m_talkingNow; }
    void AllInput(bool on);
    void AllIdle();
};
