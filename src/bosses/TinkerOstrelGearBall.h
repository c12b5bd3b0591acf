#pragma once
// The tinker boss's gear ball: a bouncing bomb fired from the walking machine's cannon. It bounces on floors,
// turns at walls, flashes when its fuse runs out and bursts into four explosions; bats of some player attacks
// send it back, but no hit destroys it. In the arena variant a wall bursts it at once, harmlessly.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class TinkerOstrelGearBall : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateFlashing = 1, kStateBurst = 2 };
    static constexpr float kFuse = 1.5f, kArenaFuse = 1.1f;
    static constexpr float kFlashTime = 1.5f;
    static constexpr float kBounceSpeed = 32.0f, kGravity = -80.0f;
    static constexpr int32_t kSoundBounce = 422, kSoundBurst = 423;
    static constexpr uint16_t kFlashPalette = 64;
    static const HitDesc kHit;

    // The caller links it under the root entity and may then lengthen m_fuse.
    TinkerOstrelGearBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~TinkerOstrelGearBall() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzVec3 Velocity() const;

    float m_fuse = kFuse;
    float m_flashSpeed = 0.0f;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_core;
    qzSoundEmitter m_sound;
    bool m_damaging = true;
    bool m_arenaVariant = false;

private:
    float m_dt = 0.0f;
};
