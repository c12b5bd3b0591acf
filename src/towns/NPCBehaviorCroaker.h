#pragma once
// The croaker, a joke teller ("croaker": uCroakerLinesHeard, "croaker2": uCroakerLinesHeard2): it opens with its
// first unheard line, and a line counts as heard only once its post-talk animation plays. Hearing every line of
// the first croaker unlocks an achievement; then its lines come at random.
#include <cstdint>

#include "towns/NPCShopKeeper.h"

class NPCBehaviorCroaker : public NPCShopKeeper {
public:
    static constexpr uint32_t kAchievement = 39;
    static constexpr float kAchievementDelay = 0.5f;

    NPCBehaviorCroaker(NPC* npc, NPCTalkComponent* talk, uint8_t variant);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_variant;  // 0 "croaker", 1 "croaker2"
    uint8_t m_firstUpdate = 1;
};
