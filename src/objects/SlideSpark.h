#pragma once
// The ground spark (GROUND_SPARK, 187): skids along the ground in front of a sliding attack and hurts what it
// touches; it ends off the ground, at a wall, or when its own attack lands.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class SlideSpark : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateSkid = 0, kStateGone = 1 };

    static constexpr uint32_t kObjectType = 187;
    static constexpr const char* kBank = "effects/slideSpark.anb";
    static constexpr float kSpeed = 19.0f;
    static constexpr float kGrace = 0.1f;  // seconds before the ground and walls count
    static constexpr int32_t kSoundSkid = 330;
    static constexpr int32_t kSoundLanded = 323;
    static const HitDesc kSparkHit;

    // facing > 0 skids right. parentAttack, when given, lends the spark its damage.
    SlideSpark(tqEnv* env, const qzVec3& position, float facing, const HitInfo* parentAttack, uint32_t attackMask,
               int32_t playerIndex);
    ~SlideSpark() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }

    // CombatListener: never hit.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnAttackLanded(CombatCore* target, uint32_t flags) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine{this};
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pPhysics = nullptr;
};
