#pragma once
// A silent bar patron of the tower hub ("patron"): shown once the stage "appearOn" names is cleared, drawn under
// the HUD at its own depth, never talked to. It only sets its character up.
#include <cstdint>

#include "towns/NPCShopKeeper.h"

class NPCBehaviorPatron : public NPCShopKeeper {
public:
    static constexpr float kDefaultDepth = 1.8f;

    NPCBehaviorPatron(NPC* npc, NPCTalkComponent* talk);
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The cull mode a spawn kind asks for; -1 leaves the character's own.
    static int32_t CullModeForKind(uint32_t kind);
};
