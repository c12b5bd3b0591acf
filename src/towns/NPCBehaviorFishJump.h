#pragma once
// A fish ("fishJump") that leaps out of the water once, a second after it is built, and falls away for good.
#include "qzObject.h"
#include "qzVec3.h"

class NPC;
class qzAnimComponent;

class NPCBehaviorFishJump : public qzComponent {
public:
    static constexpr float kDelay = 1.0f, kLeap = 12.0f, kGravity = 14.0f;

    NPCBehaviorFishJump(NPC* npc, qzAnimComponent* anim);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPC* m_npc;
    qzAnimComponent* m_anim;
    float m_timer = 0.0f;
    qzVec3 m_velocity{0.0f, kLeap, 0.0f};
};
