#pragma once
// What a herald's trumpet blows out (a playing card or a confetti piece): it flies outward unseen for its delay
// plus 0.6 s, then shows up at its target as a harmless-to-strike attack. A loose one never shows up again. A
// blow takes no damage but makes it vanish. Plain entities without an object type; the herald adds them under
// the root.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;

class TrumpetBlown : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr float kOutwardTime = 0.6f;
    static constexpr float kOutwardSpeed = 20.0f, kOutwardSpread = 10.0f;
    static constexpr uint32_t kDefenseTeams = 4;
    static constexpr uint32_t kHitsPlayers = 1;

    TrumpetBlown(qzEnv* env, const qzVec3& spawn, const qzVec3& target, bool fromLeft, float delay, bool loose);
    ~TrumpetBlown() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }

    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    qzVec3 m_target;
    uint8_t m_fromLeft;
    qzVec3 m_velocity;
    float m_delay;
    uint8_t m_loose;

protected:
    // The outward velocity: toward the middle from its side and up, spread a little.
    void BeginOutward();
    // One frame of the outward flight; at its end a loose one is removed and the others show up (state 1).
    void StepOutward(float dt);
    // Arms the attack under a fresh id. The core is set up and listed with the entity once; later calls re-arm.
    void Arm(const HitDesc& desc, uint32_t attackMask);

private:
    uint8_t m_armed = 0;
};
