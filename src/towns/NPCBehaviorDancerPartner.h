#pragma once
// The tower's dance partner ("dancerSPQ"): asked with the "Dance" keyword he takes the reaper through a dance-off
// to his own music, freezing the effects at each held pose, and at its end leaps away leaving the reaper's armour.
// Beaten once (uDialogueFlags 0x20000) he never comes back.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;

class NPCBehaviorDancerPartner : public qzComponent {
public:
    static constexpr uint32_t kBeatenBit = 0x20000u;
    static constexpr uint32_t kWalkInProgress = 0x80u;
    static constexpr int32_t kMusicDance = 68;
    static constexpr int32_t kArmorItem = 144;
    static constexpr int32_t kStepFinish = 24, kStepLeap = 25, kStepGone = 26;
    enum Mode : uint8_t { kMode_Waiting = 0, kMode_Dancing = 1, kMode_Finishing = 2 };

    NPCBehaviorDancerPartner(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim);
    ~NPCBehaviorDancerPartner() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_walkInDone = 0;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    qzAnimComponent* m_anim;
    float m_jumpSpeed = 0.0f;
    int32_t m_step = 0;
    uint8_t m_entered = 1;
    uint8_t m_mode = kMode_Waiting;
    float m_stepTime = 0.0f;
    qzVec3 m_start;
    float m_offsetTarget = 0.0f, m_offsetRest = 0.0f;
    qzSoundEmitter m_sound;
    uint8_t m_once = 0;

private:
    void RunStep(float dt, bool entry);
    void Next();
    void Play(const char* name, int32_t loops, float speed = 1.0f, bool restart = false);
    bool Is(const char* name) const;
    bool Ended() const;
    bool Motion() const;
    void Once(float at, void (NPCBehaviorDancerPartner::*what)());
    void PlayerTurnsAway();
    void HeldPose(bool entry, bool faceRight);
    // Steps 9 to 11: a leap whose landing closes the held pose.
    void Leap(float dt, float gravity, float fall, float floorY, float vx, bool flipAfterEnd);
    void FinishDance();
    void GiveReward();
    float m_vx = 0.0f;
};
