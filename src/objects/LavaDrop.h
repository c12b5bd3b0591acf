#pragma once
// Built by the object factory for LAVA_DROP (65) and LAVAGOO_DROP (265): a drop of lava that forms under a
// ceiling, falls at a fixed speed with its attack armed and splashes where it lands. A hero's strike ends it in a
// magma splash. Both kinds report LAVA_DROP; the goo kind only wears the goo palette.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;

class LavaDrop : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kState_Forming = 0, kState_Falling = 1, kState_Splashing = 2, kState_Struck = 3 };
    static constexpr const char* kBank = "objects/lavaDrip.anb";
    static constexpr float kHalf = 0.75f;
    static constexpr float kFallSpeed = 21.0f;
    static constexpr uint32_t kBodyMask = 0x82c7;  // ground, platforms, spikes (0x80) and goo (0x200) end the fall
    static constexpr int32_t kGooPalette = 461;
    static constexpr uint32_t kHeroAttackMask = 1;

    LavaDrop(tqEnv* env, const qzVec3& position, bool goo);
    ~LavaDrop() override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsComponent* GetBody() const { return m_body; }
    qzAnimComponent* GetAnim() const { return m_anim; }
    CombatCore& GetCombat() { return m_combat; }

    bool m_goo;

private:
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzPhysicsComponent* m_body = nullptr;
    qzAnimComponent* m_anim = nullptr;
};
