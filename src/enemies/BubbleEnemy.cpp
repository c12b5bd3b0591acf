/*
 * Moves a floating bubble that rises at a set speed while its x follows a sine around a centre
 * line. A launched bubble first flies at the velocity Launch gives its body, then takes its
 * current x as the new centre and goes over to Float. From there the body supplies only the
 * height, since Float writes x itself. Damage knocks the body down and Float speeds it up again;
 * landing an attack goes straight to the dying state.
 */
#include "enemies/BubbleEnemy.h"

#include <algorithm>
#include <cmath>

#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSwayRate = 1.5f;
constexpr float kNoLimit = 1000.0f;
const qzVec3 kBodyHalf(0.8f, 0.8f, 1.0f);
const qzVec3 kSpriteOffset(0.0f, -0.8f, -0.5f);
constexpr uint32_t kBubbleFlags = 0x200CC;
constexpr float kHitSpriteSpeed = 4.0f;
}  // namespace

BubbleEnemy::BubbleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("BubbleEnemy", env, nullptr, position), m_swayX(position.x), m_topY(position.y + kNoLimit) {
    m_cullMode = 2;
    float health = 1.0f;
    if (spawnPoint) {
        // Without a spawn point, or with NOLIMIT, the ceiling stays 1000 above the start. Only
        // bubbles with a real ceiling get the second health point when several players are in.
        if (!spawnPoint->GetProperty("NOLIMIT")) {
            m_topY = spawnPoint->GetSpawnPosition().y + kHoverAboveNode;
            if (env->m_playerCount > 1) health = 2.0f;
        }
        if (spawnPoint->GetProperty("SPEED")) {
            const float speed = spawnPoint->GetPropertyFloat("SPEED");
            // Zero or negative speeds are ignored and leave 3; a speed of 20 becomes 15.
            if (speed > 0.0f) m_riseSpeed = std::min(speed, kMaxRiseSpeed);
        }
    }
    m_stateMachine.RequestState(kStateNormal);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("largeIdle", -1, 1.0f);
    m_pAnim->m_localOffset = kSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->GetSprite().m_stencilMask = 1;
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kBodyHalf, position, this, 0.0f, 0, false);
    m_pBody->SetMass(kEnemyBodyMass);
    // With gravity off, the velocity set on entering kStateNormal is what lifts the bubble.
    m_pBody->SetGravityScale(0.0f);
    m_pBody->SetFilter(0, 0);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, health, 2, 1);
    m_combat.m_bMinimumDamage = true;
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.GetAttackHitInfo().desc.damage = 1.0f;
    AddComponent(&m_combat, false);
    m_enemyFlags = kBubbleFlags;
    m_objectType = OBJECTTYPE_BUBBLE_ENEMY;
    CreateCharacter();
    // A random phase from 0 to pi keeps bubbles released together from swaying in step. At rate
    // 1.5 a full sway takes about 4.2 s.
    m_swayPhase = kPi * qzRandomFloat(1.0f);
}

void BubbleEnemy::Launch(float vx, float vy) {
    m_pBody->SetVelocity(qzVec3(vx, vy, 0.0f));
    RequestState(kStateLaunched);
}

void BubbleEnemy::Float() {
    const qzVec3 body = m_pBody->GetPosition();
    qzVec3 at(m_swayX + kSwayWidth * std::sin(kSwayRate * (m_swayPhase + m_stateMachine.GetStateTime())), body.y, 0.0f);
    // Past the ceiling the body stops and is put back on the line, where it hovers.
    if (body.y > m_topY) {
        m_pBody->SetVelocityY(0.0f);
        at.y = m_topY;
    }
    SetPosition(at);
    // Hit and still alive: it climbs back to its speed.
    if (m_combat.m_maxHealth == 0.0f || m_combat.m_health < m_combat.m_maxHealth) {
        m_pAnim->m_speed = kHitSpriteSpeed;
        const float vy = m_pBody->GetLinearVelocity().y;
        // From the push of -4, an acceleration of 12 takes about 0.58 s to reach 3. At the ceiling
        // nothing is added, so the hover holds.
        if (at.y < m_topY && vy < m_riseSpeed) m_pBody->SetVelocityY(std::min(vy + kClimbAcceleration * m_frameDt, m_riseSpeed));
    }
    if (IsAboveScreenTop(0.0f)) m_flags |= kEntityFlag_Dead;
}

void BubbleEnemy::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal:
            m_pAnim->Play("largeIdle", -1, 1.0f);
            m_pBody->SetVelocity(qzVec3(0.0f, m_riseSpeed, 0.0f));
            break;
        case kStateLaunched: m_pAnim->Play("largeIdle", -1, 1.0f); break;
        case kStateDying:
            // A burst: no death sound, effect or loot.
            m_pAnim->Play("largePop", -1, 1.0f);
            m_pBody->SetVelocity(qzVec3());
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BubbleEnemy::OnStateUpdate() {
    switch (GetState()) {
        case kStateNormal: Float(); break;
        case kStateLaunched:
            if (m_stateMachine.GetStateTime() > kLaunchTime) {
                // Float sways around m_swayX; left at the starting x, it would pull the bubble
                // back to where it was blown.
                m_swayX = GetEnemyPosition().x;
                RequestState(kStateNormal);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t BubbleEnemy::GetHitResponse(const HitInfo& hit) {
    if (Enemy::GetHitResponse(hit) == 0) return 0;
    // A 0 from the base stands, and any other answer is replaced. Both values share bit 0x1; only
    // kind 27 goes without 0x40.
    return hit.desc.attackKind == 27 ? 0x40001 : 0x41;
}

void BubbleEnemy::OnDamaged(HitInfo& hit) {
    // The sideways speed is kept, so a launched bubble flies on while it is knocked down.
    m_pBody->SetVelocity(qzVec3(m_pBody->GetLinearVelocity().x, kPushDown, 0.0f));
    Enemy::OnDamaged(hit);
}

void BubbleEnemy::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    Enemy::OnAttackLanded(victim, flags);
    RequestState(kStateDying);
}
