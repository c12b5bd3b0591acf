#pragma once
// A mound the diving digging boss raises four of: it forms, rumbles about two seconds and bursts. A pile left
// alone throws five flaming rocks as it bursts; one a player digs up (a digging attack: attack kind 3 or hit flag
// 0x80 or 0x800) crumbles instead. Digging up the true pile (kind 2) tells the boss to come up at once, and every
// other pile then crumbles without rocks.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class MoleDigPile : public qzEntity, public CombatListener, public StateListener {
public:
    enum Kind : int32_t { kDecoy = 0, kMarkedDecoy = 1, kTruePile = 2 };
    enum : int32_t { kStateForm = 0, kStateRumble = 1, kStateBurst = 2 };
    static constexpr const char* kBank = "enemies/moleOstrelDigPile.anb";
    static constexpr float kRumbleTime = 2.1f, kMaxCut = 0.5f;
    static constexpr int32_t kDigKind = 3;
    static constexpr uint32_t kDigFlags = 0x80 | 0x800;
    static constexpr int32_t kSoundCrumble = 313;

    MoleDigPile(qzEnv* env, const qzVec3& position, int32_t kind);
    ~MoleDigPile() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { m_hitDirX = hit.desc.direction.x; }
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsDugUp() const { return m_combat.m_bIgnoreHits != 0; }

    float m_formDelay = 0.0f, m_rumbleCut = 0.0f;
    qzStateMachine m_stateMachine;
    int32_t m_kind;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    float m_hitDirX = 0.0f;

private:
    void Play(const char* sequence, int32_t loops);
    bool AnimFinished() const;
    void RequestState(int32_t state);
};
