#pragma once
// The bubbles over a pickup buried in a dig spout under water. The owner's dig-spout state makes them and
// reads whether they burst (out of the water, hit, or the owner left the spout) or were struck.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzObject.h"

class qzAnimComponent;
class qzEnv;
class qzTransformComponent;

class DigPileBubbles : public qzComponent, public CombatListener {
public:
    static constexpr const char* kBank = "objects/digPileBubbles.anb";
    static constexpr float kDepth = 0.5f;
    static constexpr float kMaxAge = 1.0f;
    static constexpr float kHittableAge = 0.25f;  // fresh bubbles are not struck by the hit that dug them up

    DigPileBubbles(qzEnv* env, qzTransformComponent* owner, bool big);
    ~DigPileBubbles() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // Starts the burst once; the core's state flag keeps further hits off.
    void Burst();

    qzEnv* m_env;
    qzTransformComponent* m_owner;
    qzAnimComponent* m_anim = nullptr;
    CombatCore m_combat{this};
    bool m_big;
    float m_age = 0.0f;
    bool m_burst = false;

private:
    bool IsInWater() const;
};
