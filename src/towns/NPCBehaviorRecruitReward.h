#pragma once
// The potion brewer ("recruitReward"): after each newly cleared stage, while the potion bag is not full, her next
// talk refills it (the refill is handed to player 0 at the talk's end); otherwise she talks as "hearAll" does,
// sharing its heard lines.
#include "towns/NPCBehaviorHearAll.h"

class NPCBehaviorRecruitReward : public NPCBehaviorHearAll {
public:
    static constexpr const char* kRefillLine = "Zubaz_Science_FillUp_01";
    static constexpr int32_t kPotionItem = 60;
    static constexpr uint32_t kStageBits = 0xFFF;
    static constexpr int32_t kHoldItemState = 42;
    static constexpr uint32_t kHoldItemFlags = 0x1000;
    static constexpr int32_t kSoundRefill = 384;

    NPCBehaviorRecruitReward(NPC* npc, NPCTalkComponent* talk);
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    bool IsRewardPending() const { return m_rewardPending != 0; }

protected:
    void Open() override;
    bool OnTalkEnded() override;

    uint8_t m_rewardPending = 0;
};
