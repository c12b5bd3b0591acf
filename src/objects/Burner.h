#pragma once
// A solid block with a gas nozzle whose flame hurts heroes. It burns on a fixed cycle phased on the stage clock
// ("TIMEOFF" above 0), fires after a hero has stood on it (step-on), or burns while a valve named by "VALVE"
// rests. It can be turned to any angle and ride a moving platform named by "PLATFORM". Built by the object
// factory for BURNER (99).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/MovingRoomRider.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class Burner : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Off = 0, kState_Delay = 1, kState_Intro = 2, kState_Burning = 3, kState_Outro = 4 };
    static constexpr const char* kBank = "objects/burner.anb";
    static constexpr uint32_t kObjectType = OBJECTTYPE_BURNER;
    static constexpr float kIntroTime = 0.3f, kOutroTime = 0.2f;
    static constexpr float kDelayTime = 0.064f;  // the reaper's step-on burner waits this much longer
    static constexpr int32_t kTimedPalette = 119, kStepPalette = 120;
    static constexpr int32_t kFireSound = 455;
    static constexpr float kHearMargin = 3.0f;
    static constexpr uint32_t kCategory = 4;
    static constexpr uint32_t kHeroCategory = 8;

    Burner(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation);
    ~Burner() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: it is never hit.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsTimed() const { return m_cycle > 0.0f; }
    qzPhysicsCharacter* GetBody() const { return m_body; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    MovingRoomRider m_roomFollower{this};
    qzSoundEmitter m_sound;
    float m_timeOn = 0.5f;
    float m_timeOff = 0.0f;  // 0 or less: step-on
    float m_onTime = 0.5f;   // standing time that fires a step-on burner
    float m_introTime = kIntroTime;
    float m_outroTime = kOutroTime;
    float m_carry = 0.0f;  // time carried over from the last state, so the cycle keeps no drift
    float m_standTime = 0.0f;
    float m_startPhase = 0.0f;  // time spent in the first state at construction, until the first entry
    float m_cycle = 0.0f;       // of the timed mode; 0 without one
    const char* m_valveName = nullptr;
    qzEntityRef m_valve;
    const char* m_platformName = nullptr;
    qzEntityRef m_platform;
    qzVec3 m_platformOffset;
    bool m_solid = true;  // false for the small form ("S")

private:
    void ReadKeys(qzSpawnPoint* spawnPoint);
    void BuildBody(const qzVec3& position, const qzVec3& offset);
    void StartTimetable(float offset);
    void JoinPlatform(qzSpawnPoint* spawnPoint, const qzVec3& offset);
    void Ride();
    float ValveRate();
    // True once the time in the state reaches the duration less the carry, the excess being carried on.
    bool Elapsed(float duration);
    void UpdateOff();
    bool IsStoodOn() const;
};
