#pragma once
// The relic seller ("relicShop"): relics for the armoured hero, curios for the reaper, bomb parts for the
// alchemist. Once everything is owned, or what is left is still locked by progress, its shop stays shut and it
// says so.
#include "towns/NPCShopKeeper.h"

class NPCBehaviorRelicShop : public NPCShopKeeper {
public:
    static constexpr uint32_t kHiddenCode = 94;
    static constexpr uint32_t kAnyRelicCode = 97;

    NPCBehaviorRelicShop(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void ChooseDialogue();

    // The alchemist's count of owned parts, else the owned-relic mask.
    uint32_t m_lastOwned = 0;

private:
    static uint32_t Owned();
};
