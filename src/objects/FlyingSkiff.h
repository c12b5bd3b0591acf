#pragma once
// A small flying boat the heroes stand on: a heavy platform body that follows its node's "PATH", flies a closed
// loop (patrol), flies straight (move) or stays put; its crew sweats while it is stood on. A cannonball or a
// special hit wrecks it into pieces and poofs. A "rooster" node plays a gag: the crew looks about, tosses a rose
// overboard and the skiff speeds away. Built by the object factory for FLYING_SKIFF (277) and, through it, by
// endless spawners; the propeller boss builds node-less ones for its sky arena (airship mode), whose scroll
// culls them and whose sinking airship sets their sink speed. In the flying-machine flyby a skiff whose node
// has "WAIT" is held hidden for the scene's cue.
#include <cstdint>
#include <memory>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/EndlessSpawnerLink.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class PathMotionComponent;
class qzAnimComponent;
class qzParticleEffectComponent;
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
    static constexpr float kSinkBehindAirship = -0.6f;  // while the boss's airship goes down
    static constexpr float kHalfTile = 0.8f;            // the path offset's steps
    // The rooster gag: seconds to the look, seconds of looking (braking by kTossBrake per second), then the toss.
    static constexpr float kRoosterDelay = 12.5f, kTossTime = 2.5f, kTossBrake = 1.2f;
    static constexpr uint32_t kRoseBankRow = 58;  // the player bank table's row holding "deathRose"
    static constexpr float kRoseGravity = 60.0f, kRoseViewMargin = 5.0f, kRoseDepth = 2.0f;
    static constexpr float kRoseDrawFall = 2.5f, kRoseDrawFloor = -4.0f;  // per second, and its floor
    static constexpr float kAfterTossLift = 2.0f;
    // Flyby depth: far back with "BACK", else spread over the near range.
    static constexpr float kBackDepth = 17.0f, kBackDraw = 17.0f, kBackDrawSpread = 2.9f, kFrontDrawSpread = 8.0f;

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
    PathMotionComponent* GetPathMotion() const { return m_pathMotion; }
    // The tossed rose while it flies, else null.
    qzAnimComponent* GetRose() const { return m_rose.get(); }
    bool IsSweating() const;
    // Where a patrol puts the skiff t seconds into its loop. A period of 0 leaves that axis at the centre.
    qzVec3 PatrolTarget(float t) const;

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    PathMotionComponent* m_pathMotion = nullptr;  // owned; inert without "PATH"
    SilhouetteComponent m_silhouette;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    EndlessSpawnerLink m_spawner;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    bool m_noHit = false;
    bool m_heldForCue = false;  // flyby: kept hidden until the scene's cue
    float m_wait = 0.0f;        // flyby: seconds hidden after the cue
    bool m_needsView = false;  // the scroll cull waits until the skiff has been seen
    bool m_seen = false;
    bool m_airshipMode = false;
    bool m_offsetDown = true;      // the path runs half a tile lower
    bool m_halfTileShift = true;   // and half a tile right; "HALFTILE" clears it
    bool m_reacts = true;
    bool m_wrecked = false;
    int32_t m_behaviour = kBehaviour_None;
    qzVec3 m_patrolCentre;
    float m_periodX = kDefaultPeriod, m_periodY = kDefaultPeriod;
    float m_phase = 0.0f;
    float m_patrolWidth = kDefaultPatrol, m_patrolHeight = kDefaultPatrol;
    float m_roosterTimer = 0.0f;
    float m_tossTimer = 0.0f;
    qzParticleEffectComponent* m_sweat[2] = {nullptr, nullptr};  // owned components: dripping right, left
    qzVec3 m_roseVelocity;

private:
    void ReadKeys(qzSpawnPoint* spawnPoint);
    void SetUpFlyby(qzSpawnPoint* spawnPoint);
    void UpdateAirshipCull();
    void UpdateRooster();
    void TossRose();
    void UpdateRose();
    void UpdateReaction();
    void UpdateFlying();
    void UpdateSinking();
    void UpdateFlybyWait();
    void EnterWrecked();
    float ViewTop() const;

    // Updated by the skiff itself, never listed among its components: it is deleted mid-update.
    std::unique_ptr<qzAnimComponent> m_rose;
    bool m_stoodOn = false;
};
