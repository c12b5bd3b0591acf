#pragma once
// A fancy townsperson who leaves town once paid off ("fancyPayOff"): the node's "fancyPayOffIndex" (1..3) names
// the dialogue flag its payment sets. Already paid, or in the alchemist's campaign after most arrivals, it is not
// there at all; paid during the visit, it walks off to the right once the line has ended.
#include <cstdint>

#include "qzObject.h"

class NPC;
class NPCTalkComponent;
class qzSpawnPoint;

class NPCBehaviorFancyPayOff : public qzComponent {
public:
    static constexpr const char* kIndexProperty = "fancyPayOffIndex";
    static constexpr float kWalkOffSpeed = 4.0f;

    NPCBehaviorFancyPayOff(NPC* npc, qzSpawnPoint* point, NPCTalkComponent* talk);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The dialogue flag of an index: 0x10, 0x20 or 0x40 for 1, 2 or 3, else 0.
    static uint32_t PaymentBit(const char* index);
    bool Leaves() const;

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    uint32_t m_bit = 0;
};
