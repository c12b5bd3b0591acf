#pragma once
// Built by the object factory for CANNONBALL (43) and CANNONBALL_SMALL (44), each time a cannon (an endless
// spawner) fires: the iron ball leaves the cannon's mouth with a flash, flies straight at a constant speed, turns
// solid after a moment so heroes can ride it, hurts what it touches, breaks on a head-on collision and can be cut
// in half by a slash. The airship drops balls straight down.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class Cannonball : public LevelObject, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    enum State : int32_t { kState_Flying = 0, kState_Breaking = 1, kState_Cut = 2 };
    enum Cut : int32_t { kCut_Level = 0, kCut_SameSign = 1, kCut_OppositeSign = 2 };
    static constexpr const char* kBank = "objects/cannonBall.anb";
    static constexpr float kDefaultSpeed = 8.0f;
    static constexpr float kBigHalf = 1.59f;
    static constexpr float kSmallHalf = 0.725f, kSmallHalfZ = 0.8f;
    static constexpr float kSolidAfter = 0.2f;  // seconds of flight before heroes can stand on it
    static constexpr uint32_t kDefaultBodyMask = 3;
    static constexpr uint32_t kBlockCollideMask = 0x8000;
    static constexpr float kHeadOn = 0.5f;  // contact normal along the travel beyond which it breaks
    static constexpr float kCutShakeIntensity = 3.0f, kCutShakeTime = 0.2f;
    static constexpr float kCutPartTime = 0.8f, kCutBlinkFrom = 0.4f, kCutBlinkStep = 0.05f, kCutEnd = 1.0f;
    static constexpr int32_t kFireSound = 144;
    static constexpr int32_t kCutSounds[3] = {328, 243, 672};

    // smallFlag: 1 for CANNONBALL_SMALL; rotation in radians; scale.x < 0 faces left.
    Cannonball(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation,
               int32_t smallFlag);
    ~Cannonball() override;

    // For the airship: straight down at the given speed, ending below the view.
    void SetDropMode(float speed);

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // PhysicsContactListener.
    void OnContactBegin(const qzContactInfo& info) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsComponent* GetBody() const { return m_body; }
    qzAnimComponent* GetAnim() const { return m_anim; }
    qzAnimComponent* GetCutHalf() const { return m_cutHalf; }

    int32_t m_smallFlag;
    float m_speed = kDefaultSpeed;
    qzVec3 m_dirVec;
    float m_hearRange = 0.0f;
    int32_t m_cutKind = kCut_Level;
    qzVec3 m_cutDrift;
    float m_blinkTimer = 0.0f;
    qzVec3 m_halfExtents;
    uint32_t m_bodyMask = kDefaultBodyMask;
    bool m_dropMode = false;

private:
    void Break();
    void Fly();
    void UpdateCut();

    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzAnimComponent* m_anim = nullptr;
    qzAnimComponent* m_cutHalf = nullptr;
    qzSoundEmitter m_sound;
    qzPhysicsComponent* m_body = nullptr;
};
