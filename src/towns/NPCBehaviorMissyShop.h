#pragma once
// Missy ("missyShop"), who sells hints to the meal tickets: she introduces herself once per save, looks excited
// while a cleared stage still hides a ticket on a first play-through, and in the village's ending credits paces,
// runs off to the right and jumps away.
#include "towns/NPCShopKeeper.h"
#include "qzVec3.h"

class NPCBehaviorMissyShop : public NPCShopKeeper {
public:
    enum State : int32_t { kState_Shop = 0, kState_Pacing = 1, kState_RunningOff = 2, kState_Jumping = 3 };
    static constexpr uint32_t kMetBit = 1u << 20, kBoughtBit = 1u << 23;  // of the dialogue flags
    // By hint: the meal ticket's bit and the progress bit of the stage that hides it.
    struct Hint {
        uint32_t ticketBit, stageBit;
    };
    static constexpr Hint kHints[9] = {{0, 0}, {1, 1}, {4, 2}, {3, 3}, {2, 4}, {7, 5}, {8, 6}, {6, 7}, {5, 8}};
    static constexpr float kPaceSpeed = 12.0f, kPaceRange = 5.6f, kRunSpeed = 15.0f, kRunOffRange = 9.6f;
    static constexpr float kViewInset = 9.6f, kViewLift = 12.0f;
    static constexpr float kFallingSpeed = -4.0f;

    NPCBehaviorMissyShop(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void ChooseDialogue();
    void UpdatePose();

    uint8_t m_introPending = 0;
    uint8_t m_wasTalking = 0;
    int32_t m_state = kState_Shop;
    float m_flipTimer = 0.0f;
    qzVec3 m_home;
    qzVec3 m_acceleration;
    qzVec3 m_velocity;

private:
    void Play(const char* sequence);
};
