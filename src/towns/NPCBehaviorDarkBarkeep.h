#pragma once
// The dark juice maid ("darkBarkeep"): her greeting grows with the stages cleared after the Plains; she lingers
// longer between steps and stands in front of the bar.
#include "towns/NPCShopKeeper.h"

class NPCBehaviorDarkBarkeep : public NPCShopKeeper {
public:
    static constexpr float kPauseScale = 2.0f;
    static constexpr float kSpriteDepth = 7.0f;

    NPCBehaviorDarkBarkeep(NPC* npc, NPCTalkComponent* talk);
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
};
