/*
 * Runs a walker through a loop of two states. Walk paces about m_anchor, throws a boomerang as the
 * state time crosses 1.2 seconds and asks for the hop at 2.2; landing enters the walk again, which
 * restarts the clock for the next throw. m_walkSpeed keeps the direction of travel between walks,
 * while facing is handled apart from it, so the ranger can back away from the player it looks at.
 */
#include "enemies/BoomerRanger.h"

#include <cmath>
#include <cstring>

#include "combat/CombatSound.h"
#include "enemies/Boomerang.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kGravityScale = 2.5f;
constexpr float kReverseFrame = 1.0f / 15.0f;
const qzVec3 kHalfExtents(0.7f, 1.2f, 1.0f);
const qzVec3 kBoomerRangerSpriteOffset(0.0f, -1.2f, 2.0f);
}  // namespace

BoomerRanger::BoomerRanger(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("BoomerRanger", env, spawnPoint, position), m_anchor(position) {
    m_stateMachine.RequestState(kStateWalk);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = kBoomerRangerSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kHalfExtents, this, kGravityScale, 0, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 4.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_BOOMER_RANGER;
    // The ranger's facing rule is the other way round: a positive spawn x faces it left.
    if (scale.x > 0.0f) FaceLeft();
    m_enemyFlags = kFlagKnockback | kFlagLargeDeathEffect;
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    if (spawnPoint) {
        if (const char* shot = spawnPoint->GetProperty("shot")) {
            // Other text, or no key, leaves the default of throwing upward. With "alternate" the
            // first throw goes up too, since m_throwDown starts false and changes over at each
            // hop.
            if (std::strcmp(shot, "up") == 0) m_throwDown = false;
            else if (std::strcmp(shot, "down") == 0) m_throwDown = true;
            else if (std::strcmp(shot, "alternate") == 0) m_alternate = true;
        }
        if (spawnPoint->GetPropertyBool("FACING")) {
            // Walk no longer turns to the player, so the single flip of the spawn facing below
            // stays in force.
            m_fixedFacing = true;
            FlipFacing();
        }
        if (spawnPoint->GetPropertyBool("stationary")) {
            m_enemyFlags &= ~uint32_t(kFlagKnockback);
            m_stationary = true;
        }
    }
    CreateCharacter();
}

// m_knockback is a member, destroyed after this body but before the Enemy base, so it is detached
// while it still exists.
BoomerRanger::~BoomerRanger() { RemoveComponent(&m_knockback); }

qzPhysicsCharacter* BoomerRanger::Character() const { return m_pBody->AsCharacter(); }

void BoomerRanger::OnStateEnter() {
    switch (GetState()) {
        case kStateWalk: {
            m_pAnim->Play(RunSequence(), -1, 1.0f);
            // Zero means no direction has been chosen yet, so the first walk heads left unless the
            // anchor test below says otherwise.
            if (m_walkSpeed == 0.0f) m_walkSpeed = -kWalkSpeed;
            const float toAnchor = m_anchor.x - GetPosition().x;
            if (toAnchor > kAnchorReturn) m_walkSpeed = kWalkSpeed;
            else if (toAnchor < -kAnchorReturn) m_walkSpeed = -kWalkSpeed;
            break;
        }
        case kStateHop:
            m_pAnim->Play("jump", -1, 1.0f);
            // Only y is set here, so the hop keeps the sideways speed the walk left.
            Character()->m_velocity.y = kHopLift;
            // Changing over at the hop lets the next walk's run sequence match its coming throw.
            if (m_alternate) m_throwDown = !m_throwDown;
            break;
        case kStateNormal: RequestState(kStateWalk); break;  // back from a stun: the walk and throws go on
        case kStateDying:
            m_knockback.Start(0.0f, 0.0f, 0.0f);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BoomerRanger::ThrowBoomerang() {
    Boomerang* boomerang = new Boomerang(m_env, GetPosition() + m_pAnim->GetPropertyPoint("gun_point"), -1);
    boomerang->Throw(m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f, m_throwDown);
    qzEntity::AddChild(m_env->GetRootEntity(), boomerang);
    PlayCombatSound(&m_sound, kThrowSound);
    m_pAnim->SetSequence(ShootSequence());
    m_poseTimer = kShootPose;
}

void BoomerRanger::Walk() {
    qzPhysicsCharacter* body = Character();
    const float toAnchor = m_anchor.x - GetPosition().x;
    // Beyond 3.2 units the speed points back to the anchor; nearer, it is kept. At 3.5 to the
    // right toAnchor is -3.5 and the speed becomes -2. The wall test comes after this, so a wall
    // overrides the anchor.
    if (toAnchor > kAnchorReach) m_walkSpeed = kWalkSpeed;
    else if (toAnchor < -kAnchorReach) m_walkSpeed = -kWalkSpeed;
    if (body->IsTouchingSide(m_walkSpeed < 0.0f)) m_walkSpeed = -m_walkSpeed;
    if (IsBelowRoomBounds()) {
        RequestState(kStateDying);
        return;
    }
    if (!m_fixedFacing) {
        qzVec3 offset;
        VectorToNearestPlayer(offset);
        if (std::fabs(offset.x) > kTurnDistance) FaceNearestPlayer(0.0f);
    }
    body->m_velocity.x = body->IsGrounded() && !m_stationary ? m_walkSpeed : 0.0f;
    // The walk runs backwards while walking left.
    if ((m_walkSpeed < 0.0f && m_pAnim->m_speed > 0.0f) || (m_walkSpeed > 0.0f && m_pAnim->m_speed < 0.0f)) {
        m_pAnim->SetFrameTimeLeft(kReverseFrame);
        m_pAnim->m_speed = m_walkSpeed < 0.0f ? -1.0f : 1.0f;
    }
    // The crossing test gives one throw per walk; a plain >= would throw on every update from then
    // on.
    if (m_stateMachine.HasStateTimeCrossed(kThrowTime)) {
        ThrowBoomerang();
    } else if (m_stateMachine.GetStateTime() >= kWalkTime) {
        RequestState(kStateHop);
    } else {
        m_poseTimer -= m_frameDt;
        if (m_poseTimer <= 0.0f && !m_pAnim->IsSequence(RunSequence())) m_pAnim->SetSequence(RunSequence());
    }
}

void BoomerRanger::OnStateUpdate() {
    switch (GetState()) {
        case kStateWalk: Walk(); break;
        case kStateHop: {
            const qzPhysicsCharacter* body = Character();
            if (IsBelowRoomBounds()) RequestState(kStateDying);
            else if (body->IsGrounded() && body->m_velocity.y <= 0.0f) RequestState(kStateWalk);
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
}

void BoomerRanger::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    Character()->m_velocity.x = 0.0f;
    // Read after the base call, so the walk goes on in the direction of the push; a velocity of 0
    // leaves it unchanged.
    if (m_knockback.m_velocity > 0.0f) m_walkSpeed = kWalkSpeed;
    else if (m_knockback.m_velocity < 0.0f) m_walkSpeed = -kWalkSpeed;
}
