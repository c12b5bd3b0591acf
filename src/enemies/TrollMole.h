#pragma once
// The burrowing creature a dug-out troll pile lets out. Not placed in levels: the pile builds it at its own
// position with a facing value. It pops out with a hop away from its facing, cannot be hurt and hurts nobody
// until it lands, then runs straight ahead, turning back at walls.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class TrollMole : public Enemy {
public:
    enum : int32_t { kStatePopOut = 15, kStateRun = 16 };
    static constexpr const char* kBank = "enemies/trollMole.anb";
    static constexpr float kHopBack = 10.0f, kHopUp = 18.0f;
    static constexpr float kRunSpeed = 16.0f;
    static constexpr float kTurnDelay = 0.1f;  // running time before a wall may turn it
    static constexpr int32_t kRunSound = 277;

    // facing > 0 turns it to face left.
    TrollMole(tqEnv* env, const qzVec3& position, float facing);
    ~TrollMole() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;

private:
    qzPhysicsCharacter* Character() const;
    SilhouetteComponent m_silhouette;
};
