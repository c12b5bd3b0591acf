#pragma once
// The reaper's thrown caltrop: it tumbles out in an arc, rebounds off walls, hops once on the ground (three times
// in a triple-bounce run), then lies still as a floor hazard. A kick sends it flying again; it breaks when it
// damages something or is struck hard, blinks from 7 s and is gone in a puff at 8 s. The thrower stamps its own
// attack owner on m_core and links the caltrop under the root.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class Caltrop : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateTumbling = 0, kStateLying = 1 };

    static constexpr const char* kBank = "playerVorozer/caltrops.anb";
    static constexpr float kHalfSize = 0.4f;
    static constexpr uint32_t kSpawnTestMask = 0x8285;
    static constexpr uint32_t kCollisionMask = 0x82c7;
    static constexpr float kGravityScale = 3.0f;
    static constexpr float kBlinkAge = 7.0f, kLifetime = 8.0f;
    static constexpr float kWallRebound = -0.75f, kGuardRebound = -1.2f;
    static constexpr float kHopSpeed = 12.0f, kKickSpeedX = 12.0f;
    static constexpr int32_t kKindKick = 26, kKindStrike = 1;
    static constexpr uint32_t kNameCodeTripleBounce = 240;  // challenge byte 30, bit 0
    static constexpr uint32_t kLyingHitFlags = 0x400 | 0x100000;
    static constexpr int32_t kSoundBounce = 293, kSoundKick = 292;
    static constexpr int32_t kGuardBreakStates[2] = {27, 29};
    static const HitDesc kCaltropHit;

    Caltrop(qzEnv* env, const qzVec3& position, const qzVec3& fallbackPosition, const qzVec3& velocity,
            int32_t level);
    ~Caltrop() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // A puff where it lies; it is removed at the end of this update.
    void Break();

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo&) override { Break(); }
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo&) override { Break(); }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine{this};
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzSoundEmitter m_sound;
    CombatCore m_core{this};
    SilhouetteComponent m_silhouette;
    int32_t m_level;
    int32_t m_bouncesLeft = 1;
    uint8_t m_keepDirection = 0;

private:
    void FaceAttackAlongVelocity();
    void Bounce();
    void NegateRate();
};
