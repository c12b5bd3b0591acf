#pragma once
// The treasure fighter's anchor on its chain of 36 links: fired forward, up or down from the gun point, it flies
// until it meets a wall or floor that way, or a view edge, and hooks; its thrower then has itself pulled to it or
// calls it back. Hit hard, it is emptied and the thrower calls it back; a player it strikes stops it a moment.
// The treasure boss's anchor keeps these state numbers.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class qzTexture;
class SilhouetteComponent;

class btTreasureOstrelAnchor : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateHooked = 1, kStatePulling = 2, kStateReturning = 3, kStateDone = 4 };
    static constexpr int32_t kSegmentCount = 36;
    static constexpr const char* kBattleBank = "battle/btTreasureOstrel.anb";
    static constexpr const char* kEnemyBank = "enemies/treasureOstrel.anb";
    static constexpr uint32_t kBodyMask = 0x287, kHookCategories = 0x287;
    static constexpr uint32_t kStartMask = 0x8285, kStartMaskDown = 0x8287;
    static constexpr float kSpeed = 34.0f, kHeadBack = 2.8f, kHeadDepth = 3.0f, kChainDepth = 3.1f;
    static constexpr float kChainStart = 4.4f, kChainStartSide = 3.2f, kChainStep = 1.6f, kChainHideBehind = 2.4f;
    static constexpr float kStartAhead = 3.0f, kStartDrop = 1.0f, kStartUp = 2.8f;
    static constexpr float kViewAfter = 1.0f / 30.0f, kViewAhead = 2.0f, kViewMargin = 1.0f, kBelowLift = 0.8f;
    static constexpr float kBackMargin = -0.2f, kShakeTime = 0.1333f, kShakeSpread = 0.25f;
    static constexpr float kHookShake = 7.0f, kHookShakeTime = 0.8f;
    static constexpr int32_t kSoundFly = 429, kSoundHookA = 138, kSoundHookB = 322, kSoundReel = 430;
    static constexpr uint32_t kTakesHit = 0x41;

    // root offset: from the owner's position to the chain's root; direction: one of the four axis directions.
    btTreasureOstrelAnchor(qzEnv* env, qzEntity* owner, const qzVec3& rootOffset, const qzVec3& direction,
                           qzTexture* palette);
    ~btTreasureOstrelAnchor() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Calls it back at its own speed, whatever is passed (the boss passes its own).
    void Retract(float speed);
    void StartPull() { m_stateMachine.RequestState(kStatePulling); }
    int32_t GetState() const { return m_stateMachine.GetState(); }
    float GetStateTime() const { return m_stateMachine.GetStateTime(); }
    qzVec3 Root() const;
    // The point lies behind the root along the shot by more than -margin.
    bool IsBackAtRoot(const qzVec3& point, float margin) const;
    qzVec3 SegmentPosition(int32_t i) const;
    void UpdateChain();
    bool IsHorizontal() const { return m_direction.x != 0.0f; }
    bool IsFrozen() const { return m_core.m_stunTime > 0.0f && m_landed; }

    float m_speed = kSpeed;
    qzAnimComponent* m_pHead = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzEntityRef m_owner;
    qzVec3 m_rootOffset;
    qzAnimComponent* m_segments[kSegmentCount] = {};
    qzVec3 m_direction;
    qzVec3 m_travel;
    uint8_t m_hookShake = 1;
    uint8_t m_aimHits = 0;
    uint8_t m_landed = 0;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_core;
    SilhouetteComponent* m_pSilhouette = nullptr;

private:
    void Travel(float sign);
    qzVec3 m_lastOwnerPosition;
};
