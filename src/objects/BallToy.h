#pragma once
// A toy ball of the town ball game (BALL_TOY, 183): the host drops it from above (it appears, then falls no
// faster than 7 units/s), heroes knock it about, and it breaks on touching anything. A bonus ball bursts into
// five fragments when hit; a ball without a host (a scene's, or a fragment) falls freely under stronger gravity.
// Built by its host, by scripted scenes and by a bursting bonus ball, never from a level node.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class BallGameHost;

class BallToy : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kState_Free = 0, kState_Appearing = 1, kState_Breaking = 2 };
    static constexpr const char* kBank = "objects/ballToy.anb";
    static constexpr float kHalfSize = 0.45f;
    static constexpr float kMaxFallSpeed = 7.0f;
    static constexpr float kGravity = -9.0f, kRestingGravity = -18.0f;
    static constexpr float kAppearTime = 1.5f;
    static constexpr int32_t kBonusPalette = 9;
    static constexpr int32_t kFragmentCount = 5;
    static constexpr int32_t kHitSound = 278, kBurstSound = 279, kBonusAppearSound = 280;

    BallToy(qzEnv* env, const qzVec3& position, BallGameHost* owner = nullptr, bool bonus = false);
    ~BallToy() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    // Hits knock the ball about; they never break it.
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_body; }

    qzAnimComponent* m_anim = nullptr;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    BallGameHost* m_owner;
    qzStateMachine m_stateMachine;
    bool m_hitThisFrame = false;
    bool m_bonus;
    bool m_resting;   // not dropped by a host
    bool m_fragment = false;
    // A velocity a scene gives before the ball's first update, handed to its body then.
    qzVec3 m_velocity;

private:
    void Burst();
    void Bounce(const HitInfo& hit);
    void LeaveHost();

    qzPhysicsCharacter* m_body = nullptr;
    bool m_launched = false;
};
