/*
 * Runs a ground enemy that waits for a player in front of it, backs up for a moment and then
 * charges the way it faces until it meets a wall. The facing sign gives the direction of each of
 * these moves, and the state time ends the back-up. A crash requests the dying state directly and
 * sets its own recoil, while OnKilled sets the throw for a kill. Dying sheds a piece on entry,
 * lets the body come to rest, and only then gives loot, plays the death effect and marks the
 * entity dead.
 */
#include "enemies/Jouster.h"

#include <algorithm>
#include <cstdlib>

#include "combat/Debris.h"
#include "enemies/EnemyBody.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kJousterBodyHalf(1.2f, 1.2f, 1.0f);
// The -1.2 matches the body's half height and puts the sprite's origin at the bottom of the box,
// so the two must change together.
const qzVec3 kJousterSpriteOffset(0.0f, -1.2f, 2.0f);
constexpr uint32_t kJousterFlags = Enemy::kFlagNoDeathEffect | Enemy::kFlagKeepBodyWhenDying;
constexpr float kPiecesX = 8.0f, kPiecesY = 16.0f;
constexpr float kPiecesDepth = -1.0f;
constexpr float kThrowX = 2.0f;
}  // namespace

Jouster::Jouster(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("Jouster", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateWait);
    if (spawnPoint) {
        if (const char* range = spawnPoint->GetProperty("CHARGE_MAX_X")) {
            const float value = float(std::atof(range));
            // Zero or text that is no number keeps the default range. A negative value is not
            // rejected but clamped up to kMinRange.
            if (value != 0.0f) m_chargeRange = std::clamp(value, kMinRange, kMaxRange);
        }
    }
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = kJousterSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kJousterBodyHalf, this,
                                                               1.0f, 0, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_enemyFlags |= kJousterFlags;
    m_objectType = OBJECTTYPE_JOUSTER;
    CreateCharacter();
    if (scale.x < 0.0f) FaceLeft();
}

qzPhysicsCharacter* Jouster::Character() const { return m_pBody->AsCharacter(); }

void Jouster::OnKilled(HitInfo& hit) {
    const float dx = hit.desc.direction.x;
    // A hit without a sideways part throws the body the way it faces: facing left gives -2, facing
    // right 2.
    const bool back = dx < 0.0f || (dx == 0.0f && IsFacingLeft());
    Character()->SetVelocity(back ? -kThrowX : kThrowX, kBounceLift, 0.0f);
    Enemy::OnKilled(hit);
}

void Jouster::EnterBreaking() {
    Enemy::OnStateEnter();
    // This cause skips the pieces and the timed break; the entity is dead as soon as the base's
    // entry has run.
    if (m_deathCause & kCauseKind10) {
        m_flags |= kEntityFlag_Dead;
        return;
    }
    m_sound.Play(0, kSoundBreak);
    m_pAnim->Play("piecesHorse", -1, 1.0f);
    m_pAnim->SetVisible(true);
    // The piece flies up and backward, against the facing: a jouster facing left throws it at +8.
    const qzVec3 velocity(IsFacingLeft() ? kPiecesX : -kPiecesX, kPiecesY, 0.0f);
    auto* piece = new Debris(m_env, velocity, GetPosition(), kPiecesDebris, nullptr);
    if (IsFacingLeft()) piece->FaceLeft();
    piece->SetDepth(kPiecesDepth);
    // The piece hangs on the root entity, not on the jouster, so it can outlast it.
    qzEntity::AddChild(m_env->GetRootEntity(), piece);
}

void Jouster::Break() {
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    // Just after the throw the body may still count as grounded, and stopping it then would cancel
    // the lift. After the settle time, landing ends the slide.
    if (t >= kSettleTime && body->IsGrounded()) body->SetVelocity(0.0f, 0.0f, 0.0f);
    if (t < kBreakTime) return;
    // The flag has been set since construction to hold the effect back; it is lifted right before
    // the effect is spawned below.
    m_enemyFlags &= ~uint32_t(kFlagNoDeathEffect);
    m_sound.Play(0, kSoundDeath);
    // The base's entry dropped the loot once already; this second drop is the jouster's own.
    if (m_combat.GetStateFlag()) DropLoot(IsFacingLeft() ? 1.0f : -1.0f, false);
    SpawnDeathEffect();
    m_flags |= kEntityFlag_Dead;
}

void Jouster::OnStateEnter() {
    switch (GetState()) {
        case kStateWait: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateBackUp:
            // Backing up uses the charge's animation at speed -1, so it runs in reverse.
            m_pAnim->Play("rush", -1, -1.0f);
            m_sound.Play(0, kSoundBackUp);
            break;
        case kStateCharge: m_pAnim->Play("rush", -1, 1.0f); break;
        case kStateDying: EnterBreaking(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void Jouster::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    const float s = FacingSign();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateWait:
            if (PlayerUtil::IsPlayerInFront(s > 0.0f, GetPosition(), kMinRange, m_chargeRange)) RequestState(kStateBackUp);
            break;
        case kStateBackUp:
            // Only x is written, here and in the charge, so the body keeps its vertical speed and
            // can still fall.
            body->m_velocity.x = -kBackUpSpeed * s;
            if (t > kBackUpTime) RequestState(kStateCharge);
            break;
        case kStateCharge:
            body->m_velocity.x = kChargeSpeed * s;
            // Contact with the side it faces counts only after the delay, so touching a wall at
            // the very start does not end the charge.
            if (t > kWallDelay && body->IsTouchingSide(s < 0.0f)) {
                // The recoil goes against the charge and upward, and it is set here because this
                // way into dying does not call OnKilled.
                body->SetVelocity(-kBackUpSpeed * s, kBounceLift, 0.0f);
                RequestState(kStateDying);
            }
            break;
        case kStateDying: Break(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}
