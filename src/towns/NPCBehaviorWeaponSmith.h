#pragma once
// The upgrade smith ("weaponSmith"): once the three upgrades are bought its shop stays shut.
#include "towns/NPCShopKeeper.h"

class NPCBehaviorWeaponSmith : public NPCShopKeeper {
public:
    NPCBehaviorWeaponSmith(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_lastUpgrades = 0;

private:
    void Check(uint8_t upgrades);
};
