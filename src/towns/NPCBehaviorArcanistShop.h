#pragma once
// The alchemist campaign's arcanist ("arcanistShop"): it introduces itself at the first meeting of the save, and
// once that talk has begun its next line is the first banter.
#include "towns/NPCShopKeeper.h"

class NPCBehaviorArcanistShop : public NPCShopKeeper {
public:
    static constexpr uint32_t kMetBit = 1u << 21;  // of uDialogueFlags

    NPCBehaviorArcanistShop(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_introPending = 0;
};
