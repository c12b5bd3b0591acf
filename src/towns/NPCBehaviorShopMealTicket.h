#pragma once
// The meal-ticket seller ("shopMealTicket"): sold out once the three tickets it sells are owned.
#include "towns/NPCShopKeeper.h"

class NPCBehaviorShopMealTicket : public NPCShopKeeper {
public:
    static constexpr uint32_t kSoldTickets = 0x38u;

    NPCBehaviorShopMealTicket(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {}
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_soldOut = 0;
};
