#pragma once
// The armoured hero's clockwork-tower flyby: once the tinker is on screen the armorer and tolvin gesture and the
// children romp; at 9 s the tinker jumps back from his robot, which chases him until he trips and lands flat
// while the children flee.
#include "cinema/CinemaEvent.h"
#include "qzVec3.h"

class NPC;

class CinemaEventArmorer : public CinemaEvent {
public:
    enum Slot : int32_t { kBoy, kGirl, kArmorer, kTolvin, kTinker, kBot, kSlots };
    static constexpr float kJumpAt = 9.0f;
    static constexpr float kBotTopSpeed = 10.0f;
    static constexpr int32_t kMaxNpcs = 30;

    CinemaEventArmorer(CameraController* owner, tqEnv* env);
    void Update(float dt) override;

    qzVec3 m_landing;
    qzVec3 m_botHome;
    bool m_kidsRunning = false;
    bool m_kidsFleeing = false;
    int32_t m_step = 0;
    NPC* m_crew[kSlots] = {};
    float m_crewTimer[kSlots] = {};
    qzVec3 m_crewVelocity[kSlots];
    qzVec3 m_crewAccel[kSlots];
    int32_t m_crewCount = 0;
    bool m_initialised = false;

private:
    void FindCrew();
    void SetUp();
    void UpdateElders(float dt);
    void UpdateKids(float dt);
    void Move(float dt);
    void RunScript();
};
