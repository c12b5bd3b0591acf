#pragma once
// The bottle of cards the crowned hero throws: a small physics character that flies, bounces back off walls and
// bursts on the floor, on hitting anything or when struck, setting off a grid of small explosions. Flag bits:
// 1 strong (a hurting burst), 2 flagged hit, 4 wide burst. The thrower sets the launch velocity after building it
// and links it under the root.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class CardBottle : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr const char* kBank = "playerKing/cardBottle.anb";
    enum : int32_t { kStateFlight = 0, kStateBurst = 1 };
    enum : uint32_t { kFlagStrong = 1, kFlagFlagged = 2, kFlagWide = 4 };
    static constexpr float kBurstLife = 0.7f;
    static const HitDesc kFlightHit, kBurstHit;

    // position: where it is made; fallback: where it goes when that is blocked (the thrower's position).
    CardBottle(qzEnv* env, const qzVec3& position, const qzVec3& fallback, uint32_t flags);
    ~CardBottle() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // The half extents the burst covers.
    qzVec3 BurstHalfExtents() const;

    qzVec3 m_thrower;
    uint32_t m_bottleFlags;
    qzVec3 m_launchVelocity;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzSoundEmitter m_sound;
    qzStateMachine m_stateMachine;
    CombatCore m_combat;

private:
    void Arm(const HitDesc& row);
    void Burst();
};
