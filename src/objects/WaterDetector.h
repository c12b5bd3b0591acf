#pragma once
// Tells its owner whether it is in water: a small sensor box that follows the owner's body and counts the
// water fixtures (category 0x100) it overlaps. Entering and leaving water switch the owner's bubble emitter
// and splash. A detector starts out of water even inside it: the first overlap arrives as a contact at the
// next physics step, so the first 0.1 s make no splash sound and no exit splash.
#include <cstdint>

#include "qzObject.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class BubbleEmitter;
class qzEntity;
class qzEnv;

class WaterDetector : public qzComponent, public PhysicsContactListener {
public:
    static constexpr uint32_t kWaterCategory = 0x100;
    static constexpr int32_t kSoundSplashIn = 437;
    static constexpr int32_t kSoundSplashOut = 438;
    static constexpr float kSplashVolume = 0.5f;
    static constexpr float kQuietTime = 0.1f;
    static constexpr int32_t kSplashKind = 1;
    static constexpr float kEntrySplashDrawBias = -1.0f;

    // ownerPhysics may be null: the sensor then stays at the origin. The caller adds the detector to its
    // owner's components.
    WaterDetector(qzPhysicsComponent* ownerPhysics, qzEnv* env, bool splashes, qzEntity* ownerEntity,
                  const qzVec3& halfExtents, bool withBubbles);
    ~WaterDetector() override;

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override;
    void OnContactEnd(const qzContactInfo& info) override;

    bool IsInWater() const { return m_waterContacts > 0; }

    bool m_splashOnAnyEntry = false;
    float m_splashCooldown = kQuietTime;  // seconds during which leaving water makes no splash
    qzEnv* m_pEnv;
    qzPhysicsComponent* m_pOwnerPhysics;
    qzPhysicsComponent* m_pSensor = nullptr;
    uint8_t m_waterContacts = 0;
    bool m_splashes;
    BubbleEmitter* m_pBubbles = nullptr;
    qzSoundEmitter m_sound;
    float m_lifeTime = 0.0f;

private:
    float OwnerVelocityY() const;
    void Splash(const qzContactInfo& info, int32_t sound, bool entry);
};
