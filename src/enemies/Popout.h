#pragma once
// Built by the object factory for POPOUT (54): a turret hiding in the ground. It stays down while a hero stands
// close over it, pops up (low or high, at random) once the hero keeps away, fires one volley toward the hero and
// ducks again. Hidden it takes no damage, but a kind-5 hit forces it out, high and fast. Its shots are
// `PopoutProjectile`s, never placed in levels.
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "enemies/Enemy.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class Popout : public Enemy {
public:
    enum : int32_t {
        kStateHiding = 15,
        kStateRising = 16,
        kStateShooting = 17,
        kStateSinking = 18,
    };
    static constexpr const char* kBank = "enemies/popup.anb";
    static constexpr uint16_t kPaletteIndex = 26;
    static constexpr float kLowPop = 0.75f, kHighPop = 1.5f;
    static constexpr float kHideTime = 1.5f;
    static constexpr float kShotSpeed = 12.0f, kHighShotLift = 15.0f;

    Popout(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;

    // The nearest hero is within 14 vertically, at most 2.5 below it and within 6 either side.
    bool IsPlayerInReach();

    float m_digHitTime = 0.0f;
    qzVec3 m_homePosition;
    qzVec3 m_moveFrom, m_moveTo;
    qzTween m_moveTween;
    bool m_lowPop = false;
    float m_hideTime = kHideTime;
    bool m_keepFacing = false;
    bool m_poppedUnderCeiling = false;

private:
    void StartMove(const qzVec3& to, float duration);
    // Advances the move; true once it is done.
    bool Move();
    bool TouchesCeiling() const;
    float PopHeight() const { return m_lowPop ? kLowPop : kHighPop; }
    void FireIfShootFrame();
};

class PopoutProjectile : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateBursting = 1 };
    static constexpr const char* kBank = "objects/popupProj.anb";
    static constexpr float kRiseTime = 0.1f;
    static constexpr int32_t kBurstSound = 451;

    PopoutProjectile(qzEnv* env, const qzVec3& position, const qzVec3& launchVelocity);
    ~PopoutProjectile() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo&) override { Burst(); }
    void OnKilled(HitInfo&) override { Burst(); }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzVec3 m_launchVelocity;

private:
    void Burst();
};
