#pragma once
// A tea cup (kind 0, a falling arc, thrown as the hat boss falls) or saucer (kind 1, a straight line, thrown as it
// rises): it shatters on anything it touches, on a hit, or near the room's floor or sides. It has no physics body.
#include <cstdint>

#include "bosses/HatOstrelJavelin.h"

class HatOstrelTeaCup : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr const char* kBank = "enemies/hatOstrelTeaCup.anb";
    enum : int32_t { kKindCup = 0, kKindSaucer = 1 };
    enum : int32_t { kStateFlying = 0, kStateBroken = 1 };
    static const HitDesc kHit;

    HatOstrelTeaCup(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);
    ~HatOstrelTeaCup() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    int32_t m_kind;
    qzBox m_roomBox;
    qzVec3 m_velocity;
    qzVec3 m_accel;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;

private:
    float m_dt = 0.0f;
};
