#pragma once
// Built by the object factory for MIMIC_NPC (320): a small creature that sleeps by its home until a mimic ball
// lies near, then hops about, chews the ball, bounces and kicks it; with the ball gone it looks down, walks home
// and falls asleep again. It can be talked to only while it sleeps. Its first hops in a save spill money.
#include <cstdint>

#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "towns/NPC.h"

class MimicBall;
class qzPhysicsCharacter;

class MimicPetNPC : public NPC, public StateListener {
public:
    enum : int32_t {
        kState_Sleeping = 0,
        kState_Excited = 1,
        kState_LookDown = 2,
        kState_WalkHome = 3,
        kState_Jump = 4,
        kState_BetweenHops = 5,
        kState_Chew = 6,
        kState_WaitToPlay = 7,
        kState_PlayIntro = 8,
        kState_Play = 9,
        kState_PlayOutro = 10,
        kState_Nudge = 11,
    };
    static constexpr const char* kBank = "NPCs/mimicPet.anb";
    static constexpr uint32_t kSpilledFlag = 0x400000;  // uTowerFlags: the money came out once
    static constexpr int32_t kMoney = 400;
    static constexpr float kBallReach = 6.4f;
    static constexpr uint32_t kBodyMask = 0x82C7;
    static constexpr int32_t kSoundExcited = 656, kSoundLookDown = 276, kSoundHop = 376, kSoundChew = 148,
                             kSoundWait = 277;

    MimicPetNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex);
    ~MimicPetNPC() override;

    void Update(float dt) override;
    bool IsNamed(const char* name) const override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void ChooseAction();
    bool FindBall();
    bool IsFacingBall() const;
    // The ground under a point distance ahead (behind when facing left) and 9.6 up; the zero vector when none.
    qzVec3 GroundProbe(float distance, float depth, bool facingLeft) const;
    void AimJump();
    // A quarter of the money left (all of it when the quarter is 0) comes out as gems toward side; the save
    // marks that the money came out.
    void SpillMoney(float side);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    MimicBall* Ball() const;

    // The level's current pet (null when none); the friendly companion reads it.
    static inline MimicPetNPC* s_pInstance = nullptr;

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_soundEmitter;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzVec3 m_bodyHalf;
    qzVec3 m_home;
    qzEntityRef m_ball;
    float m_stateTimer = 0.0f;
    int32_t m_action = 0;
    float m_actionTimer = 0.0f;
    int32_t m_money = kMoney;
    uint8_t m_actionDone[5] = {};

private:
    void Sound(int32_t eventId, float volume = 1.0f);
    void Kick(float vx, float vy);
    void StrikeBallUp();
    bool BallWithin(float dx, float dy) const;
    void TurnTowardBall();
    int32_t m_jumpFrom = -1;
};
