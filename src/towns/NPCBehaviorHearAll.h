#pragma once
// A talker that remembers which of its numbered lines ("dialog", "dialog1", ...) the players have heard, in a
// word of the save ("hearAll": uMaryLinesHeard): until all are heard it opens with the first unheard one, then it
// picks its lines at random. Only the first 32 lines have a bit; later ones are never marked.
#include <cstdint>

#include "towns/NPCShopKeeper.h"

struct SaveSlotRecord;

class NPCBehaviorHearAll : public NPCShopKeeper {
public:
    using HeardField = uint32_t SaveSlotRecord::*;
    static constexpr int32_t kTrackedLines = 32;

    NPCBehaviorHearAll(NPC* npc, NPCTalkComponent* talk, HeardField heard);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The first line whose bit is clear opens the next talk; with every line heard (or none) the order turns
    // random and a line is drawn.
    static void OpenWithFirstUnheard(NPCTalkComponent* talk, uint32_t heard);
    // Sets the line's bit; true when this completed the lines the talk has. A line past the word is logged once.
    static bool MarkHeard(uint32_t& heard, int32_t index, int32_t keyCount);

protected:
    // The talk just ended, before its line is marked; false when the talk was none of the numbered lines.
    virtual bool OnTalkEnded() { return true; }
    // The first update's choice of line.
    virtual void Open();

    uint8_t m_wasTalking = 0;
    HeardField m_heard;
    uint8_t m_firstUpdate = 1;
};
