#pragma once
// One stone block of the ceiling over the shield-bearer's arena. Resting it is scenery: nothing collides with it
// and it neither hurts nor takes hits. A bash pushes it one row (1.6) down, after which it trembles and rests
// again; from the lowest row it falls, hurting the heroes it meets, and bursts in a poof when it touches
// something, is struck down or lands its blow, now and then leaving a small magic jar. After the boss's defeat
// the blocks wait their turn and fall silently, leaving nothing.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class ShieldOstrelBossBlock : public qzEntity, public StateListener, public PhysicsContactListener, public CombatListener {
public:
    enum : int32_t {
        kStateResting = 0,
        kStatePushed = 1,
        kStateTrembling = 2,
        kStateFalling = 3,
        kStateWaiting = 4,
        kStateBurst = 5,
        kStateGone = 6,
    };
    static constexpr const char* kBank = "enemies/shieldOstrelBossBlock.anb";
    static constexpr float kRow = 1.6f;
    static constexpr float kPushTime = 0.5f, kTrembleTime = 0.25f;
    static constexpr float kFallGrace = 0.1f;  // a contact or a kill ends a fall only after this
    static constexpr int32_t kJarItem = 4;     // the small magic jar
    static const HitDesc kHit;

    ShieldOstrelBossBlock(qzEnv* env, const qzVec3& position);
    ~ShieldOstrelBossBlock() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    void OnContactBegin(const qzContactInfo& info) override;
    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage | kHitSurvives | kHitStruckEnemy; }
    void OnKilled(HitInfo&) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    // Requests a state unless it is the current one.
    void Request(int32_t state);
    int32_t GetState() const;

    qzPhysicsComponent* m_pBody = nullptr;
    qzVec3 m_restPos;
    qzCameraShake m_shaker;
    CombatCore m_combat;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pAnim = nullptr;
    float m_fallDelay = 0.0f;
    bool m_bQuiet = false;

private:
    void EndFallAfterGrace();
};
