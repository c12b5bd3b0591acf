#pragma once
// A small flying boat the heroes stand on: a heavy platform body that flies a closed loop (patrol), flies
// straight (move) or stays put. A cannonball or a special hit wrecks it into pieces and poofs. Built by the
// object factory for FLYING_SKIFF (277) and, through it, by endless spawners; in the flying-machine flyby a
// skiff whose node has "WAIT" is held hidden for the scene's cue.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/EndlessSpawnerLink.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class FlyingSkiff : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Flying = 0, kState_Sinking = 1, kState_Wrecked = 2, kState_FlybyWait = 3 };
    enum Behaviour : int32_t { kBehaviour_None = 0, kBehaviour_Move = 1, kBehaviour_Patrol = 2 };
    static constexpr const char* kBank = "objects/flyingSkiff.anb";
    static constexpr float kTile = 1.6f;
    static constexpr float kDefaultPeriod = 10.0f, kDefaultPatrol = 8.0f, kMoveSpeed = 8.0f;
    static constexpr float kMass = 10000.0f;         // riders cannot push it
    static constexpr float kHitBelowViewTop = 3.2f;  // nearer the top a hit would wreck it unseen
    static constexpr uint32_t kCategory = 4, kIcyCategory = 0x804, kSinkMask = 0x82c7;
    static constexpr uint32_t kSpecialHitFlag = 0x10;
    static constexpr int32_t kSoundWreck = 193, kSoundWreckDebris = 364;
    static constexpr float kWreckShakeIntensity = 9.0f, kWreckShakeTime = 0.3f;
    static constexpr float kSinkFloor = -1.65f;

    FlyingSkiff(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~FlyingSkiff() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: the skiff takes no damage; any hit it answers wrecks it.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo&) override { m_wrecked = true; }

    // The deck the heroes (and a boss's riders) stand on.
    qzVec3 GetRiderPosition() const;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_body; }
    // Where a patrol puts the skiff t seconds into its loop. A period of 0 leaves that axis at the centre.
    qzVec3 PatrolTarget(float t) const;

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    EndlessSpawnerLink m_spawner;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    bool m_noHit = false;
    bool m_heldForCue = false;  // flyby: kept hidden until the scene's cue
    float m_wait = 0.0f;        // flyby: seconds hidden after the cue
    bool m_airshipMode = false;
    bool m_reacts = true;
    bool m_wrecked = false;
    int32_t m_behaviour = kBehaviour_None;
    qzVec3 m_patrolCentre;
    float m_periodX = kDefaultPeriod, m_periodY = kDefaultPeriod;
    float m_phase = 0.0f;
    float m_patrolWidth = kDefaultPatrol, m_patrolHeight = kDefaultPatrol;

private:
    void ReadKeys(qzSpawnPoint* spawnPoint);
    void UpdateFlying();
    void UpdateSinking();
    void UpdateFlybyWait();
    void EnterWrecked();
    float ViewTop() const;
};
