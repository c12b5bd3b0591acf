#pragma once
// A cloud of the propeller boss's sky: made by the boss below the view, it rises at the boss's cloud speed
// scaled by its own factor, and once the skiff phase runs it is given up to culling when it passes above the
// camera's centre. Fast clouds (factor above 1) pass in front of the stage. It cannot be hit and touches
// nothing. The creator adds it under the root.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class TorvashCloud : public LevelObject, public CombatListener, public StateListener {
public:
    static constexpr const char* kBank = "objects/clouds.anb";
    static constexpr float kBackDepth = 5.0f;
    static constexpr float kFrontDepth = -5.0f;
    static constexpr float kMinSpeedFactor = 0.75f;
    static constexpr float kSpeedFactorRange = 0.45f;
    static constexpr int32_t kCullWhenOutOfView = 3;

    TorvashCloud(tqEnv* env, const qzVec3& position);
    ~TorvashCloud() override;

    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage; }
    void OnStateEnter() override {}
    void OnStateUpdate() override { UpdateState(); }
    void OnStateExit() override {}
    void UpdateState();

    qzAnimComponent* m_anim = nullptr;
    float m_speedFactor;
    bool m_mayCull = true;
    CombatCore m_combat{this};  // never armed: a cloud has no shapes
    qzStateMachine m_stateMachine{this};
};
