#pragma once
// The enchantress's energy ball (ENCHANTRESS_BOSS_PROJ, 168, the type her giant form's fireballs share): flies
// with a constant acceleration, turns its sprite to its flight, bursts on a hero, is struck back at her by a
// blow of kind 5 and removes itself once out of view. Fired by the enchantress and by her scene figure.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class EnchantressEnergyBall : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 168;
    static constexpr const char* kBank = "enemies/enchantressEnergyBall.anb";
    enum State : int32_t { kStateFlying = 0, kStateRemoved = 1, kStatePop = 2, kStateDeflected = 3 };
    static constexpr float kStraightenSpeed = 3.0f;  // below this on either axis the ball stops turning
    static constexpr float kStrikeGrace = 0.1f;      // a blow this early in a state does not send it back
    static constexpr float kDeflectSpeedUp = 1.35f;
    static constexpr float kViewHalf = 3.0f;
    static constexpr uint32_t kDeflectedFlag = 0x80000;
    static constexpr uint32_t kPopResponse = 0x4000;

    // Her shot: armed, no acceleration; the lantern ball takes its own bank. The caller adds it to the root.
    static EnchantressEnergyBall* Spawn(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool lantern);

    // The caller may clear m_armed or call MakeFriendly before adding it to the environment's root.
    EnchantressEnergyBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const qzVec3& acceleration,
                          const char* bank = kBank);
    ~EnchantressEnergyBall() override;

    // It strikes the enemy team instead of the heroes and cannot be struck.
    void MakeFriendly();
    int32_t GetState() const { return m_stateMachine.GetState(); }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    CombatCore m_combat;
    SilhouetteComponent m_silhouette;
    qzAnimComponent* m_anim = nullptr;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    uint8_t m_turning = 1;
    uint8_t m_armed = 1;
    uint8_t m_strong = 0;
    uint8_t m_friendly = 0;

private:
    void Turn();
};
