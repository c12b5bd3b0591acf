#pragma once
// Built by the object factory for LAUNCH_ROCK (5): a bounce bush two tiles wide resting on the ground. Struck
// from below it shoots up, hovers bobbing through six loops and falls back; struck from above it is slammed down
// (airborne) or hops (resting). The alchemist's bombs burn it once for good: the first burning pays its gems and
// marks its spawn point (value A = 1.0), so it is rebuilt burned and pays no more.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzPhysicsComponent;

class LaunchRock : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t {
        kState_Resting = 0,
        kState_Rising = 1,
        kState_Hovering = 2,
        kState_Falling = 3,
        kState_Burning = 4,
        kState_Burned = 5
    };
    static constexpr const char* kBank = "objects/bounceBush.anb";
    static constexpr float kHalf = 1.0f;
    static constexpr float kGravityScale = 1.5f;
    static constexpr float kMass = 10000000.0f;
    static constexpr float kRiseSpeed = 43.0f, kRiseTime = 0.25f, kRiseState = 1.0f / 3.0f;
    static constexpr float kLaunchSpeed = 28.0f, kSlamSpeed = 20.0f, kHopSpeed = 9.0f;
    static constexpr int32_t kHoverLoops = 6;
    static constexpr float kLandProbe = 0.4f;
    static constexpr int32_t kLaunchSound = 314, kHoverSound = 404, kLandSound = 403;

    // The sign of scale.x is the facing: a mirrored bush pays its gems to the left.
    LaunchRock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale = kUnitScale);
    ~LaunchRock() override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsComponent* GetBody() const { return m_body; }
    qzAnimComponent* GetAnim() const { return m_anim; }
    CombatCore& GetCombat() { return m_combat; }

    qzTween m_riseTween;
    bool m_landingSoundArmed = false;
    bool m_noXMovement = false;

private:
    void Launch();
    void Fall();
    void Burn();
    void LockX();

    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzAnimComponent* m_anim = nullptr;
    qzPhysicsComponent* m_body = nullptr;
};
