#pragma once
// Built by the object factory for SPEAR_VIKING (145): a heavy soldier that keeps its distance. A hero within
// range makes it jump backwards, land and throw spears at a steady rhythm; keys freeze it as a statue until
// then, forbid the jump, make it throw in mid-air or keep its facing. Its spear (SPEAR_VIKING_PROJ, 146, never
// placed) flies straight and breaks on whatever it touches first. With "JUMP_CYCLE" it instead hops between its
// home and a spot behind it on the stage clock, so vikings sharing a cycle and offset jump together.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class SpearViking : public Enemy {
public:
    enum : int32_t { kStateJump = 15, kStateThrow = 16, kStateReady = 17 };
    static constexpr const char* kBank = "enemies/spearViking.anb";
    static constexpr int32_t kPalette = 77;
    static constexpr float kNoJumpRange = 22.0f;
    static constexpr float kFirstThrowWait = 0.2f;
    static constexpr int32_t kSoundJump = 245, kSoundThrow = 198;

    SpearViking(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing);
    ~SpearViking() override;

    void OnFirstUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    bool m_quickFirstThrow = true;
    float m_throwInterval = 1.0f;
    float m_throwTimer = 0.0f;
    float m_jumpDistance = 9.6f;
    Knockback m_knockback;
    float m_range = 6.4f;
    bool m_isStatue = false;
    float m_jumpThrowDelay = 0.0f;
    float m_jumpHeight = 12.0f;
    float m_jumpBackHeight = 12.0f;
    bool m_noJump = false;
    bool m_turnBeforeJump = false;
    float m_jumpCycle = 0.0f;  // seconds; 0 = no timed hop
    qzVec3 m_backSpot;
    qzVec3 m_homeSpot;
    bool m_toBackSpot = true;
    float m_jumpCycleOffset = 0.0f;
    bool m_keepFacing = false;

private:
    qzPhysicsCharacter* Character() const;
    void Launch();
    void Throw();
    // On the stage clock: past the half cycle it hops to the back spot, at the wrap home again.
    void TimedHop();
    float GroundBelow(float x, float y) const;  // the snapped floor height under (x, y), or y
};

class SpearVikingProjectile : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateBroken = 3 };
    static constexpr uint32_t kObjectType = 146;
    static constexpr const char* kBank = "enemies/spearVikingProjectile.anb";
    static constexpr float kSpeed = 30.0f;
    static constexpr int32_t kSoundBreak = 373;

    // Direction 0 down, 1 right, 2 left, 3 up.
    SpearVikingProjectile(qzEnv* env, const qzVec3& position, int32_t direction);
    ~SpearVikingProjectile() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo&) override { Break(); }
    void OnKilled(HitInfo&) override { Break(); }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine{this};
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzSoundEmitter m_sound;
    int32_t m_direction;

private:
    void Break();
};
