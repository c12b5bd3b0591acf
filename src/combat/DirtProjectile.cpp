/*
 * Runs a thrown clod of dirt that flies, homes in on a target and deals damage on touch. Each
 * frame Update steers towards m_target while that reference resolves, and otherwise runs free
 * flight with drift, lifetime and spin. SetVelocity, SetSummoned and StartHoming switch between
 * these states by setting the references. GetHitResponse and OnBlocked deal with strikes the clod
 * receives, which may turn it against the other side, while OnAttackLanded deals with the hits it
 * lands and can end it.
 */
#include "combat/DirtProjectile.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/HitSpark.h"
#include "save/BodySwap.h"
#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"

namespace {
HitDesc MakeDesc(float force, const qzVec3& direction, int32_t attackKind, float stunTime, uint32_t flags) {
    HitDesc desc;
    desc.damage = 1.0f;
    desc.force = force;
    desc.direction = direction;
    desc.attackKind = attackKind;
    desc.stunTime = stunTime;
    desc.rehitTime = 1.0f;
    desc.flags = flags;
    return desc;
}

// Team bits 1 (enemy attacks) and 2 (player attacks) trade places; a mask with both keeps them.
uint32_t SwapSides(uint32_t mask) {
    // XOR with 3 flips both low bits, so 5 becomes 6 and 6 becomes 5. Higher bits stay, and so
    // does a mask with neither side bit.
    const uint32_t sides = mask & 3u;
    if (sides == 1u || sides == 2u) mask ^= 3u;
    return mask;
}
}  // namespace

const HitDesc DirtProjectile::kBossAttack = MakeDesc(0.0f, qzVec3(), 0, 0.0f, 0x1000);
const HitDesc DirtProjectile::kVersusAttack = MakeDesc(20.0f, qzVec3(0.1f, 1.0f, 0.0f), 1, 1.0f / 12.0f, 0);

DirtProjectile::DirtProjectile(qzEnv* env, const qzVec3& position, bool spin, int32_t kind, float lifetime)
    : qzEntity(env, nullptr), m_combat(this), m_bSpin(spin), m_lifetime(lifetime), m_kind(kind) {
    m_speedTween.m_curve = qzTween::kLinear;
    m_speedTween.m_t = 1.0f;
    m_objectType = kObjectType;

    const uint32_t row = kind == kKindBoomerang ? kBankRowBoomerang : kind == kKindVersus ? kBankRowVersus
                                                                                          : kBankRowBoss;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(BodySwap::GetAnimBankPath(0, row));
    // Boss and versus clods share this animation name and differ by the bank row chosen above.
    m_pAnim->Play(kind == kKindBoomerang ? "boomerangParticles" : "dangerDirt", -1, 1.0f, false);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    SetPosition(position);
    m_pPhysics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfExtent, kHalfExtent, 0.0f),
                                                 nullptr, 1.0f, kPriority, false);
    m_pPhysics->SetMass(kMass);
    m_pPhysics->SetFilter(0, 0);  // touches nothing
    m_pPhysics->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
    m_pPhysics->m_pOwnerEntity = this;
    AttachPhysics(m_pPhysics);

    m_windListener.m_pPhysics = m_pPhysics;
    m_windListener.SetEnabled(true);
    AddComponent(&m_windListener, false);
    AddComponent(&m_sound, false);

    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 4, 1);
    // Every kind other than versus carries the boss attack, the boomerang included.
    m_combat.SetAttack(kind == kKindVersus ? kVersusAttack : kBossAttack);
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
}

void DirtProjectile::SetVelocity(float vx, float vy, float vz) {
    m_pPhysics->SetVelocity(vx, vy, vz);
    // The sideways part of the hit grows with launch speed and loses its sign: a vx of -20 gives
    // 2.
    m_combat.GetAttackHitInfo().desc.direction.x = 0.1f * std::fabs(vx);
    // Without a target, Update goes back to free flight, so a launch also ends homing.
    qzEntityRef::Set(&m_target, nullptr);
    m_bArrived = false;
    if (m_summoner.Get()) {
        qzEntityRef::Set(&m_summoner, nullptr);
        // SetSummoned replaced the gravity, so the normal value has to return when the summoner is
        // dropped.
        m_pPhysics->m_gravity = qzVec3(0.0f, kGravity, 0.0f);
    }
}

