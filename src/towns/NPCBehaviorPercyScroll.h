#pragma once
// The song-scroll collector ("PercyScroll"): takes the scrolls players found for 500 each, and at set totals
// reads the new music and tosses its sheets; on the visit flagged for his arrival he runs in from the right edge
// of the screen and leaps onto his spot.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class tqEnv;

class NPCBehaviorPercyScroll : public qzComponent {
public:
    static constexpr int32_t kScrollCount = 47;
    static constexpr uint32_t kPay = 500;
    static constexpr int32_t kMilestones[15] = {3, 6, 10, 16, 22, 28, 32, 36, 39, 40, 41, 0, 0, 0, 0};
    static constexpr int32_t kComplete = 41;
    static constexpr uint32_t kMetBit = 1u, kArrivalBit = 1u << 7;
    static constexpr float kGravity = -64.0f, kLeapHeight = 10.0f, kRunSpeed = 15.0f, kLeapAhead = 8.0f;
    static constexpr float kEdgeMargin = 1.6f;
    static constexpr float kTossPause = 0.3f;
    static constexpr uint32_t kTossFrame = 7;
    static constexpr int32_t kSheetKind = 3;
    static constexpr float kSheetFall = -15.0f;
    static constexpr int32_t kSoundRead = 287;
    static constexpr const char* kExchangeTrigger = "Exchange";
    static constexpr const char* kTipLine = "songScrollsPercy_postExchangeTipStart";
    enum Move : int32_t { kMove_Standing = 0, kMove_Rising = 1, kMove_Falling = 2 };

    NPCBehaviorPercyScroll(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Picks the line for the next talk from the met bit and the scrolls waiting.
    void ChooseDialogue();
    static int32_t Waiting();
    static int32_t TurnedIn();

    uint8_t m_excitedPending = 0;
    qzVec3 m_acceleration;
    qzVec3 m_velocity;
    int32_t m_move = kMove_Standing;
    uint8_t m_runningIn = 0;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzVec3 m_spot;
    qzAnimComponent* m_anim;
    uint8_t m_wasTalking = 0;
    uint8_t m_exchanged = 0;
    qzSoundEmitter m_sound;
    float m_tossTimer = 0.0f;
    uint8_t m_tossCount = 0;

private:
    void Play(const char* name, int32_t loops);
    bool Is(const char* name) const;
    void Move(float dt);
    void Exchange();
    void Toss(float dt);
    void ThrowSheet();
};
