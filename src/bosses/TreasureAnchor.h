#pragma once
// The treasure boss's anchor on its chain: fired straight in one of four directions, it hooks into a wall, floor
// or ceiling of the categories 0x285 (or hooks where it leaves the view above or below), then waits while its
// owner has itself pulled along the chain (StartPull) or reels it back (Retract). The chain is a row of up to 20
// links from the owner's gun point to the anchor, as many as the distance needs. It hurts players on contact
// and takes hits without effect. The owner reads its state, and kills it when done with it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;

class TreasureAnchor : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateHooked = 1, kStatePulling = 2, kStateRetracting = 3, kStateDone = 4 };
    static constexpr uint32_t kBankRow = 62;
    static constexpr int32_t kChainLinkCount = 20;
    static constexpr float kChainLinkSpacing = 1.6f;
    static constexpr float kSpeed = 34.0f;
    static constexpr float kAirSpeed = 50.0f;
    static constexpr float kLeftChainShortfall = 4.8f;
    static constexpr float kEndOvershoot = 2.0f;
    static constexpr float kViewMargin = -3.2f;
    static constexpr uint32_t kHookMask = 0x285;
    static constexpr int32_t kSoundFire = 429, kSoundHookA = 138, kSoundHookB = 322, kSoundReel = 430;
    static constexpr int32_t kKindIgnored = 28;
    static const HitDesc kAnchorHit;

    // offset: the owner anim's gun point; direction: one of the four axis directions.
    TreasureAnchor(qzEnv* env, qzEntity* owner, const qzVec3& offset, const qzVec3& direction);
    ~TreasureAnchor() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override { return hit.desc.attackKind == kKindIgnored ? 0u : kHitDamage; }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    void StartPull();
    // A speed of 0 or less keeps the previous reel speed.
    void Retract(float speed);
    float GetHookedTime() const;
    void UpdatePlacement();

    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsHorizontal() const { return m_direction.x != 0.0f; }
    // The chain's base: the owner's position plus the offset, wrapped by a screen-wrap area.
    qzVec3 ChainBase() const;
    int32_t ShownLinks() const;

    float m_speed = kSpeed;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pBody = nullptr;
    CombatCore m_combatCore;
    qzSoundEmitter m_soundEmitter;
    qzEntityRef m_owner;  // reads empty once the owner is gone; the anchor then keeps its last base
    qzVec3 m_offset;
    qzAnimComponent* m_chainLinks[kChainLinkCount] = {};
    qzVec3 m_direction;
    qzVec3 m_displacement;
    float m_retractSpeed = kSpeed;

private:
    void RequestState(int32_t state);
    bool HasPassedEnd() const;
    qzVec3 m_lastOwnerPosition;
    float m_lastOwnerFacing = 1.0f;
};
