#pragma once
// The combat component of everything that strikes or is struck: health, an attack shape and a defence shape
// that follow the animation's named boxes, the attacks that struck it recently, a stun timer, and the owner's
// listener that decides each hit. The combat manager's tests call the defender's ReceiveHit and the attacker's
// OnAttackLanded / OnAttackClash.
#include <cstdint>

#include "combat/CombatListener.h"
#include "combat/CombatShape.h"
#include "combat/HitInfo.h"
#include "qzObject.h"

class CombatManager;
class HitEffectHook;
class qzAnimComponent;
class qzEntity;
class qzEnv;

struct DamageTimeout {
    float timeLeft = 0.0f;  // seconds
    uint32_t attackId = 0;
};

class CombatCore : public qzComponent {
public:
    static constexpr uint32_t kMaxDamageTimeouts = 24;  // 23 live: one slot is never used
    static constexpr uint32_t kMaxAttackBoxes = 5;
    static constexpr uint32_t kMaxDefenseBoxes = 3;

    // The listener must not be null: FilterHit and OnRepelled use it without a test.
    explicit CombatCore(CombatListener* listener);
    ~CombatCore() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    virtual uint32_t FilterHit(const HitInfo& hit);
    virtual void ModifyHit(HitInfo& hit);
    virtual uint8_t GetStateFlag() const { return m_bIgnoreHits; }
    virtual void ApplyHit(uint32_t flags, HitInfo& hit);

    // May be called again: shapes and the hit-effect hook are made once.
    void Init(qzEnv* env, qzAnimComponent* anim, float health, uint32_t defenseMask, uint32_t attackMask);
    void AttachToCombatManager(qzEnv* env);

    uint32_t ReceiveHit(uint8_t attackBoxIndex, HitInfo& hit);
    // Contact-only attacks: the listener's answer, nothing applied, no timeout.
    uint32_t ReceiveHitNoDamage(uint8_t attackBoxIndex, HitInfo& hit);
    void OnAttackLanded(CombatCore* victim, uint32_t flags, const HitInfo& attack, uint8_t attackBoxIndex);
    void OnAttackClash(const HitInfo& otherAttack, CombatCore* other);

    void AddDamageTimeout(const DamageTimeout& entry);
    void AgeDamageTimeouts(float dt);
    bool HasDamageTimeout(uint32_t attackId) const;

    void SetStunTime(float t);
    bool IsStunned() const { return m_stunTime > 0.0f; }
    // Kind 1 never overrides a stronger stop started in the same frame; kind 2 holds the frame longer.
    bool StartHitStop(int32_t kind, qzAnimComponent* pHitStopAnim, float time);

    float GetHealthRatio() const { return m_maxHealth != 0.0f ? m_health / m_maxHealth : 0.0f; }
    void ClampHealthToZero() {
        if (m_health < 0.0f) m_health = 0.0f;
    }

    void SetAttack(const HitDesc& desc);
    HitInfo& GetAttackHitInfo();
    const HitInfo& GetAttackHitInfoConst() const;
    int32_t GetAttackPlayerIndex() const { return GetAttackHitInfoConst().playerIndex; }
    void SetAttackPlayerIndex(int32_t index) { GetAttackHitInfo().playerIndex = index; }
    void SetAttackBoxCount(uint8_t n);
    void SyncAttackToOwner();

    void SetAttackActive(bool active);
    void SetRotateWithAnim(bool rotate);
    void SetAttackMask(uint32_t mask);
    void AddAttackMask(uint32_t mask);
    void RemoveAttackMask(uint32_t mask);
    void ClearAttackMask() { SetAttackMask(0); }
    uint32_t GetAttackMask() const { return m_pAttackShape ? m_pAttackShape->m_teamMask : 0; }
    void SetDefenseMask(uint32_t mask);
    void AddDefenseMask(uint32_t mask);
    uint32_t GetDefenseMask() const { return m_pDefenseShape ? m_pDefenseShape->m_teamMask : 0; }
    // The user byte of both shapes (kept for the owner; the core reads none of it).
    void SetShapeUserValue(uint8_t value) {
        if (m_pAttackShape) m_pAttackShape->m_userValue = value;
        if (m_pDefenseShape) m_pDefenseShape->m_userValue = value;
    }

    bool m_bSecondDefenseList = false;
    float m_health = 1.0f;
    float m_maxHealth = 1.0f;
    uint8_t m_bIgnoreHits = 0;
    uint8_t m_bAttackLanded = 0;
    float m_stunTime = 0.0f;  // seconds
    bool m_bSyncFacing = true;
    bool m_bMinimumDamage = false;
    uint8_t m_bHitStopStarted = 0;
    bool m_bCanClash = false;
    bool m_bScreenWrap = true;
    bool m_bWrapQueryFlag = true;
    int32_t m_hitStopKind = 0;
    uint8_t m_defenseBoxCount = 1;
    uint8_t m_attackBoxCount = 1;
    uint8_t m_landedBoxIndex = 0;
    uint8_t m_hitByBoxIndex = 0;
    DamageTimeout m_rDamageTimeouts[kMaxDamageTimeouts];
    uint8_t m_damageTimeoutCount = 0;
    const char* m_attackBoxNames[kMaxAttackBoxes] = {"attack_collision", "attack_collision2", "attack_collision3",
                                                     "attack_collision4", "attack_collision5"};
    const char* m_defenseBoxNames[kMaxDefenseBoxes] = {"defense_collision", "defense_collision2",
                                                       "defense_collision3"};
    qzEntity* m_pHitSource = nullptr;
    CombatListener* m_pListener;
    AttackShape* m_pAttackShape = nullptr;
    DefenseShape* m_pDefenseShape = nullptr;
    CombatManager* m_pCombatManager = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    HitEffectHook* m_pHitEffectHook = nullptr;

private:
    static bool IsKillingHit(const HitInfo& hit, float health);
    void UnlinkShapes();
};
