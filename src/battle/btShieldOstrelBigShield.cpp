/*
 * Runs one thrown shield from launch to removal. Update applies a queued state change first, then,
 * while the shield flies, refreshes the aim point and lets Fly set the velocity for the current
 * phase: braking outbound, a bobbing hover, then homing. The owner reference feeds this
 * throughout: its position is the aim, its attack button prolongs the hover, and its death or
 * absence destroys the shield. A blocked hit sets m_blocked, which shortens the flight out and
 * changes the homing speed.
 */
#include "battle/btShieldOstrelBigShield.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatListener.h"
#include "combat/CombatSound.h"
#include "objects/ScreenWrapArea.h"
#include "player/Player.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"
#include "qzSoundEmitter.h"

namespace {
ProjectileDesc BigShieldDesc() {
    ProjectileDesc desc;
    desc.anbPath = btShieldOstrelBigShield::kBank;
    desc.sequenceName = "bigShield";
    desc.collisionCategory = 0;
    desc.collisionMask = btShieldOstrelBigShield::kBodyMask;
    desc.size = btShieldOstrelBigShield::kFallbackHalfSize;  // until the bank's body rect is read
    desc.lifetime = 0.0f;  // it lives until caught or destroyed
    desc.flags = kProjectile_NoDeathEffect;
    desc.hit = btShieldOstrelBigShield::kHit;
    return desc;
}
float Length(const qzVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
}  // namespace

btShieldOstrelBigShield::btShieldOstrelBigShield(qzEnv* env, qzEntity* owner, const qzVec3& position,
                                                 const qzVec3& velocity)
    : Projectile(env, position, velocity, BigShieldDesc()) {
    qzEntityRef::Set(&m_owner, owner);
    // UpdateAim keeps the last aim once the owner is gone and compares against it to find a wrap
    // crossing, so it needs a valid point from the start.
    m_aim = owner ? owner->GetPosition() : position;
    m_speed = Length(velocity);
    // A zero velocity has no direction to normalise, so +x stands in and the division is skipped.
    m_direction = m_speed > 0.0f ? velocity * (1.0f / m_speed) : qzVec3(1.0f, 0.0f, 0.0f);
    if (!m_pSound) {
        m_pSound = new qzSoundEmitter();
        AddComponent(m_pSound, true);
    }
    // The body is the bank's shield rect; a bank without it keeps the fallback box.
    qzVec3 half = kFallbackHalfSize;
    const qzAnbProperty* rect = m_pAnim ? m_pAnim->FindPropertyByName(kBodyRect) : nullptr;
    // A missing rect, another property type or a zero side keeps the fallback. The bank figures
    // serve as half sizes: 8 at scale 1 gives 8 * 0.1 = 0.8, a box 1.6 wide.
    if (m_pPhysics && rect && rect->GetType() == qzAnbBank::kProperty_Rect && rect->m_value != 0.0f &&
        rect->m_height != 0.0f) {
        const float scale = std::fabs(m_transform.m_scale.x);
        half = qzVec3(std::fabs(rect->m_value) * kBankUnit * scale, std::fabs(rect->m_height) * kBankUnit * scale,
                      kFallbackHalfSize.z);
        m_pPhysics->SetBoxHalfExtents(half);
        // Raising the centre by half.y puts the box's lower edge at the given spawn height.
        // Entity, body and sprite are all moved so that they start in one place.
        const qzVec3 placed(position.x, position.y + half.y, position.z);
        SetPosition(placed);
        m_pPhysics->SetPosition(placed);
        m_pAnim->m_position = placed;
    }
    // Thrown into a wall, it starts from just behind its owner instead.
    qzPhysicsWorld* world = env ? env->m_physicsWorld : nullptr;
    if (world && owner) {
        qzBox box;
        box.Set(position, half.x, half.y, 1.0f);
        if (world->TestAABB(box, kSpawnTestMask)) {
            const qzVec3 behind = owner->GetPosition() - qzVec3(owner->ApplyFacing(kSpawnFallback), 0.0f, 0.0f);
            SetPosition(behind);
            if (m_pPhysics) m_pPhysics->SetPosition(behind);
        }
    }
    EnterState(kStateFlying);
}

void btShieldOstrelBigShield::RequestState(int32_t state) { m_requestedState = state; }

bool btShieldOstrelBigShield::OwnerHoldsAttack() const {
    // The cast also gives null for an empty reference, so a missing owner, or one that is not a
    // Player, counts as not holding.
    const auto* owner = dynamic_cast<const Player*>(m_owner.Get());
    return owner && (owner->HasForced(Player::kForcedButtonBHeld) || owner->IsButtonBHeld());
}

void btShieldOstrelBigShield::EnterState(int32_t state) {
    m_state = state;
    m_stateTime = 0.0f;
    if (state == kStateFlying) {
        m_combat.SetAttackMask(kShieldMask);
        m_combat.SetDefenseMask(kShieldMask);
        m_combat.SetAttack(kHit);
        // Written to this shield's own hit info after SetAttack, because kHit is a constant shared
        // by every shield.
        m_combat.GetAttackHitInfo().desc.source = this;
        return;
    }
    if (m_pAnim) m_pAnim->SetVisible(false);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    if (m_pPhysics) m_pPhysics->SetVelocity(qzVec3());
    if (state == kStateDestroyed && m_env) {
        if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) {
            qzEntity::AddChild(m_env->GetRootEntity(), poof);
        }
    }
}

uint32_t btShieldOstrelBigShield::GetHitResponse(const HitInfo& hit) {
    return hit.playerIndex >= 0 ? (kHitBlocked | 0x48u) : 0u;
}

