/*
 * Turns sensor contacts with water into a count and acts only when that count leaves zero or
 * returns to it. Update carries the sensor along with the owner's body and runs the timers, while
 * the contact callbacks switch the bubbles and decide on a splash from the owner's vertical
 * velocity. Overlapping several water fixtures therefore counts as one stay in the water.
 */
#include "objects/WaterDetector.h"

#include <algorithm>

#include "combat/AnimEffect.h"
#include "objects/BubbleEmitter.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSoundEvent.h"

WaterDetector::WaterDetector(qzPhysicsComponent* ownerPhysics, qzEnv* env, bool splashes, qzEntity* ownerEntity,
                             const qzVec3& halfExtents, bool withBubbles)
    : m_pEnv(env), m_pOwnerPhysics(ownerPhysics), m_splashes(splashes) {
    const qzVec3 position = ownerPhysics ? ownerPhysics->GetPosition() : qzVec3();
    m_pSensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, position, halfExtents, ownerEntity);
    m_pSensor->SetGravityScale(0.0f);
    m_pSensor->m_pContactListener = this;
    m_pSensor->SetFilter(0, kWaterCategory);
    if (withBubbles) m_pBubbles = new BubbleEmitter(ownerEntity);
    m_splashCooldown = kQuietTime;
}

WaterDetector::~WaterDetector() {
    if (m_pSensor) {
        // Cleared first, so that contacts ending while the sensor is deleted cannot call back into
        // a half-destroyed detector.
        m_pSensor->m_pContactListener = nullptr;
        delete m_pSensor;
    }
    delete m_pBubbles;
}

void WaterDetector::Update(float dt) {
    m_lifeTime += dt;
    m_splashCooldown = std::max(m_splashCooldown - dt, 0.0f);
    if (m_pOwnerPhysics) {
        m_pSensor->SetPosition(m_pOwnerPhysics->GetPosition());
        m_pSensor->Update(dt);
    }
    if (m_pBubbles) m_pBubbles->Update(dt);
    m_sound.Update(dt);
}

float WaterDetector::OwnerVelocityY() const {
    qzPhysicsCharacter* character =
        qzPhysicsCharacter::IsInstance(m_pOwnerPhysics) ? m_pOwnerPhysics->AsCharacter() : nullptr;
    // An owner that is not a character reads as 0, which counts as neither falling nor rising.
    return character ? character->m_velocity.y : 0.0f;
}

void WaterDetector::Splash(const qzContactInfo& info, int32_t sound, bool entry) {
    // Only the sound is held back here; the effect below is made in any case.
    if (m_lifeTime > kQuietTime) {
        if (qzSoundEventHandle handle = m_sound.Play(0, sound)) handle->SetVolume(kSplashVolume);
    }
    const float x = m_pOwnerPhysics ? m_pOwnerPhysics->GetPosition().x : 0.0f;
    // The top edge of the water body: a centre at 4 with a half height of 3 puts the splash at 7,
    // however deep the owner is.
    const float surface = info.m_pOther ? info.m_pOther->GetPosition().y + info.m_pOther->GetHalfExtents().y : 0.0f;
    AnimEffect* splash = AnimEffect::AnimEffectOfKind(m_pEnv, qzVec3(x, surface, 0.0f), kSplashKind);
    if (entry) splash->m_pAnim->GetSprite().m_sortValue = kEntrySplashDrawBias;
    qzEntity::AddChild(m_pEnv->GetRootEntity(), splash);
}

void WaterDetector::OnContactBegin(const qzContactInfo& info) {
    if (m_waterContacts != 0) {
        ++m_waterContacts;
        return;
    }
    if (m_pBubbles) m_pBubbles->SetEnabled(true);
    const bool falling = qzPhysicsCharacter::IsInstance(m_pOwnerPhysics) && OwnerVelocityY() < 0.0f;
    if (m_splashes && (falling || m_splashOnAnyEntry)) Splash(info, kSoundSplashIn, true);
    ++m_waterContacts;
}

void WaterDetector::OnContactEnd(const qzContactInfo& info) {
    // The test keeps an end without a matching begin from wrapping the unsigned count to 255.
    // Crossing from one fixture into an overlapping one counts 1, 2, 1 and returns below, without
    // an exit splash.
    if (m_waterContacts > 0) --m_waterContacts;
    if (m_waterContacts > 0) return;
    if (m_pBubbles) m_pBubbles->SetEnabled(false);
    const bool rising = qzPhysicsCharacter::IsInstance(m_pOwnerPhysics) && OwnerVelocityY() > 0.0f;
    if (m_splashes && m_splashCooldown <= 0.0f && rising) Splash(info, kSoundSplashOut, false);
}
