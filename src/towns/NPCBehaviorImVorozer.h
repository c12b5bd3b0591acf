#pragma once
// The crumbled giant skeleton ("imVorozer"): a pile of bones until a hero comes near, it rumbles and rises to
// talk; its first talk's end shakes the view and lifts the level's door ("PF_DOOR" tiles, the bodies of
// "collision_hard_door" let through). With the door open (uDialogueFlags bit 29) it still rises but speaks its
// outro, and the door stands open from the start. Heroes gone for half a second, it crumbles again.
#include <cstdint>

#include "qzCameraShake.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class tqEnv;

class NPCBehaviorImVorozer : public qzComponent, public StateListener {
public:
    enum State : int32_t { kState_Collapsing = 0, kState_Lying = 1, kState_Rumbling = 2, kState_Rising = 3, kState_Standing = 4 };
    static constexpr uint32_t kDoorOpenBit = 0x20000000;  // uDialogueFlags
    static constexpr const char* kCrumbledBank = "enemies/superSkeleton.anb";
    static constexpr const char* kStandingBank = "NPCs/superSkeletonActor.anb";
    static constexpr int32_t kPalette = 545;
    static constexpr const char* kDoorCollision = "collision_hard_door";
    static constexpr const char* kDoorLayer = "PF_DOOR";
    static constexpr const char* kOutroLine = "SuperSkeletonVorozerOutro_01";
    static constexpr float kDoorOpenY = 6.4f;
    static constexpr float kWakeReach = 14.400001f;  // x distance of the nearest hero
    static constexpr float kAwayTime = 0.5f;
    static constexpr float kRumbleTime = 0.25f;
    static constexpr float kDoorShakeIntensity = 3.0f, kDoorShakeTime = 0.25f, kDoorLandShakeTime = 0.5f;
    static constexpr float kRumbleShakeIntensity = 7.0f, kRumbleShakeTime = 0.3f;
    static constexpr int32_t kSoundCollapse = 246, kSoundCollapseHit = 407, kSoundRumble = 405, kSoundRise = 408,
                             kSoundRiseStep = 406, kSoundDoorOpen = 195, kSoundDoorLand = 193;

    NPCBehaviorImVorozer(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, tqEnv* env);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // The standing, talkable look or the crumbled one, both in the skeleton's palette.
    void SwapBank(bool standing);
    bool DoorOpen() const;

    uint8_t m_doorOpening = 0;
    qzTween m_doorTween;
    qzVec3 m_doorStart, m_doorTarget;
    uint8_t m_wasTalking = 0;
    int32_t m_doorCollision = -1;
    int32_t m_doorLayer = -1;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    qzAnimComponent* m_anim;
    tqEnv* m_env;
    qzStateMachine m_stateMachine;
    qzVec3 m_savedOffset;
    qzSoundEmitter m_sound;
    qzCameraShake m_jitter;
    float m_awayTimer = 0.0f;
    uint32_t m_lastFrame = 0;

private:
    void LetThroughDoor() const;
    void PlaceDoor() const;
    void Shake(float intensity, float duration) const;
    bool HeroNear() const;
};
