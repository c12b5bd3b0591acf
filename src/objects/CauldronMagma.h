#pragma once
// A glob of magma tipped out of a pouring cauldron: it falls at a steady speed, burns what it touches, splashes
// when it lands on the ground or on a lantern's flame and goes once it has fallen below the view.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;
class tqEnv;

class CauldronMagma : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kState_Falling = 0, kState_Landed = 1 };
    static constexpr const char* kBank = "objects/cauldron.anb";
    static constexpr float kFallSpeed = 24.0f;
    static constexpr float kBelowView = 1.5f;
    static constexpr int32_t kSoundPour = 281, kSoundLand = 282;
    static constexpr uint32_t kLanternResponse = 0x4001;

    CauldronMagma(tqEnv* env, const qzVec3& position);
    ~CauldronMagma() override;

    // CombatListener: it cannot be hit.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzPhysicsComponent* m_pPhysics = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combatCore{this};
    qzSoundEmitter m_sound;
};
