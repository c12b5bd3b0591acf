#pragma once
// The digging boss's three small projectiles, plain entities with one layout (MoleProjectile): a player strikes
// each back with attack kind 5 or 26 once it has flown 0.1 s.
// - PileFlamingRock: one of the five rocks a bursting dig pile flings; straight, no gravity; struck, it vanishes
//   with a spark.
// - MoleFlamingRock (MOLE_OSTREL_PROJ, 180): the lava shot's falling rock, thrown in mirrored pairs under gravity
//   -64. Struck back, a returnable one turns and hurts enemies (the boss lets only this hurt it during the lava
//   shot); any other flies back 1.3 times as fast and harms nothing.
// - MoleSlideSpark: a spark the sliding boss kicks up, falling under gravity -40; struck, it turns and hurts
//   enemies, and keeps falling.
// Each leaves 3 units beyond the view (the struck spark only sideways or up).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class MoleProjectile : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr float kStrikeDelay = 0.1f;
    static constexpr float kViewMargin = 3.0f;
    static constexpr uint16_t kBossPalette = 42;
    static constexpr uint32_t kStruckFlag = 0x80000;
    static const HitDesc kRockHit;

    MoleProjectile(qzEnv* env, const char* bank, const char* sequence, float depth, const qzVec3& position,
                   const qzVec3& velocity);
    ~MoleProjectile() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    // A non-lethal hit counts as a lethal one.
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state);
    virtual int32_t GoneState() const = 0;
    // A strike-back hit (kind 5 or 26) that comes late enough and outside the struck or gone state.
    bool IsStrikeBack(const HitInfo& hit, int32_t struckState) const;
    bool IsOutsideView() const;
    void Spark();
    void StartFlying();
    // The palette of the live digging boss, or kBossPalette without one.
    static uint16_t BossPalette();

    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzVec3 m_velocity;
};

class PileFlamingRock : public MoleProjectile {
public:
    enum : int32_t { kStateFlying = 0, kStateGone = 1 };
    static constexpr const char* kBank = "objects/flamingRock.anb";

    PileFlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    int32_t GoneState() const override { return kStateGone; }
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
};

class MoleFlamingRock : public MoleProjectile {
public:
    enum : int32_t { kStateFlying = 0, kStateStruck = 1, kStateGone = 2 };
    static constexpr const char* kBank = "objects/flamingRock.anb";
    static constexpr float kGravity = -64.0f;
    static constexpr float kDepth = 0.7f;
    static constexpr uint16_t kReturnablePalette = 9;
    static constexpr float kReturnSpeedUp = 1.3f;

    MoleFlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool returnable);
    int32_t GoneState() const override { return kStateGone; }
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    bool m_returnable;
};

class MoleSlideSpark : public MoleProjectile {
public:
    enum : int32_t { kStateFlying = 0, kStateStruck = 1, kStateGone = 2 };
    static constexpr const char* kBank = "enemies/moleOstrelSlideSpark.anb";
    static constexpr float kGravity = -40.0f;

    MoleSlideSpark(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    int32_t GoneState() const override { return kStateGone; }
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
};