void DirtProjectile::SetSummoned(qzEntity* owner, float spread) {
    qzEntityRef::Set(&m_summoner, owner);
    // The drift range uses the size of spread, while the gravity below uses its sign too, so a
    // negative spread changes the fall but not the drift range.
    const float reach = std::fabs(spread);
    for (float& speed : m_driftSpeeds) speed = qzRandomRange(-reach, reach);
    m_drift = 0;
    m_driftTimer = qzRandomRange(kDriftMin, kDriftMax);
    m_pPhysics->m_gravity = qzVec3(0.0f, kSummonedGravity + kSummonedGravityPerSpread * spread, 0.0f);
    m_pPhysics->SetVelocity(m_driftSpeeds[0], 0.0f, 0.0f);
}

void DirtProjectile::UpdateDrift(float dt) {
    m_driftTimer -= dt;
    if (m_driftTimer <= 0.0f) {
        // Flips the index between 0 and 1, so the clod alternates between the two speeds drawn in
        // SetSummoned. They are drawn independently and may point the same way.
        m_drift = 1 - m_drift;
        m_driftTimer = qzRandomRange(kDriftMin, kDriftMax);
    }
    const qzVec3 v = m_pPhysics->GetVelocity();
    // Only x is replaced; y keeps what gravity has built up.
    m_pPhysics->SetVelocity(m_driftSpeeds[m_drift], v.y, v.z);
}

// The target must not be null, since its position is read at once.
void DirtProjectile::StartHoming(qzEntity* target, float spread) {
    qzEntityRef::Set(&m_target, target);
    m_bArrived = false;
    // The goal lies on the clod's side of the target.
    const bool targetOnLeft = target->GetPosition().x < GetPosition().x;
    // With a spread of 4 and the target to the left, the goal lies 2 to 4 units right of the
    // target. An equal x counts as the target being on the right.
    const float x = targetOnLeft ? qzRandomRange(spread / 2.0f, spread) : qzRandomRange(-spread, -spread / 2.0f);
    const float y = qzRandomRange(-spread, spread);
    m_targetOffset = qzVec3(x, y, 0.0f);
    m_pAnim->m_localOffset.z = kDepth - 0.01f * spread;
    // The tween runs from 0 to 1 and scales kHomingSpeed, so the clod starts from rest and builds
    // up speed over kHomingRampTime.
    m_speedTween.m_start = 0.0f;
    m_speedTween.m_change = 1.0f;
    m_speedTween.Init(kHomingCurve, kHomingRampTime);
}

void DirtProjectile::Update(float dt) {
    // The reference is read again each frame, so a target that no longer resolves drops the clod
    // into free flight. Lifetime does not run down while homing.
    if (qzEntity* target = m_target.Get()) UpdateHoming(target, dt);
    else UpdateFlight(dt);
    qzEntity::Update(dt);
}

void DirtProjectile::UpdateHoming(qzEntity* target, float dt) {
    const qzVec3 goal = target->GetPosition() + m_targetOffset;
    if (m_bArrived) {
        SetPosition(goal);  // rides along with the moving target
        // Position is written directly here, so any remaining velocity would carry the clod off
        // its spot.
        m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
        return;
    }
    const qzVec3 position = GetPosition();
    // Distance is measured in the x-y plane only. The target's depth is taken over after arrival,
    // when the clod is placed on the goal.
    const qzVec3 toGoal(goal.x - position.x, goal.y - position.y, 0.0f);
    if (qzVec3Length(toGoal) <= kArriveDistance) {
        m_bArrived = true;
        m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
        PlaySound(kSoundArrive);
        return;
    }
    m_speedTween.Advance(dt);
    const float speed = kHomingSpeed * m_speedTween.m_value;
    qzVec3 velocity = qzVec3Normalize(toGoal) * speed;
    qzVec3 placed = position;
    // Each axis snaps on its own once it is close, and its speed is cleared so it cannot overshoot
    // and swing back. The other axis keeps its share of the velocity.
    if (std::fabs(toGoal.y) <= kSnapDistance) {
        placed.y = goal.y;
        velocity.y = 0.0f;
    }
    if (std::fabs(toGoal.x) <= kSnapDistance) {
        placed.x = goal.x;
        velocity.x = 0.0f;
    }
    if (!(placed == position)) SetPosition(placed);
    m_pPhysics->SetVelocity(velocity.x, velocity.y, 0.0f);
}

