#pragma once
// The ending's flight ("kestrinCarry"): the player's hero, drawn in the saved armour, flies a level path leg by
// leg. By day it vanishes at the path's end; at night (the ending's village) it picks the passed-out young fighter
// up, the windows light, it lifts off and teleports away, and the door opens.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class tqEnv;
struct qzSplineFormat;

class NPCBehaviorKestrinCarry : public qzComponent, public StateListener {
public:
    enum State : int32_t {
        kState_Flying = 0,
        kState_StartWait = 1,
        kState_Hidden = 2,
        kState_PickUp = 3,
        kState_LiftOff = 4,
        kState_Gone = 5,
    };
    static constexpr const char* kRiderBank = "NPCs/kestrinPassedOut.anb";
    static constexpr float kDefaultTime = 8.0f;
    static constexpr float kRiderDepth = 1.3f;
    static constexpr int32_t kNightState = 221;
    static constexpr int32_t kMaxTiles = 128;

    NPCBehaviorKestrinCarry(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, tqEnv* env);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // A leg's share of the path's time, by its length; a leg of no length (or a path of none) takes none.
    static float LegDuration(float time, const qzVec3& start, const qzVec3& end, float totalLength);

    const qzSplineFormat* m_path = nullptr;
    qzTween m_horizontal;
    qzTween m_vertical;
    qzVec3 m_segmentStart, m_segmentEnd;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    qzAnimComponent* m_anim;
    qzAnimComponent* m_rider = nullptr;
    tqEnv* m_env;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    int32_t m_segment = 0;
    float m_wait = 0.0f;
    float m_time = kDefaultTime;
    float m_startWait = 0.0f;
    uint8_t m_night = 0;

private:
    void SetLeg(uint32_t index);
    void StartTweens(float duration);
    void PlaceOnLeg();
    void ShowBoth(bool visible);
    // Every animated tile under the root playing `from` plays `to` once.
    void SwitchTiles(const char* from, const char* to);
    // Tiles whose one-shot has ended hold with `hold` looping.
    void HoldTiles(const char* hold);
    void RefreshAnims();
};
