#pragma once
// A blob of goo that drips from a goo spout, falls and sits on the ground; a hero's strike sends it rolling.
// A rolling blob keeps pushing against other blobs, melts on anything else or once it rolls out of view, and
// otherwise rests after a short roll. Built for GOO_BALL (63), in practice by the goo spout.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/EndlessSpawnerLink.h"
#include "objects/WindListener.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class GooBall : public LevelObject, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    enum State : int32_t {
        kState_Resting = 0,
        kState_Rolling = 1,
        kState_Dripping = 2,
        kState_Vanishing = 3,
        kState_Dissolving = 4,
    };
    static constexpr const char* kBank = "objects/gooDrip.anb";
    static constexpr uint32_t kObjectType = OBJECTTYPE_GOO_BALL;
    static constexpr int32_t kStateDripped = kState_Dripping;  // what the goo spout asks of a new blob
    static constexpr int32_t kSound = 221;
    static constexpr uint32_t kCategory = 0x200, kMask = 0x86e7;
    static constexpr uint32_t kHeroCategory = 8, kDeathCategory = 0x20, kGooCategory = 0x400;
    static constexpr uint32_t kGooFlag = 0x400;  // on the defence: slash lanterns touching it are coated
    static constexpr float kGravity = -96.0f;
    static constexpr float kRollSpeed = 12.0f, kFastRollTime = 0.45f, kSlowing = 10.0f, kSlowStart = 9.55f, kRestTime = 0.6f;
    static constexpr float kVanishTime = 0.2f;
    static constexpr float kViewMargin = 1.0f;
    static constexpr float kMaxFallSpeed = 34.0f;
    // The body's behaviour word: heroes may land on the blob, and in the air it does not snag on floors below.
    static constexpr uint32_t kBodyFlags = 0x80, kAirborneFlag = 1u << 20;

    GooBall(tqEnv* env, const qzVec3& position);
    ~GooBall() override;

    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_physics; }

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // PhysicsContactListener.
    void OnContactBegin(const qzContactInfo& info) override;

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_physics = nullptr;
    WindListener m_wind;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    EndlessSpawnerLink m_spawner;
    bool m_landed = false;  // the first landing sounds

private:
    void Dissolve();
    void SetSpeedX(float vx);
    void UpdateRolling(float t);
    void UpdateOnGround();
    void PlayGroundOrFall();
};
