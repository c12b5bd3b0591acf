/*
 * Carries a short-lived attack along the ground on a small character body. The constructor wires
 * up sprite, body and attack core; from then on each skidding update rewrites the sideways speed
 * and looks for a reason to stop. Lost ground, a side contact and a landed attack each only
 * request the gone state, and OnStateUpdate does the killing when it finds that state.
 */
#include "objects/SlideSpark.h"

#include "combat/CombatSound.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kHalfSize = 0.2f;
constexpr float kGravityScale = 2.0f;
constexpr uint32_t kPriority = 5;
constexpr uint32_t kCollisionMask = 0x80c7;
const qzVec3 kSpriteOffset(0.6f, -0.2f, 0.7f);  // facing right; x mirrors
constexpr uint8_t kSideContacts = kTouching_Left | kTouching_Right;

HitDesc SparkHit() {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 30.0f;
    d.direction = qzVec3(0.5f, 0.5f, 0.0f);
    d.attackKind = 2;
    d.rehitTime = 1.0f;
    return d;
}
}  // namespace

const HitDesc SlideSpark::kSparkHit = SparkHit();

SlideSpark::SlideSpark(tqEnv* env, const qzVec3& position, float facing, const HitInfo* parentAttack,
                       uint32_t attackMask, int32_t playerIndex)
    : LevelObject("SlideSpark", env, nullptr, position) {
    m_objectType = kObjectType;
    // A facing of exactly 0 counts as left, here and in the sprite offset below, so the two agree.
    if (facing > 0.0f) FaceRight();
    else FaceLeft();
    m_cullMode = 4;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->StoreOffset(qzVec3(facing > 0.0f ? kSpriteOffset.x : -kSpriteOffset.x, kSpriteOffset.y, kSpriteOffset.z));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_pPhysics = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfSize, kHalfSize, 0.0f),
                                                 this, kGravityScale, kPriority, false);
    m_pPhysics->SetFilter(0, kCollisionMask);
    // Feet on the point the launcher found: a body sunk 0.2 into the ground there could not skid.
    AttachPhysics(m_pPhysics);

    m_combat.Init(env, m_pAnim, 1.0f, 0, attackMask | 2);
    // Change a copy, as kSparkHit is shared by every spark. Only the damage comes from the parent
    // attack; force, direction and rehit time stay the spark's own.
    HitDesc hit = kSparkHit;
    if (parentAttack) hit.damage = parentAttack->desc.damage;
    m_combat.SetAttack(hit);
    m_combat.SyncAttackToOwner();
    m_combat.m_pHitSource = this;
    m_combat.SetAttackPlayerIndex(playerIndex);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kStateSkid);
}

SlideSpark::~SlideSpark() = default;

void SlideSpark::OnAttackLanded(CombatCore*, uint32_t) {
    PlayCombatSound(&m_sound, kSoundLanded);
    m_stateMachine.RequestState(kStateGone);
}

void SlideSpark::OnStateEnter() {
    if (GetState() != kStateSkid) return;
    m_pAnim->Play("idle", -1, 1.0f);
    PlayCombatSound(&m_sound, kSoundSkid);
}

void SlideSpark::OnStateUpdate() {
    if (GetState() == kStateGone) {
        Kill();
        return;
    }
    const qzVec3 v = m_pPhysics->GetVelocity();
    // Only x is overwritten, so nothing slows the skid for longer than an update, while y keeps
    // what gravity has given it.
    m_pPhysics->SetVelocity(IsFacingRight() ? kSpeed : -kSpeed, v.y, v.z);
    // At speed 19 the 0.1 s grace covers about 1.9 units. A landed attack can still end the spark
    // within it, as OnAttackLanded does not look at the time.
    if (m_stateMachine.GetStateTime() < kGrace) return;
    if (!m_pPhysics->IsGrounded() || (m_pPhysics->m_touchingFlags & kSideContacts)) {
        m_stateMachine.RequestState(kStateGone);
    }
}
