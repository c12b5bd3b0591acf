/*
 * Moves the beetle between walking, flipping through the air and lying on its back, and decides
 * what a hit does to it. The hit response and the damage rest on the same shell test, so a blocked
 * hit also loses its damage, while a kind-5 hit leads to the flip state through OnDamaged. The
 * sprite sequence doubles as the memory of which side is up: entering the flip picks it, and the
 * landing reads it to choose the next state.
 */
#include "enemies/TurtleEnemy.h"

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kBeetleHalf(0.8f, 0.8f, 1.0f);
const qzVec3 kBeetleSpriteOffset(0.0f, -0.8f, 2.0f);
constexpr uint32_t kBeetlePriority = 5;
constexpr float kProbeDepth = 0.3f;
constexpr float kLandDelay = 0.1f;
constexpr int32_t kKindPound = 4, kKindFlip = 5, kKindPierce = 6;
constexpr uint32_t kFlagPierceShell = 0x400;
constexpr uint32_t kResponseFlip = 0x141, kResponseHurt = 0x41, kResponseBlocked = 0x4a;
}  // namespace

TurtleEnemy::TurtleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("TurtleEnemy", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateWalk);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("walk", -1, 1.0f);
    m_pAnim->m_localOffset = kBeetleSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kBeetleHalf, this, 1.0f, kBeetlePriority, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_TURTLE_ENEMY;
    CreateCharacter();
    m_wind.m_pPhysics = body;
    m_wind.m_halfExtents = kBeetleHalf;
    m_wind.SetEnabled(true);
    AddComponent(&m_wind, false);
}

qzPhysicsCharacter* TurtleEnemy::Character() const { return m_pBody->AsCharacter(); }

bool TurtleEnemy::IsLyingOnBack() const { return GetState() == kStateFlip || GetState() == kStateOnBack; }

bool TurtleEnemy::PassesShell(const HitInfo& hit) const {
    const int32_t kind = hit.desc.attackKind;
    // Kind 4 depends on the state: against a walking beetle it is blocked and its damage zeroed,
    // in the flip or on-back state it wounds. The flip state counts whichever way the beetle is
    // rolling.
    return kind == kKindPierce || (hit.desc.flags & kFlagPierceShell) != 0 || (kind == kKindPound && IsLyingOnBack());
}

void TurtleEnemy::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateWalk:
            m_onBack = false;
            m_pAnim->Play("walk", -1, 1.0f);
            break;
        case kStateFlip: {
            m_onBack = true;
            // A beetle already lying on its back rolls back onto its feet.
            const bool rollsUpright = m_pAnim->IsSequence("flipped") || m_pAnim->IsSequence("flippedInGround");
            // The old sequence has to be read before this call replaces it. Each flip hit toggles
            // the side, even in mid-air: from "walk" to "flipped", and on a second hit back to
            // "walk", which makes the landing resume walking.
            m_pAnim->Play(rollsUpright ? "walk" : "flipped", -1, 1.0f);
            FlipVertical();
            body->SetVelocity(ApplyFacing(-kFlipBack), kFlipLift, 0.0f);
            PlayCombatSound(&m_sound, kFlipSound);
            break;
        }
        case kStateOnBack:
            // The flag is true during the flip and the upright drop and false again once the
            // beetle lies still, so it cannot stand in for IsLyingOnBack, which goes by the state.
            m_onBack = false;
            m_pAnim->Play("flippedInGround", -1, 1.0f);
            body->m_velocity.x = 0.0f;
            PlayCombatSound(&m_sound, kOnBackSound);
            break;
        case kStateDropUpright:
            m_onBack = true;
            body->m_velocity.x = 0.0f;
            m_pAnim->Play("walk", -1, 1.0f);
            break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void TurtleEnemy::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateWalk: {
            body->m_velocity.x = ApplyFacing(kWalkSpeed);
            if (IsWalkBlockedAhead(kProbeDepth)) FlipFacing();
            break;
        }
        // The landing waits 0.1 s because the body may still report ground contact just after the
        // launch, which would end the flip at once. The upright drop has no upward launch and
        // needs no such wait.
        case kStateFlip:
            if (IsBelowRoomBounds()) {
                RequestState(kStateDying);
            } else if (body->IsGrounded() && m_stateMachine.GetStateTime() > kLandDelay) {
                body->m_velocity.x = 0.0f;
                RequestState(m_pAnim->IsSequence("walk") ? kStateWalk : kStateOnBack);
            }
            break;
        case kStateOnBack: break;
        case kStateDropUpright:
            if (IsBelowRoomBounds()) RequestState(kStateDying);
            else if (body->IsGrounded()) RequestState(kStateWalk);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t TurtleEnemy::GetHitResponse(const HitInfo& hit) {
    // A kind-5 hit carrying flag 0x400 skips this line and gets the hurt response with its damage
    // kept. Without the flag it flips the beetle and AdjustDamage takes its damage away.
    if (hit.desc.attackKind == kKindFlip && (hit.desc.flags & kFlagPierceShell) == 0) return kResponseFlip;
    return PassesShell(hit) ? kResponseHurt : kResponseBlocked;
}

void TurtleEnemy::AdjustDamage(HitInfo& hit) {
    if (PassesShell(hit)) Enemy::AdjustDamage(hit);
    else hit.desc.damage = 0.0f;
}

void TurtleEnemy::OnDamaged(HitInfo& hit) {
    if (hit.desc.attackKind != kKindFlip) return;
    // Turns the beetle to face against the hit. As the flip launches it backwards, a hit
    // travelling right makes it face left and sends it off to the right, along with the blow.
    if (hit.desc.direction.x > 0.0f) FaceLeft();
    else FaceRight();
    m_stateMachine.RequestState(kStateFlip);
}
