#pragma once
// The reaper's rebound stone: flies on a diagonal, bouncing off walls, floors, ceilings and the edges of the view
// (1.6 short of the top), hurts what it meets and trails three after-images; it bursts after 3 s, on a deadly
// fixture, or on its first hit when it is not upgraded. A player's slash sends it down the way it was struck.
// The rival boss hands it to the enemy side (MakeEnemyOwned); then a strike bursts it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class ReboundStone : public LevelObject, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateFlying = 0, kStateBursting = 1 };
    static constexpr const char* kBank = "playerVorozer/reboundStone.anb";
    static constexpr float kHalfSize = 0.6f;
    static constexpr uint32_t kBodyMask = 0x82a7, kSpawnTestMask = 0x82a5, kDeadlyCategory = 0x20;
    static constexpr float kSpeedX = 18.0f, kSpeedY = 13.0f;
    static constexpr uint32_t kNameCodeFast = 182;  // both speeds doubled
    static constexpr float kTopMargin = 1.6f;       // it turns this far below the view's top
    static constexpr float kLifetime = 3.0f;
    static constexpr int32_t kPalette = 427, kUpgradedPalette = 433, kPaletteSteps = 6;
    static constexpr float kPaletteStep = 0.13333334f;
    static constexpr float kTrailStep = 1.0f / 60.0f;
    static constexpr int kTrailLength = 14;
    static constexpr int kTrailImages[3] = {3, 8, 13};
    static constexpr uint32_t kAttackMask = 14, kDefenseMask = 4, kEnemyAttackMask = 1;
    static constexpr uint32_t kUpgradedHitFlag = 0x20000000;
    static constexpr int32_t kSoundLaunch = 666, kSoundBurst = 667;

    // Starts at ownerPosition's x when its box at position overlaps a wall. facing's x sets its way.
    ReboundStone(tqEnv* env, const qzVec3& position, const qzVec3& ownerPosition, const qzVec3& facing,
                 bool upgraded, float speedBonus);
    ~ReboundStone() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestBurst() {
        if (GetState() != kStateBursting) m_stateMachine.RequestState(kStateBursting);
    }
    void MakeEnemyOwned();
    // Whether a step of that sign would carry the stone's leading edge past the view's edge.
    bool ProbeHorizontal(float step) const;
    bool ProbeVertical(float step) const;
    float SpeedX() const;
    float SpeedY() const;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine{this};
    qzPhysicsCharacter* m_physics = nullptr;
    qzAnimComponent* m_anim = nullptr;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    qzAnimComponent* m_trail[3] = {};
    float m_lifetime = kLifetime;
    qzVec3 m_dir;
    int32_t m_upgraded;
    uint8_t m_paletteIndex = 0;
    float m_paletteTimer = kPaletteStep;
    float m_trailTimer = 0.0f;
    qzVec3 m_vPosTrail[kTrailLength];
    float m_speedBonus;
    uint8_t m_enemyOwned = 0;

private:
    void StepTrail(float dt);
    void StepPalette(float dt);
    qzVec3 BodyPosition() const;
};
