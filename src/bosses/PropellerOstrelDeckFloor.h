#pragma once
// One breakable half of the propeller boss's deck. It carries heroes as level ground until a hit carrying the
// breaking flag strikes it: then it shows its broken look, stops carrying anyone, throws floor pieces and shakes
// the camera. When the boss's harder variant collapses its deck both halves break together and vanish. The boss
// builds two at the level's points "floor_left" and "floor_right"; they belong to the root and outlive it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;

class PropellerOstrelDeckFloor : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateWhole = 0, kStateBroken = 1 };
    static constexpr const char* kBank = "enemies/propellerOstrelBoat.anb";
    static constexpr uint32_t kBreakFlag = 0x10;  // the hit flag that breaks a segment
    static constexpr int32_t kBreakSound = 364;
    static constexpr float kShake = 7.0f, kHardShake = 10.0f, kShakeTime = 0.4f;

    PropellerOstrelDeckFloor(tqEnv* env, const qzVec3& position);
    ~PropellerOstrelDeckFloor() override;

    uint32_t GetHitResponse(const HitInfo& hit) override { return (hit.desc.flags & kBreakFlag) ? kHitDamage : 0u; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    CombatCore m_combat{this};
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pBody = nullptr;
    qzSoundEmitter m_sound;
};
