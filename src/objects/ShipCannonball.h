#pragma once
// The background airship's shot: launched up out of the ship, it rises out of view and after its rise time
// comes down at the drop position the ship chose, as a big cannonball sprite falling straight down, or
// replaced by a level cannonball or a bomb that does the falling. Slashes cut it in two halves that drift
// apart, blink and vanish in two puffs.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;

// What the ship gives its shot; the shot copies it whole.
struct ShipCannonballParams {
    qzVec3 m_start;
    int32_t m_dropKind = 0;  // 1: the fall is a cannonball; 0: a bomb
    qzVec3 m_riseVelocity;
    qzVec3 m_fallVelocity;
    qzVec3 m_dropPosition;
    float m_riseTime = 0.0f;
    qzVec3 m_anchor;  // not zero: the drop x keeps its offset from the nearest player

    void Reset() { *this = ShipCannonballParams(); }
};

class ShipCannonball : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateRising = 0, kStateFalling = 1, kStateCut = 2 };
    enum CutDirection : int32_t { kCutLevel = 0, kCutSameSign = 1, kCutOppositeSign = 2 };
    static constexpr const char* kShipBank = "enemies/propellerOstrelBoat.anb";
    static constexpr const char* kBallBank = "objects/cannonBall.anb";
    static constexpr float kHalf = 1.59f;

    ShipCannonball(tqEnv* env, const ShipCannonballParams& params);
    ~ShipCannonball() override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    void SpawnCutPuffs();
    int32_t GetState() const { return m_stateMachine.GetState(); }

    ShipCannonballParams m_params;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzPhysicsComponent* m_pBody = nullptr;
    qzVec3 m_cutStep;
    float m_blinkTimer = 0.0f;
    int32_t m_cutDirection = kCutLevel;
    qzAnimComponent* m_pSecondHalf = nullptr;
    float m_trackedPlayerX = 0.0f;
    bool m_bigSprite = true;

private:
    void EnterFalling();
    void EnterCut();
    void UpdateCut();
};
