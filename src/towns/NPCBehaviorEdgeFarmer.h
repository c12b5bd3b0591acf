#pragma once
// The farmer at the tower hub's edge ("edgeFarmer"): he watches a near player who stands with arms crossed or
// slides on a rail, and once the pose has lasted he praises it; talking to him then speaks the praise, pays 150
// gems the first time for each pose and marks it in uTowerFlags.
#include <cstdint>

#include "towns/NPCShopKeeper.h"

class qzAnimComponent;
class tqEnv;

class NPCBehaviorEdgeFarmer : public NPCShopKeeper {
public:
    static constexpr float kReach = 9.6f;
    static constexpr float kArmsCrossedTime = 1.0f;
    static constexpr float kSlideTime = 0.5f;
    static constexpr int32_t kRailSlideState = 98;
    static constexpr uint16_t kPraiseReward = 150;
    static constexpr uint32_t kSlidePraisedBit = 1u << 26, kArmsCrossedPraisedBit = 1u << 27;
    enum PraiseKind : int32_t { kPraise_ArmsCrossed = 0, kPraise_RailSlide = 1 };

    NPCBehaviorEdgeFarmer(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    tqEnv* m_env;
    uint8_t m_praising = 0;
    uint8_t m_wasTalking = 0;
    qzAnimComponent* m_anim;
    float m_armsCrossedTime = 0.0f;
    int32_t m_praiseKind = kPraise_ArmsCrossed;
    float m_poseTime = 0.0f;

private:
    void Praise(const char* line, float speed, int32_t kind, uint32_t bit);
    void Play(const char* name, int32_t loops, float speed);
};
