#pragma once
// The guest event's ride keeper ("pimple"): on the first frame of a visit after a paid ride (the session's ride
// result) it greets the players back, holding them before it; a won ride pays its prize when that greeting ends.
// Each prize paid counts in the save, and the later ones pay less.
#include <cstdint>

#include "qzObject.h"

class NPC;
class NPCTalkComponent;

class NPCBehaviorPimple : public qzComponent {
public:
    static constexpr const char* kLineRidden = "ToadsPimple_06";  // ride result 1: back with nothing won
    static constexpr const char* kLineWon = "ToadsPimple_07";
    static constexpr uint32_t kPrize = 1000, kLatePrize = 200;
    static constexpr uint32_t kFullPrizes = 10;
    static constexpr int32_t kSoundPrize = 287;
    static constexpr float kLineUpDx = -3.0f, kLineUpDy = 1.4007499f, kLineUpSpacing = 1.5f;

    NPCBehaviorPimple(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // The prize of the count-th paid ride (from 1).
    static uint32_t PrizeFor(uint32_t count) { return count <= kFullPrizes ? kPrize : kLatePrize; }

    uint8_t m_prizePending = 0;
    uint8_t m_waiting = 0;
    uint8_t m_started = 0;

private:
    void Greet();
    NPC* m_npc;
    NPCTalkComponent* m_talk;
};
