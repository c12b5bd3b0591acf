#pragma once
// A toad of the town: "toader" stands by; "marshBruteer", a guest, reacts to the croaker's jokes half a second
// after the croaker leaves its idle pose, and goes back to idle once the reaction has played. It keeps the
// croaker's character by a weak reference and looks for one every frame until it finds it.
#include <cstdint>

#include "qzEntity.h"
#include "towns/NPCShopKeeper.h"

class qzAnimComponent;

class NPCBehaviorToader : public NPCShopKeeper {
public:
    static constexpr float kReactAfter = 0.5f;

    NPCBehaviorToader(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, uint8_t variant);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPC* GetCroaker() const;
    float m_reactionTimer = 0.0f;
    uint8_t m_variant;  // 0 "toader", 1 "marshBruteer"

private:
    qzEntityRef m_croaker;
    qzAnimComponent* m_anim;
};
