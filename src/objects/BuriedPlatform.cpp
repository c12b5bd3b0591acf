/*
 * Runs a one-way chain of states: buried, trembling, rising, gone. OnStateEnter sets up the shake,
 * the acceleration or the sinking, and OnStateUpdate watches for the condition that ends the
 * current state. The sprite's local offset carries the shake, while the physics body carries the
 * real movement. m_lift moves the riders during the rise and lets go of them just before the body
 * stops colliding.
 */
#include "objects/BuriedPlatform.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "objects/StandingBody.h"
#include "save/SessionManager.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kBodyOffsetX = -0.8f;  // the body stands left of its node
constexpr float kBuriedPlatformSpriteDepth = -0.6f;
constexpr float kShakeIntensity = 20.0f, kShakeScale = 0.04f;
constexpr int32_t kUncoverKind = 2;
constexpr float kCeilingReach = 0.05f;  // looked for beyond the frame's own rise

bool IsCoop() { return SessionManager::Get()->m_multiplayer != 0; }
}  // namespace

BuriedPlatform::BuriedPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("BuriedPlatform", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_BURIED_PLATFORM;
    m_anim = AddStandingSprite(this, kBank, "buried", kBuriedPlatformSpriteDepth);
    m_body = AttachStandingBody(this, m_anim, position + qzVec3(kBodyOffsetX, 0.0f, 0.0f), kCategory, 0);

    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    m_shakeTime = NodeFloat(spawnPoint, "SHAKE_TIME", kDefaultShakeTime);
    m_accelY = NodeFloat(spawnPoint, "ACCEL_Y", kDefaultAccelY);
    m_velCap = NodeFloat(spawnPoint, "VELCAP", kDefaultVelCap);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Buried);
}

BuriedPlatform::~BuriedPlatform() {
    // A stage going down takes its riders with it.
    if (m_env && !m_env->m_beingDestroyed) m_lift.Release();
    // These components are members, destroyed right after this body, so they come off the entity's
    // list first.
    m_sound.StopAll();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void BuriedPlatform::OnStateEnter() {
    switch (GetState()) {
        case kState_Trembling:
            // The resting offset is kept because each tremble is added to it afresh; the rise puts
            // it back.
            m_basePos = m_anim->m_localOffset;
            // Co-op lengthens the tremble fourfold: the default 0.3 s becomes 1.2 s.
            m_shake.SetIntensity(kShakeIntensity);
            // A negative time trembles until cleared, and so ends at the first update.
            m_shake.SetDuration(m_shakeTime * (IsCoop() ? kCoopShakeScale : 1.0f));
            break;
        case kState_Rising: {
            m_anim->m_localOffset = m_basePos;
            m_anim->Play("idle", -1, 1.0f, true);
            // In co-op the default 30 becomes 22.5, and UpdateRising scales the top speed alike,
            // from 20 to 15.
            m_body->SetAcceleration(qzVec3(0.0f, m_accelY * (IsCoop() ? kCoopRiseScale : 1.0f), 0.0f));
            const qzVec3 puffAt = GetPosition() + qzVec3(kUncoverOffsetX, 0.0f, 0.0f);
            if (AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, puffAt, kUncoverKind)) {
                qzEntity::AddChild(m_env->GetRootEntity(), puff);
            }
            m_sound.Play(0, kSoundRise);
            break;
        }
        case kState_Gone:
            m_lift.Release();
            m_body->SetFilter(0, 0);
            // It sinks at a steady speed: an acceleration kept from a rise cut short would carry it back up.
            m_body->SetAcceleration(qzVec3());
            m_body->m_velocity.y = kSinkSpeed;
            break;
        default: break;
    }
}

void BuriedPlatform::OnStateUpdate() {
    switch (GetState()) {
        case kState_Buried:
            // Only contact on the body's top side counts, so a hero beside it does not wake it.
            if (m_body->m_touchedCategoriesUp & kHeroCategory) m_stateMachine.RequestState(kState_Trembling);
            break;
        case kState_Trembling:
            m_shake.Update(m_frameDt);
            m_anim->m_localOffset = m_basePos + m_shake.GetOffset() * kShakeScale;
            if (m_shake.GetTimeLeft() <= 0.0f) m_stateMachine.RequestState(kState_Rising);
            break;
        case kState_Rising: UpdateRising(); break;
        case kState_Gone: UpdateGone(); break;
        default: break;
    }
}

uint32_t BuriedPlatform::CategoriesAbove() const {
    uint32_t met = m_body->m_touchedCategoriesUp;
    const qzVec3 at = m_body->GetPosition();
    const qzVec3 half = m_body->GetHalfExtents();
    // The look-ahead covers this frame's rise plus 0.05: at speed 20 and a 0.02 s frame that is
    // 0.45 above the top edge. The rays start 0.05 inside the body, which is why their length adds
    // the margin again.
    const float reach = std::max(m_body->m_velocity.y * m_frameDt, 0.0f) + kCeilingReach;
    // Rays from inside the top edge: the ground it rises out of is left behind, not met.
    for (const float dx : {-half.x * 0.9f, 0.0f, half.x * 0.9f}) {
        const qzVec3 from(at.x + dx, at.y + half.y - kCeilingReach, at.z);
        qzRayCastResult hit;
        m_env->m_physicsWorld->RayCast(hit, from, from + qzVec3(0.0f, reach + kCeilingReach, 0.0f), kStopCategories, 0);
        // A hit adds both stop categories at once, so the result tells that something blocks, not
        // which kind.
        if (hit.m_hit && hit.m_pHitComponent != m_body) met |= kStopCategories;
    }
    return met;
}

void BuriedPlatform::UpdateRising() {
    const qzGameCamera* camera = m_env->m_camera;
    // Without a camera only an obstacle can end the rise.
    const bool nearTop = camera && camera->IsAboveView(GetPosition(), kViewTopMargin, 1.0f);
    const bool stops = nearTop || (CategoriesAbove() & kStopCategories);
    if (stops) {
        m_sound.StopAll();
        m_sound.Play(0, kSoundStop);
        m_stateMachine.RequestState(kState_Gone);
    }
    const float cap = m_velCap * (IsCoop() ? kCoopRiseScale : 1.0f);
    if (m_body->m_velocity.y >= cap) {
        m_body->m_velocity.y = cap;
        m_body->m_gravity.y = 0.0f;
    }
    // Skipped on the stopping frame, since entering the gone state releases the riders.
    if (!stops) m_lift.Lift(m_env, m_body);
}

void BuriedPlatform::UpdateGone() {
    // The timer is refilled whenever it runs out, so the blinking goes on: the first switch comes
    // after 0.016 s, later ones on the first frame at or past 0.05 s.
    if (m_blinkTimer > 0.0f) {
        m_blinkTimer -= m_frameDt;
        if (m_blinkTimer <= 0.0f) {
            m_blinkTimer = kBlinkInterval;
            m_anim->SetVisible(!m_anim->m_visible);
        }
    }
    if (m_stateMachine.GetStateTime() > kGoneTime) m_flags |= kEntityFlag_Dead;  // the environment removes it
}
