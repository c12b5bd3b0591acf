#pragma once
// A platform lying in the ground that a hero's landing wakes: it trembles, bursts out with a puff and rises,
// carrying its riders, until it meets something above or nears the top of the view; then it stops colliding,
// sinks slowly while blinking and is gone 1.5 s later. A one-shot lift, built by the object factory for
// BURIED_PLATFORM (80).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/RiderLift.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class BuriedPlatform : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Buried = 0, kState_Trembling = 1, kState_Rising = 2, kState_Gone = 3 };
    static constexpr const char* kBank = "objects/buriedPlatform.anb";
    static constexpr float kDefaultShakeTime = 0.3f;
    static constexpr float kDefaultAccelY = 30.0f;
    static constexpr float kDefaultVelCap = 20.0f;
    static constexpr float kCoopShakeScale = 4.0f;
    static constexpr float kCoopRiseScale = 0.75f;  // of the acceleration and the top speed
    static constexpr float kViewTopMargin = -4.0f;  // stops this far under the view's top edge
    static constexpr float kGoneTime = 1.5f;
    static constexpr float kSinkSpeed = -1.0f;
    static constexpr float kBlinkInterval = 0.05f;
    static constexpr float kFirstBlink = 0.016f;
    static constexpr float kUncoverOffsetX = 0.8f;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kHeroCategory = 0x8;
    static constexpr uint32_t kStopCategories = 0x1 | 0x80;  // level collision and spike boxes
    static constexpr int32_t kSoundRise = 143, kSoundStop = 142;

    BuriedPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BuriedPlatform() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: hits never hurt it.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_body; }

    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    float m_shakeTime = kDefaultShakeTime;
    float m_accelY = kDefaultAccelY;
    float m_velCap = kDefaultVelCap;
    qzCameraShake m_shake;
    qzVec3 m_basePos;
    float m_blinkTimer = kFirstBlink;

private:
    // What lies on the body's top side: the character manager records riders, but a body that collides with
    // nothing meets no ceiling of its own, so the ceiling is looked for just above it.
    uint32_t CategoriesAbove() const;
    void UpdateRising();
    void UpdateGone();

    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    RiderLift m_lift;  // what stands on it rises with it
};
