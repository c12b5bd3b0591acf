/*
 * Drives a projectile through charging, active and bursting. Init builds the animation, body and
 * combat core and requests the first state; from then on the state machine's callbacks do the
 * work. Entering a state sets sounds, masks and velocity, and the state updates watch time limits
 * and contacts. Hits taken, attacks landed and Fizzle all lead to the bursting state, whose entry
 * shows the effect and whose first update removes the ball. Init has to run before the other
 * calls, since they use the body and animation it creates.
 */
#include "combat/MagicBall.h"

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"

MagicBall::MagicBall(qzEnv* env, const qzVec3& position, const qzVec3& direction, int32_t kind)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_kind(kind), m_direction(direction) {
    m_objectType = kObjectType;
    SetPosition(position);
}

void MagicBall::Init(const char* anbPath, bool character, const qzVec3& halfExtents) {
    // Parts that are members of the ball are added with false, the animation made with new with
    // true.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(anbPath);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);

    const qzVec3 position = GetPosition();
    if (character) {
        qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, position, halfExtents,
                                                                   nullptr, 0.0f, kCharacterPriority, false);
        // With its gravity cleared, the controller keeps to a straight path.
        body->m_gravity = qzVec3();
        m_pPhysics = body;
    } else {
        m_pPhysics = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, halfExtents, position, nullptr, 0.0f, 0, false);
    }
    m_pPhysics->m_pOwnerEntity = this;
    AttachPhysics(m_pPhysics);

    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(m_env, m_pAnim, 1.0f, 0, 0);
    AddComponent(&m_combat, false);

    if (m_direction.x < 0.0f) FaceLeft();

    // Kinds 2 and 4 skip charging. A versus ball gets its attack mask here because entering the
    // active state leaves its masks alone.
    if (!StartsActive()) {
        if (m_kind == kKindVersus) m_combat.SetAttackMask(kAttackMaskPlayerSide);
        m_stateMachine.RequestState(kStateCharging);
        return;
    }
    m_cullMode = kCullMode;
    qzBox box;
    box.Set(position, halfExtents.x, halfExtents.y, halfExtents.z);
    qzAabbQueryResult found;
    // Tests the ball's own box against the same mask it will later collide with.
    m_env->m_physicsWorld->QueryAABB(box, kSolidMask, found, false);
    if (found.m_hit) {
        // Created inside level geometry: it bursts at once.
        m_stateMachine.RequestState(kStateBursting);
        PlaySound(IsJapaneseText() ? kSoundActiveJapanese : kSoundActive);
        return;
    }
    // Set here because entering the active state sets masks only for player-side balls and kind 0.
    m_combat.SetAttackMask(kAttackMaskPlayerSide);
    m_combat.SetDefenseMask(kDefenseMask);
    m_stateMachine.RequestState(kStateActive);
}

void MagicBall::SetVelocity(const qzVec3& v) {
    if (qzPhysicsCharacter* character = m_pPhysics->AsCharacter()) character->SetVelocity(v.x, v.y, v.z);
    else m_pPhysics->SetVelocity(qzVec3(v.x, v.y, 0.0f));
    // The strike direction follows the flight as a unit vector: velocity (6, 8, 0) gives (0.6,
    // 0.8, 0). m_direction is left unchanged.
    m_combat.GetAttackHitInfo().desc.direction = qzVec3Normalize(v);
}

void MagicBall::SetDirection(const qzVec3& d) {
    // Does not move the body; the new value becomes the velocity when the ball enters the active
    // state.
    m_direction = d;
    m_combat.GetAttackHitInfo().desc.direction = qzVec3Normalize(d);
}

void MagicBall::Fizzle() {
    if (m_stateMachine.GetState() == kStateCharging) m_stateMachine.RequestState(kStateBursting);
}

void MagicBall::Launch() {
    const int32_t state = m_stateMachine.GetState();
    // A negative state means none has been entered yet, so a ball can be launched before its
    // charge begins. An active or bursting ball ignores the call.
    if (state < 0 || state == kStateCharging) m_stateMachine.RequestState(kStateActive);
}

uint32_t MagicBall::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // Tested before the state, so these two kinds also strike a charging ball, which the others
    // cannot.
    if (kind == kAttackKindAlwaysA || kind == kAttackKindAlwaysB) return kHitDamage;
    if (m_stateMachine.GetState() == kStateCharging || kind == kAttackKindNever) return 0;
    return kHitDamage;
}

void MagicBall::OnKilled(HitInfo&) {
    // Damage arrives here too, through OnDamaged, so a second hit must not start the burst again.
    if (m_stateMachine.GetState() == kStateBursting) return;
    m_combat.m_bIgnoreHits = 1;
    m_stateMachine.RequestState(kStateBursting);
}

