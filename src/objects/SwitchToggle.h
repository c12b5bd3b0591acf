#pragma once
// A hit switch: each accepted hit flips counter A of its switch channel, at most once a frame however many
// toggles of the channel are hit. It shows the channel's state whoever changed it, may show a tile layer with
// the channel ("ART_LAYER") and may vanish for a while after each change ("DEACTIVATE_TIME"; 4 s by default
// in versus stages). With "PLATFORM" it sits on the entity of that spawn name, if one exists when the toggle is
// built. Built by the object factory for SWITCH_TOGGLE (232).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class SwitchManager;
class qzAnimComponent;

class SwitchToggle : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kStateOff = 0, kStateOn = 1, kStateHit = 2, kStateDeactivated = 3 };
    static constexpr const char* kBank = "objects/switchBlockButton.anb";
    static constexpr int32_t kSoundChange = 146;
    static constexpr int32_t kSoundClick = 250;
    static constexpr float kChangeVolume = 0.75f;
    // Exact freezes: versus stages every hit, elsewhere only when no freeze runs.
    static constexpr float kVersusFreezeTime = 0.13333334f;
    static constexpr float kFreezeTime = 0.20000002f;
    static constexpr float kVersusDeactivateTime = 4.0f;
    static constexpr float kHitCooldown = 0.25f;
    // Coming back from a hit, the vanish is shorter by the hit animation's tail.
    static constexpr float kAfterHitShortening = 0.11666f;
    static constexpr uint32_t kHitFlagRepeat = 1u << 25;

    SwitchToggle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~SwitchToggle() override;

    void Update(float dt) override;
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    SwitchManager* m_pManager = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    bool m_sparkOnHit = false;
    float m_hitDirection = 0.0f;
    int32_t m_channel = 0;
    qzVec3 m_platformOffset;
    qzEntityRef m_pPlatform;
    const char* m_platformName = nullptr;  // node-owned
    qzCameraShake m_shake;
    qzVec3 m_baseOffset;
    int32_t m_artLayer = -1;
    bool m_hasArtLayer = false;
    bool m_noTarget = false;
    float m_deactivateTime = 0.0f;
    int32_t m_targetState = kStateOff;
    float m_hitCooldown = 0.0f;
    float m_kind26Cooldown = 0.0f;

private:
    bool IsChannelOn() const;
    void Flip();
    void UpdateHit();
    // Vanishes after a change when the toggle has a deactivation time.
    void CheckDeactivate();
    void AddSparkles();
};
