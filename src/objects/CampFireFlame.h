#pragma once
// The flame of the camp fire: it burns through the night (state 0), hides while the dream shows (1) and
// smoulders once the heroes wake (2), when digging at it buries it: each dig throws out a little money and the
// last a larger sum and an achievement. The camp fire drives the states and the palette it draws with.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzTexture;

class CampFireFlame : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kState_Burn = 0, kState_Dream = 1, kState_Awake = 2 };
    static constexpr const char* kBank = "objects/campFire.anb";
    static constexpr int32_t kSoundReaction = 314;
    static constexpr uint32_t kAchievementBuried = 44;
    static constexpr float kHealth = 5.0f;
    static constexpr int32_t kRefusedUpdates = 70;  // of the day state, before any hit is taken
    static constexpr int32_t kDigSequences = 5;
    static constexpr uint32_t kFinalBase = 110, kFinalTarget = 40;

    CampFireFlame(qzEnv* env, const qzVec3& position);
    ~CampFireFlame() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // One small drop of money (5 to 11) at p.
    void DropGems(const qzVec3& p);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Requests the state unless the flame is in it (or already asked for it).
    void RequestState(int32_t state) {
        const int32_t due = m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : GetState();
        if (due != state) m_stateMachine.RequestState(state);
    }
    // The palette the flame draws with; null keeps its bank's own.
    void SetPalette(const qzTexture* palette);

    qzSoundEmitter m_sound;
    float m_hitDirection = 0.0f;
    int32_t m_buryStep = 0;
    uint32_t m_valueDropped = 0;
    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    bool m_instantBury = false;
    bool m_reactNow = false;
    const qzTexture* m_palette = nullptr;

private:
    void CutHurtTime(const HitInfo& hit);
    void React();
};