void btShieldOstrelBigShield::OnBlocked(HitInfo&) {
    PlayCombatSound(m_pSound, kSoundBlocked);
    m_blocked = 1;
    if (AnimEffect* spark = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) {
        qzEntity::AddChild(m_env->GetRootEntity(), spark);
    }
    // m_state stays kStateFlying: the shield can no longer hit or be hit, but it still has to
    // travel home.
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
}

void btShieldOstrelBigShield::OnContactBegin(const qzContactInfo& info) {
    if (!m_pPhysics) return;
    qzVec3 v = m_pPhysics->GetLinearVelocity();
    // A mostly vertical normal means floor or ceiling and mirrors y in full; otherwise x is
    // mirrored and keeps 75% of its speed. m_direction must flip too, because the next outbound
    // step rebuilds the braking from it and would otherwise speed the shield up.
    if (std::fabs(info.m_normal.y) > std::fabs(info.m_normal.x)) {
        v.y = -v.y;
        m_acceleration.y = -m_acceleration.y;
        m_direction.y = -m_direction.y;
    } else {
        v.x *= -0.75f;
        m_acceleration.x = -m_acceleration.x;
        m_direction.x = -m_direction.x;
    }
    m_pPhysics->SetVelocity(v);
}

void btShieldOstrelBigShield::UpdateAim() {
    const qzEntity* owner = m_owner.Get();
    if (m_aimFixed || !owner) return;
    const qzVec3 at = owner->GetPosition();
    qzVec3 wrapped, offset;
    ScreenWrapArea::WrapPoint(at, wrapped, &offset);
    const bool inside = wrapped.x != at.x || wrapped.y != at.y || wrapped.z != at.z;
    if (!inside && !ScreenWrapArea::FindCrossing(m_aim, at, &offset)) offset = qzVec3();
    const float length = Length(offset);
    if (length > 0.0f) {
        // Dividing by length leaves only the offset's direction, so the step is 4.8 units however
        // large the wrap is.
        m_aim = m_aim - offset * (kWrapAimBack / length);  // m_aim still holds the last update's point
        m_aimFixed = 1;
    } else {
        m_aim = at;
    }
}

void btShieldOstrelBigShield::Fly(float dt) {
    m_age += dt;
    qzVec3 v = m_pPhysics->GetLinearVelocity();
    switch (m_phase) {
        case kPhaseOutbound:
            // Braking is 1.4 times the launch speed per second. Thrown at 35 it loses 49 a second,
            // so after 0.7 s only about 0.7 is left and the hover takes over almost at rest.
            m_acceleration = m_direction * (-m_speed * 1.4f);
            v += m_acceleration * dt;
            if (m_age > (m_blocked ? kBlockedOutboundTime : kOutboundTime)) {
                m_phase = kPhaseHover;
                m_age = 0.0f;
                m_acceleration = qzVec3();
            }
            break;
        case kPhaseHover:
            v = qzVec3(0.5f * std::sin(10.4f * m_age), 0.5f * std::sin(8.0f * m_age), 0.0f);
            if (m_age > kHoverDelay && (!m_owner.Get() || m_blocked || !OwnerHoldsAttack())) {
                m_phase = kPhaseHoming;
                m_rate = kHomingRate;
                // Taken from the launch speed before m_speed is zeroed to become the homing speed.
                // A throw at 35 homes at up to 52.5, reached after about 0.53 s at a rate of 100.
                m_targetSpeed = 1.5f * m_speed;
                m_speed = 0.0f;
                v = qzVec3();
            }
            break;
        case kPhaseHoming: {
            m_pPhysics->SetFilter(0, 0);
            if (m_blocked) {
                m_rate = kBlockedHomingRate;
                m_targetSpeed = kBlockedHomingSpeed;
                m_flashTimer += dt;
                if (m_flashTimer >= kBlinkStep) {
                    // Subtracting the step instead of zeroing the timer carries the remainder over
                    // and keeps the blink rate even.
                    m_flashTimer -= kBlinkStep;
                    if (m_pAnim) m_pAnim->SetVisible(m_pAnim->m_visible == 0);
                }
            }
            m_speed = std::fmin(m_speed + m_rate * dt, m_targetSpeed);
            const qzVec3 to = m_aim - GetPosition();
            const float distanceSquared = to.x * to.x + to.y * to.y + to.z * to.z;
            const float length = std::sqrt(distanceSquared);
            v = length > 0.0f ? to * (m_speed / length) : qzVec3();
            if (distanceSquared < kCatchDistanceSquared) {
                PlayCombatSound(m_pSound, kSoundCaught);
                RequestState(kStateCaught);
            }
            break;
        }
        default: break;
    }
    m_pPhysics->SetVelocity(qzVec3(v.x, v.y, 0.0f));
}

void btShieldOstrelBigShield::Update(float dt) {
    // Requests wait for the next Update, so a catch found in Fly takes effect one step later.
    if (m_requestedState >= 0) {
        EnterState(m_requestedState);
        m_requestedState = -1;
    }
    m_stateTime += dt;
    const qzEntity* owner = m_owner.Get();
    if ((!owner || owner->IsDead()) && m_state == kStateFlying) RequestState(kStateDestroyed);
    if (m_state == kStateFlying) {
        UpdateAim();
        Fly(dt);
    } else if (m_stateTime > kRemoveDelay) {
        // The delay is measured from entering the state: at 60 updates a second the first gives
        // 0.017 s and the second 0.033 s, which passes 0.02.
        Kill();
    }
    qzEntity::Update(dt);
}
