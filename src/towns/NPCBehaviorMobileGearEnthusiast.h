#pragma once
// A townsperson who cheers the mobile gear ("MobileGearEnthusiast"): it claps while the gear drives, waves while it
// waits to be boarded, and a little after the gear is gone it turns back to idle and its usual lines.
#include <cstdint>

#include "qzObject.h"

class NPC;
class NPCTalkComponent;
class qzEntity;

class NPCBehaviorMobileGearEnthusiast : public qzComponent {
public:
    static constexpr const char* kGearLine = "NPC_king_gear_01";
    static constexpr float kClapHold = 1.0f, kWaveHold = 0.8f;

    NPCBehaviorMobileGearEnthusiast(NPC* npc, NPCTalkComponent* talk) : m_npc(npc), m_talk(talk) {}

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    float m_cheerTimer = 0.0f;

private:
    qzEntity* FindGear() const;
};
