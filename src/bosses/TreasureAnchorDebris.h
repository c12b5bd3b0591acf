#pragma once
// The treasure boss's anchor falling off at its defeat: thrown up spinning a quarter turn every 0.2 s, it hovers
// a moment (still in the air when far from the first hero, rising slowly above a near one), falls, and lands
// with a thud and a spray of coins, then lies on the floor. In the round-table look it falls without landing
// effects. It has no combat and never removes itself.
#include <cstdint>

#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzParticleEffectComponent;
class qzPhysicsCharacter;

class TreasureAnchorDebris : public qzEntity, public StateListener {
public:
    enum : int32_t { kStateThrown = 0, kStateHover = 1, kStateFall = 2, kStateLying = 3 };
    static constexpr uint32_t kBankRow = 62;
    static constexpr float kSpinPeriod = 0.2f;
    static constexpr float kNear = 2.4f;
    static constexpr float kRise = 1.0f;
    static constexpr float kHoverTime = 0.6f;
    static constexpr float kThrownGravity = -32.0f, kFallGravity = -64.0f;
    static constexpr float kCoinDrop = 1.6f;
    static constexpr int32_t kSoundLandA = 432, kSoundLandB = 138;

    TreasureAnchorDebris(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float angle, bool roundTable);
    ~TreasureAnchorDebris() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    float m_spinTimer = kSpinPeriod;
    qzSoundEmitter m_soundEmitter;
    qzParticleEffectComponent* m_pCoinFlip = nullptr;
    uint8_t m_roundTable = 0;

private:
    void QuarterTurn();
    void BounceOffWalls();
    // Horizontal distance to the first active hero; none counts as far.
    bool IsNearFirstPlayer() const;
};
