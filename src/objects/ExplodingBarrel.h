#pragma once
// A solid barrel the heroes stand on that only explosions hurt: the alchemist's bombs, another barrel going
// off, a secret dirt platform. Damage makes it wobble and spit embers; out of health it burns for a second (a
// fifth when a neighbour set it off), then explodes, setting off its neighbours and arming the secret dirt
// platforms that wait for a barrel. Once one has gone off, no barrel of the stage comes back. Built by the
// object factory for EXPLODING_BARREL (217).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class ExplodingBarrel : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Intact = 0, kState_Burning = 1, kState_Exploding = 2 };
    static constexpr const char* kBank = "objects/explodingBarrel.anb";
    static constexpr float kHealth = 5.0f, kBrokenHealth = 2.0f, kEmberHealth = 4.0f, kBurnHealth = 2.0f;
    static constexpr float kFuse = 1.0f, kChainFuse = 0.2f, kExplodeTime = 0.1f;
    static constexpr int32_t kBombKind = 19, kBombClusterKind = 20;
    static constexpr uint32_t kCategory = 4, kExplodingAttackMask = 4;
    static constexpr int32_t kSpawnKindGone = 1, kSpawnKindNever = 13;
    static constexpr int32_t kCatapultArrival = 5;
    static constexpr uint32_t kMaxListed = 50;

    ExplodingBarrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~ExplodingBarrel() override;

    void OnKill() override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzCameraShake m_wobble;
    float m_emberTimer = 0.0f;
    float m_wobbleTimer = 0.0f;
    qzVec3 m_restOffset;
    bool m_chainTriggered = false;
    bool m_bombsHurt = true;
    bool m_keepBroken = false;

private:
    void UpdateIntact();
    void UpdateBurning();
    void Finish();
    void SetSpawnKind(int32_t kind);
};
