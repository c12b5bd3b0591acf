#pragma once
// A chandelier hanging from two chains that meet above it. It sways gently and can be stood on: a hero standing
// on it makes it tremble for a second and fall; a hero passing well beneath it makes it tremble only a third of
// a second first. Falling, it stops being solid and its chain links scatter. Built by the object factory for
// CROWNDALIER (30).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class Crowndalier : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Sway = 1, kState_Tremble = 2, kState_Fall = 3 };
    static constexpr const char* kBank = "objects/crowndalier.anb";
    static constexpr uint32_t kMaxLinks = 20;
    // Two chains and the top link share the slots.
    static constexpr int32_t kMaxLinksPerChain = int32_t(kMaxLinks - 1) / 2;
    static constexpr float kDefaultHeightTiles = 4.0f;
    static constexpr float kLinkSpacing = 0.8f;
    static constexpr float kSwingWidth = 0.8f;
    static constexpr float kSwingDuration = 1.5f;  // each way
    static constexpr float kTrembleTime = 1.0f, kQuickTrembleTime = 0.33f;
    static constexpr float kQuickDropBelow = 2.75f;  // a hero must be more than this below
    static constexpr float kQuickDropReachX = 5.0f;
    static constexpr float kFallAcceleration = -32.0f;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kFallMask = 0x10002;
    static constexpr int32_t kSoundTremble = 147, kSoundFall = 148;

    Crowndalier(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~Crowndalier() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: hits never hurt it.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_body; }
    const CombatCore& GetCombat() const { return m_combat; }
    // The slots holding a link sprite: both chains and the top link.
    int32_t GetLinkSlots() const { return 2 * m_linkCount + 1; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    float m_chainHeight = 0.0f;
    int32_t m_linkCount = 0;
    qzAnimComponent* m_chainLinks[kMaxLinks] = {};
    qzVec3 m_linkVelocity[kMaxLinks];
    qzVec3 m_anchor;  // the lowest point of the sway
    qzVec3 m_chainTop;
    float m_swingWidth = kSwingWidth;
    float m_swingHeight = kSwingWidth * 0.25f;
    float m_swingAngle = 0.0f;
    float m_swingAmplitude = 1.0f;
    qzTween m_swingTween;
    float m_swingFrom = 0.0f, m_swingTo = 0.0f;
    bool m_quickDrop = false;
    qzCameraShake m_shake;
    qzVec3 m_basePos;

private:
    void RestartSwing();
    void LayOutChain();
    void UpdateSway(float dt);
    void UpdateFall(float dt);

    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
};
