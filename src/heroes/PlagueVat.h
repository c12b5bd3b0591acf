#pragma once
// The vat the alchemist conjures under himself (PLAGUE_VAT, 234): a solid block others may stand on. It forms,
// holds for a moment, shakes, drops away and bursts once below the view. Hits never harm it; the alchemist's
// bomb manager makes an old vat burst (1) while it forms (5), holds (0), shakes (2) or falls (3).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class PlagueVat : public LevelObject, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 234;
    enum State : int32_t { kStateIdle = 0, kStateBurst = 1, kStateHeld = 2, kStateFalling = 3, kStateForming = 5 };
    static constexpr const char* kBank = "objects/plagueBlock.anb";
    static constexpr float kHalfSize = 1.5995f;
    static constexpr float kHoldTime = 0.25f, kShakeTime = 0.5f, kShakeStart = 0.1f, kShakeOffset = 0.1f;
    static constexpr float kFallAcceleration = -32.0f, kMaxFallSpeed = 14.0f;
    static constexpr uint32_t kBodyCategory = 2;
    static constexpr uint32_t kBodyFlags = 0x180;
    static constexpr uint32_t kNameCodeDouble = 176;  // a challenge's giant vat: twice the size, 4.8 lower
    static constexpr float kDoubleDrop = 4.8f;
    static constexpr int32_t kBurstKind = 12;
    static constexpr int32_t kSoundBurst = 295;

    // Not linked anywhere: its creator adds it under the environment's root. It starts forming.
    PlagueVat(tqEnv* env, const qzVec3& position);
    ~PlagueVat() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // A request made only when the machine is not in that state.
    void RequestState(int32_t state) {
        if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
    }

    // CombatListener: hits are ignored; damage or death still bursts it.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnDamaged(HitInfo&) override { RequestState(kStateBurst); }
    void OnKilled(HitInfo&) override { RequestState(kStateBurst); }
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzVec3 m_shakeBase;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine{this};
    CombatCore m_combat{this};
    qzVec3 m_spawn;
    qzVec3 m_halfExtents;
};