void MagicBall::OnAttackLanded(CombatCore*, uint32_t response) {
    // A strike that was neither damaging nor blocked lets the ball fly on.
    if ((response & (kHitDamage | kHitBlocked)) && m_stateMachine.GetState() != kStateBursting) {
        m_stateMachine.RequestState(kStateBursting);
    }
}

void MagicBall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateCharging:
            if (m_kind == kKindVersus) m_pAnim->Play("magicChargeBattle", 1, 1.0f, false);
            else m_pAnim->Play("magicCharge", -1, 1.0f, false);
            if (m_kind != kKindSilent && IsInView(kChargeSoundMargin)) PlaySound(kSoundCharge);
            break;
        case kStateActive:
            m_pAnim->Play("magicActive", -1, 1.0f, false);
            if (m_kind != kKindSilent && IsInView(kActiveSoundMargin)) {
                PlaySound(IsJapaneseText() ? kSoundActiveJapanese : kSoundActive);
            }
            // Other kinds that are not on the player side keep whatever masks they already have.
            if (m_kind != kKindVersus && (m_bPlayerSide || m_kind == kKindEnemy)) {
                m_combat.SetAttackMask(m_bPlayerSide ? kAttackMaskPlayerSide : kAttackMaskEnemy);
                m_combat.SetDefenseMask(kDefenseMask);
            }
            SetVelocity(m_direction);
            break;
        case kStateBursting: {
            // The debris takes the depth the ball was drawn at, read before the offset goes.
            float depth = m_pAnim->m_localOffset.z;
            m_pAnim->StoreOffset(qzVec3());
            if (m_kind != kKindSilent) {
                PlaySound(kSoundBurst);
                Poof();
            } else {
                // Lowered only if the result stays above 0: depth 1.5 becomes 0.55, while the 0.7
                // set by Init is kept.
                if (m_bPlayerSide && depth - kPlayerSideDebrisLift > 0.0f) depth -= kPlayerSideDebrisLift;
                SpawnBurstDebris(m_env, GetPosition(), m_pAnim, depth);
            }
            // The ball exists until its next state update, and must not strike again in that time.
            m_combat.SetAttackMask(0);
            break;
        }
        default:
            break;
    }
}

void MagicBall::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kStateCharging:
            if (m_stateMachine.GetStateTime() >= kChargeTimeLimit) Kill();  // never launched
            break;
        case kStateActive:
            UpdateActive();
            break;
        case kStateBursting:
            Kill();
            break;
        default:
            break;
    }
}

void MagicBall::UpdateActive() {
    const float dt = m_stateMachine.m_lastDt;
    // A lifetime of 0, the default, sets no limit. Running out goes straight to Kill without the
    // bursting state, so there is a poof but no burst sound.
    if ((m_kind == kKindInstantB || m_kind == kKindVersus) && m_lifetime > 0.0f) {
        m_lifetime -= dt;
        if (m_lifetime <= 0.0f) {
            Poof();
            Kill();
            return;
        }
    }
    // Counts only while the ball is active, so the time spent charging does not use it up. At 60
    // updates a second it lasts about eight of them; then the filter is set once.
    if (m_collisionDelay > 0.0f) {
        m_collisionDelay -= dt;
        if (m_collisionDelay <= 0.0f) m_pPhysics->SetFilter(0, kSolidMask);
    }
    if (m_stateMachine.HasStateTimeCrossed(kActiveTimeLimit) || m_pPhysics->m_touchingFlags != 0) {
        m_stateMachine.RequestState(kStateBursting);
    }
}

// Cuts the charge sound whether the ball was launched or fizzled.
void MagicBall::OnStateExit() {
    // The machine already holds the next state; the one being left is the previous one.
    if (m_stateMachine.GetPreviousState() == kStateCharging) m_sound.StopByKey(kSoundCharge, false);
}

void MagicBall::SpawnBurstDebris(qzEnv* env, const qzVec3& position, const qzAnimComponent* anim, float depth) {
    Debris::SpawnSparkleCross(env, position, depth, 0.0f, anim->m_sprite.m_palette, false);
}

// Without a camera nothing counts as in view, which mutes the charge sound and the one on entering
// the active state; the burst sound does not ask.
bool MagicBall::IsInView(float margin) const {
    return m_env->m_camera && m_env->m_camera->IsPointInView(GetPosition(), margin);
}

void MagicBall::PlaySound(int32_t eventId) {
    // Tools and tests run without the sound system.
    if (qzSoundManager::Get().GetSceneCount() > 0) m_sound.Play(0, eventId);
}

void MagicBall::Poof() {
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0));
}
