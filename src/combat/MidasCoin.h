#pragma once
// The coin of relic 5 (MIDAS_COIN, 184): thrown by the armoured hero, it rolls along the ground as an attack of
// the thrower's team, bounces up when struck by a kind-5 attack or when its own attack lands (rolling faster
// after that), and vanishes in a puff at a wall, on a kind-6 attack or when it starts inside something.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class SilhouetteComponent;

class MidasCoin : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateSpin = 0, kStatePoof = 1 };

    static constexpr uint32_t kObjectType = 184;
    static constexpr const char* kBank = "player/midasCoin.anb";
    static constexpr float kHalfSize = 0.6f;
    static constexpr float kGravityScale = 2.0f;
    static constexpr uint32_t kCollisionMask = 0x82c7;
    static constexpr uint32_t kStartTestMask = 0x8287;
    static constexpr float kRollSpeed = 9.75f;
    static constexpr float kFastRollSpeed = 13.75f;
    static constexpr float kBounceSpeed = 22.0f;
    static constexpr float kWallGrace = 0.1f;
    static constexpr uint8_t kBouncesForAchievement = 5;
    static constexpr uint32_t kAchievementBounces = 24;
    static constexpr int32_t kRelic = 5;
    static constexpr int32_t kSoundPoof = 0x144;
    static constexpr int32_t kSoundBounce = 0x151;
    static constexpr int32_t kSoundLanded = 0x137;
    static constexpr uint32_t kResponseStruck = 0x41;
    static constexpr uint32_t kResponseBounced = 0x141;
    static const HitDesc kCoinHit;

    MidasCoin(tqEnv* env, const qzVec3& position, float facing, uint32_t ownerMask, int32_t playerIndex);
    ~MidasCoin() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsMovingRight() const { return m_movingRight != 0; }

    // CombatListener: attacks never wear the coin down.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* target, uint32_t flags) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine{this};
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat{this};
    qzPhysicsCharacter* m_pPhysics = nullptr;
    qzSoundEmitter m_sound;
    SilhouetteComponent* m_pSilhouette = nullptr;
    uint8_t m_bounces = 0;
    uint8_t m_fast = 0;
    uint8_t m_movingRight = 0;

private:
    void Poof();
    void SetVelocityY(float y);
};
