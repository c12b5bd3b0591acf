#pragma once
// The magic-meter upgrade seller ("magicShop"): it sells only once the hero owns a relic, and says so until then;
// after the seventh upgrade it has nothing left.
#include "towns/NPCShopKeeper.h"

class NPCBehaviorMagicShop : public NPCShopKeeper {
public:
    static constexpr uint32_t kHiddenCode = 93;
    static constexpr uint8_t kLastUpgrade = 6;

    NPCBehaviorMagicShop(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_lastUpgrades = 0;
    uint8_t m_gated = 0;  // talks without selling
};
