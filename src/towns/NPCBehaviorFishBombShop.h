#pragma once
// The fishing minion ("fishBombShop"), who sells one bomb part: once it is owned he has nothing more to sell.
#include "towns/NPCShopKeeper.h"

class NPCBehaviorFishBombShop : public NPCShopKeeper {
public:
    static constexpr int32_t kPart = 92;

    NPCBehaviorFishBombShop(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_soldOut = 0;
};
