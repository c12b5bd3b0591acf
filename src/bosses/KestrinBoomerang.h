#pragma once
// The reaper rival's boomerang (KESTRIN_BOOMERANG, 159): flies straight at a fixed speed and rebounds off walls,
// floors, ceilings and bands near the top and bottom of the view, reshaping its angle by its bounce count, until
// the rival catches it. It hurts heroes and cannot be hit; disarmed, it stops colliding and flies off straight.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;

class KestrinBoomerang : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 159;
    static constexpr const char* kBank = "enemies/kestrin.anb";
    enum : int32_t { kStateFlying = 0, kStateDisarmed = 2 };
    static constexpr float kSpeed = 16.0f;
    static constexpr float kViewBand = 4.2f;  // rebounds this far inside the view's top and bottom edges
    // The two throws: flat and fast from "throw2", steep from "throw1" (x follows the thrower's facing).
    static constexpr float kFlatX = 1.5f, kFlatY = -0.1f, kSteepX = 1.0f, kSteepY = -0.9f;

    // No spawn record; faces by the direction's x. The thrower adds it to the root.
    KestrinBoomerang(qzEnv* env, const qzVec3& position, const qzVec3& direction, bool steep);
    ~KestrinBoomerang() override;

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Disarmed, or about to be.
    bool IsDisarmed() const;
    void Disarm();
    // The rebound rules for one update, from the sides touched and whether the view bands were passed.
    void Rebound(uint8_t touching, bool aboveBand, bool belowBand);

    qzStateMachine m_stateMachine;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pBody = nullptr;
    CombatCore m_combat;
    qzVec3 m_dir;
    uint8_t m_bounces = 0;
    bool m_steep;
};
