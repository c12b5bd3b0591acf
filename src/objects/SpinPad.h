#pragma once
// A solid pad that throws a hero landing on its top upwards: the hero bounces itself with the pad's speed and
// decay; the pad only plays its "depress" sequence, at double speed when struck. It never takes damage. Built
// by the object factory for SPIN_PAD (269).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;

class SpinPad : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Rest = 0, kState_Pressed = 1, kState_Struck = 2 };
    static constexpr const char* kBank = "objects/spinPad.anb";
    static constexpr uint32_t kCategory = 0x20004;  // a platform (0x4) that heroes bounce on (0x20000)
    static constexpr float kDefaultBounceSpeed = 42.0f;
    static constexpr float kBounceDecay = 0.46666667f;

    SpinPad(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~SpinPad() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzAnimComponent* GetAnim() const { return m_anim; }
    qzPhysicsComponent* GetBody() const { return m_body; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsComponent* m_body = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    // The pad's whole bounce interface: what a hero landing on it bounces with.
    float m_bounceSpeed = kDefaultBounceSpeed;
    float m_bounceDecay = kBounceDecay;

private:
    bool IsHeroOnTop() const;
};
