#pragma once
// The mobile gear ride ("player/mobileGear.anb") the armoured hero throws with relic 6: it flies out packed as a
// small box, unpacks where it lands and waits; a player on its top (or a strike of hit type 2 or 5) starts the
// drive, carrying the rider forward and running enemies over. It vanishes in a puff at a wall crash, when
// squeezed, in a lava pool, after a hit on something that survives, or after 5 s unridden.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class b2Fixture;

class MobileGear : public LevelObject, public CombatListener, public PhysicsContactListener, public StateListener {
public:
    enum State : int32_t {
        kStateThrown = 0, kStateUnpack = 1, kStateWaiting = 2, kStateDrive = 3, kStateCrash = 4, kStateVanish = 7,
    };

    static constexpr uint32_t kObjectType = 185;  // MOBILE_GEAR
    static constexpr const char* kBank = "player/mobileGear.anb";
    static constexpr int32_t kRelic = 6;
    static constexpr uint32_t kAchievementKills = 28;
    static constexpr uint8_t kKillsForAchievement = 5;
    static constexpr uint32_t kSolidMask = 0x82c7;
    static constexpr uint32_t kPackedMask = 0x82e7;
    static constexpr uint32_t kPlayerCategory = 0x8;
    static constexpr uint32_t kDeadlyLavaCategory = 0x20;
    static constexpr float kWaitTime = 5.0f, kCrashTime = 0.9f, kLandDelay = 0.1f;
    static constexpr float kThrowSpeedX = 4.0f, kThrowSpeedY = 10.0f;
    static constexpr float kDriveSpeed = 12.0f, kDriveRampTime = 0.5f, kDriveRampDelay = 0.2f;
    static constexpr float kHopSpeed = 19.0f, kHopFall = 20.0f, kHopFloor = -18.0f;
    static constexpr int32_t kSoundUnpack = 332, kSoundDrive = 335, kSoundCrash = 336, kSoundHop = 245;
    static constexpr int32_t kSoundVanish = 242;
    static const HitDesc kGearBodyHit;
    static const HitDesc kGearDriveHit;

    MobileGear(tqEnv* env, const qzVec3& position, float facing, int32_t playerIndex);
    ~MobileGear() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    // PhysicsContactListener.
    void OnContactBegin(const qzContactInfo& info) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine{this};
    qzPhysicsCharacter* m_pCharacter = nullptr;
    CombatCore m_core{this};
    qzSoundEmitter m_sound;
    qzTween m_driveTween;
    b2Fixture* m_packedFixture = nullptr;
    b2Fixture* m_bodyFixture = nullptr;
    uint8_t m_killCount = 0;
    qzVec3 m_restOffset;
    qzCameraShake m_jitter;
    float m_hopSpeed = 0.0f;
    uint8_t m_airborne = 0;
    int32_t m_playerIndex;
    SilhouetteComponent m_silhouette;

private:
    float Forward(float x) const { return IsFacingLeft() ? -x : x; }
    void Jitter(float dt);
    void Puff(qzEntity* effect);
    bool IsSqueezed() const;
    static bool DialogueHoldsTheGame();
};
