#pragma once
// A bomb that sits idle until struck or caught in an explosion, then lights its fuse, bounces about as a heavy
// character, and after its fuse has played out explodes into a cross of explosions, shakes the camera and
// flashes the screen. It may be created lit, launched, or made a contact bomb that explodes when its own
// attack touches something. Built by the object factory for BOMB (52).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/ScreenFlash.h"
#include "stage/LevelObject.h"
#include "objects/WindListener.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class Bomb : public LevelObject, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    enum State : int32_t { kStateIdle = 0, kStateLit = 1, kStateExploding = 2 };

    static constexpr uint32_t kObjectType = 52;
    static constexpr float kHalfExtent = 0.7995f;
    static constexpr float kGravityY = -96.0f;  // three times the world's
    static constexpr float kMass = 10000.0f;
    static constexpr uint32_t kCollisionMask = 0x82c7;
    static constexpr float kDepth = 0.75f;
    static constexpr float kFlashDepthOffset = 11.0f;
    static constexpr float kFlashTime = 0.5f;
    static constexpr float kShake = 7.0f;
    static constexpr float kShakeTime = 0.5f;
    static constexpr float kContactShakeTime = 0.15f;
    static constexpr int32_t kLitPlays = 8;
    static constexpr int32_t kFreshLitPlays = 6;  // lit at creation, or a contact bomb
    static constexpr float kHop = 24.0f;
    static constexpr float kLitGrace = 0.4f;   // seconds a freshly lit bomb ignores hits
    static constexpr float kIdleGrace = 0.5f;  // seconds a new idle bomb ignores hits
    static constexpr int32_t kSoundExplode = 128;
    static constexpr int32_t kSoundLand = 129;
    static constexpr float kContactDropSpeed = -20.0f;
    static constexpr float kCeilingBounce = -4.0f;
    static constexpr uint32_t kPlayerTypeAlchemist = 1;

    // From a level node (the factory) or from code (spawnPoint null).
    Bomb(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, bool lit, int32_t playerIndex);
    ~Bomb() override;

    void SetLaunchVelocity(float vx, float vy, float vz);
    void MakeContactBomb();

    int32_t GetState() const { return m_stateMachine.GetState(); }

    // CombatListener
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // Contacts
    void OnContactBegin(const qzContactInfo& info) override;

    bool m_bHitByPlayerBomb = false;
    ScreenFlash m_screenFlash;
    bool m_bStruck = false;
    WindListener m_windListener;
    int32_t m_litPlays = kLitPlays;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    qzPhysicsCharacter* m_pPhysics = nullptr;
    bool m_bContactBomb = false;
    bool m_bLaunchPending = false;
    bool m_bLandSoundDone = false;
    bool m_bLandSoundOnce = false;

private:
    void Explode();
    void LightIfIdle();
    void Knock(const HitInfo& hit, float speedX, float speedY);
    bool IsAlchemistCampaign() const;
};
