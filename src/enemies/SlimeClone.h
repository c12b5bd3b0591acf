#pragma once
// Built by the object factory for SLIME_CLONE (94), and dropped from above by scripted scenes (the hop-in flag:
// it starts with a random hop). A one-hit slime shaped like the armoured hero that runs after the nearest hero
// and copies him: it digs at him within reach, jumps when he jumps, hops, and drops on him with a down-thrust.
// The creation direction's x sign is its facing.
#include <cstdint>

#include "enemies/Enemy.h"

class WaterDetector;
class qzPhysicsCharacter;

class SlimeClone : public Enemy {
public:
    enum : int32_t {
        kStateChase = 15,
        kStateTurnBack = 17,
        kStateDig = 18,
        kStateJump = 19,
        kStateHop = 20,
        kStateFall = 21,
        kStateDownThrust = 22,
        kStateHopIn = 23,
    };
    enum : int32_t { kAbilityDig = 0x2, kAbilityJumpCopy = 0x8, kAbilityDownThrust = 0x10 };
    static constexpr const char* kBank = "enemies/slimeClone.anb";
    static constexpr int32_t kAbilities = kAbilityDig | kAbilityJumpCopy | kAbilityDownThrust;
    static constexpr float kRunPush = 9.75f;
    static constexpr float kJumpSpeed = 36.0f, kHopSpeed = 28.0f;
    static constexpr uint32_t kHopCategory = 0x8000;

    SlimeClone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction, int32_t hopIn);

    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    bool IsScriptedDrop() const { return m_hopIn; }

    bool m_hopIn = false;
    int32_t m_abilities = kAbilities;
    float m_attackCooldown = 0.0f;
    WaterDetector* m_pWaterDetector = nullptr;
    float m_turnTimer = 0.0f;
    bool m_hitCeiling = false;
    float m_jumpHeight = 0.0f;
    bool m_thrustHard = false;
    bool m_thrustDrift = true;
    bool m_thrustUsed = false;
    qzVec3 m_anchor;
    bool m_creditsMode = false;

private:
    qzPhysicsCharacter* Body() const;
    float Forward() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void TickCooldown();
    void CheckFall();
    bool IsBlockedAhead() const;
    void TryAbilities();
    void TryDownThrust();
    void Chase();
    void TurnBack();
    void UpdateJump(bool push);
    void CapFall();
    void RestoreContactAttack();
    void StartJump(float speed);
};