void DirtProjectile::UpdateFlight(float dt) {
    if (m_summoner.Get()) UpdateDrift(dt);
    // A lifetime of zero or less at the start means no time limit. Once the countdown crosses zero
    // this test fails, so the poof is made a single time.
    if (m_lifetime > 0.0f) {
        m_lifetime -= dt;
        if (m_lifetime <= 0.0f) {
            Poof(GetPosition());
            Kill();
        }
    }
    if (m_kind == kKindVersus) {
        const qzVec3 v = m_pPhysics->GetVelocity();
        // Caps the fall speed; falling is negative y, hence the negated limit.
        if (v.y <= -kVersusMaxFall) m_pPhysics->SetVelocity(v.x, -kVersusMaxFall, v.z);
    }
    if (m_bSpin) {
        m_spinAngle += dt;
        m_pAnim->m_rotation = m_spinAngle;
    }
}

// The attack kind decides first, whoever struck. Only kinds not listed in the switch reach the
// last test, where a player's strike blocks a versus clod unless it is of the pass-through kind. A
// negative playerIndex means no player is behind the hit.
uint32_t DirtProjectile::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kAttackBlocked:
            return kHitBlocked;
        case kAttackBatBack:
            return kHitBlocked | kResponseSparks;
        case kAttackIgnoredA:
        case kAttackIgnoredB:
            return 0;
        default:
            break;
    }
    const bool playerStrike = m_kind == kKindVersus && hit.playerIndex >= 0;
    return playerStrike && hit.desc.attackKind != kAttackPassThrough ? uint32_t(kHitBlocked) : 0u;
}

void DirtProjectile::OnBlocked(HitInfo& hit) {
    if (m_kind == kKindVersus && hit.playerIndex >= 0) Kill();
    if (hit.desc.attackKind != kAttackBatBack) return;
    // A clod that does not spin is just knocked straight up and keeps its attack mask, flags and
    // lifetime.
    if (!m_bSpin) {
        m_pPhysics->SetVelocity(0.0f, kBatUpSpeed, 0.0f);
        return;
    }
    BatBack(hit);
}

void DirtProjectile::BatBack(const HitInfo& hit) {
    // Gives a clod near its end enough time to fly back. The first test leaves a clod without a
    // time limit unlimited.
    if (m_lifetime > 0.0f && m_lifetime < kDeflectedLifetime) m_lifetime = kDeflectedLifetime;
    HitInfo& attack = m_combat.GetAttackHitInfo();
    attack.desc.flags |= kFlagDeflected;
    const qzVec3 v = m_pPhysics->GetVelocity();
    const float vx = -v.x;
    // Reverses the flight and adds 1 to the horizontal speed: an x of 6 becomes -7, and -6 becomes
    // 7.
    m_pPhysics->SetVelocity(std::copysign(std::fabs(vx) + 1.0f, vx), -v.y, v.z);
    m_combat.SetAttackMask(SwapSides(m_combat.GetAttackMask()));
    if (hit.playerIndex < 0) return;
    // Hits the clod lands from now on count for the player who struck it.
    attack.playerIndex = hit.playerIndex;
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (env->m_mode != kGameStateMode_Battle) return;
    // The striker's opponents become the clod's targets.
    uint32_t defenseMask = 0, attackMask = 0;
    if (env->GetPlayerTeamMasks(hit.playerIndex, defenseMask, attackMask)) {
        // Bits of defenseMask are cleared before attackMask is added: a mask of 6 with defense 2
        // and attack 8 becomes 12. If the lookup fails, the swapped mask from above stands.
        m_combat.SetAttackMask((m_combat.GetAttackMask() & ~defenseMask) | attackMask);
    }
}

void DirtProjectile::OnAttackLanded(CombatCore*, uint32_t response) {
    // Tested first, so a response carrying both bits gives a poof and no spark.
    if (response & kResponsePoof) {
        Kill();
        Poof(GetPosition() + qzVec3(0.0f, kPoofRise, 0.0f));
        return;
    }
    // The IsDead test keeps a clod that was already killed from making a second spark.
    if (!(response & kHitBlocked) || IsDead()) return;
    Kill();
    HitSpark* spark = new HitSpark(m_env, GetPosition() + qzVec3(0.0f, kSparkRise, 0.0f), 1.0f, 1, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
    qzSoundManager& sound = qzSoundManager::Get();
    // Plays on the first scene rather than through m_sound, which is part of the clod being
    // killed. The count test keeps GetScene(0) from being asked for a scene that does not exist.
    if (sound.GetSceneCount() > 0) sound.Play(sound.GetScene(0), kSoundSpark);
}

void DirtProjectile::Poof(const qzVec3& at) {
    // The effect hangs on the root entity and not on the clod, so it can play on after the clod is
    // gone.
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, at, 0));
}

void DirtProjectile::PlaySound(int32_t eventId) {
    // Tools and tests run without the sound system.
    if (qzSoundManager::Get().GetSceneCount() > 0) m_sound.Play(0, eventId);
}
