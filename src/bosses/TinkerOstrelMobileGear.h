#pragma once
// The tinker's small war machine (arena variant only; never placed by a level node): thrown from the boss as a
// packed box, it unpacks on landing, stands parked, carries the boss while the boss drives it by writing its
// character's velocity and acceleration, lifts the boss on a ratchet column of up to seven bar pieces, and at
// the end loses its lower part or vanishes. It takes no damage; its body and its column strike the heroes while
// the live boss's attack is on.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class SilhouetteComponent;

class TinkerOstrelMobileGear : public qzEntity,
                               public CombatListener,
                               public PhysicsContactListener,
                               public StateListener {
public:
    enum : int32_t {
        kStateThrown = 0,
        kStateUnpack = 1,
        kStateParked = 2,
        kStateDriven = 3,
        kStateLanding = 4,
        kStateOpened = 5,
        kStateVanish = 7,
    };
    static constexpr const char* kBank = "enemies/tinkerOstrelMobileGear.anb";
    static constexpr uint32_t kMaxSegments = 7;
    static constexpr float kSegmentHeight = 1.6f;
    // The highest lift seven bar pieces still cover (an eighth would start at 11.15).
    static constexpr float kMaxLift = 11.1f;
    static constexpr float kColumnHalfWidth = 0.4f, kColumnDepth = 5.0f, kColumnBase = 1.28f;
    static constexpr float kMinColumnHalfHeight = 0.002f;
    static constexpr float kRiderLift = 2.0f;
    static constexpr float kGravity = -64.0f;
    static const HitDesc kBodyHit, kDriveHit, kRatchetHit;

    // facing > 0 faces right. The caller links it under the environment's root entity.
    TinkerOstrelMobileGear(qzEnv* env, const qzVec3& position, float facing);
    ~TinkerOstrelMobileGear() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnContactBegin(const qzContactInfo&) override {}
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Tweens the column to height (clamped to 0..kMaxLift) over duration seconds; it moves in states 2 and 3.
    void RaiseRatchet(float height, float duration);
    // Where the boss sits: the machine's feet + 2.0 up + the lift + the sprite's jitter.
    qzVec3 GetRiderPosition() const;
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    int32_t GetState() const { return m_stateMachine.GetState(); }
    float Lift() const { return m_lift.y; }
    // The boss's handles on the machine's character.
    void SetVelocityX(float vx);
    void SetVelocityY(float vy);
    float VelocityX() const;
    void SetAccelerationX(float ax);
    float AccelerationX() const;
    void SetGravity(float g);
    bool OnGround() const;
    bool TouchingWall() const;

    qzBox* m_pRatchetBox = nullptr;
    qzAnimComponent* m_ratchetSegments[kMaxSegments] = {};
    uint32_t m_segmentCount = 0;
    qzTween m_liftTween;
    qzVec3 m_animOffset;
    qzAnimComponent* m_pTopAnim = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzPhysicsCharacter* m_pRatchetBody = nullptr;
    qzVec3 m_ratchetBoxSize;
    CombatCore m_bodyCore;
    CombatCore m_ratchetCore;
    qzSoundEmitter m_sound;
    b2Fixture* m_packedFixture = nullptr;
    b2Fixture* m_unpackedFixture = nullptr;
    qzVec3 m_restOffset;
    qzCameraShake m_jitter;
    qzVec3 m_lift, m_liftFrom, m_liftTo;
    SilhouetteComponent* m_pSilhouette = nullptr;

private:
    void UpdateRatchet();
    void AdvanceLift();
    void Jitter();
    void ShowSequence(const char* sequence);
    void Poof(const qzVec3& at);
    float m_dt = 0.0f;
};
