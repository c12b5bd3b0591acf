/*
 * Walks a beetle to and fro until one of three attack kinds flips it, then throws it through the
 * air and ends it where it comes down. OnKilled stores the kind in m_flipCause and turns the
 * beetle before asking for the flipped state, whose entry reads both to set the throw. The update
 * then watches for ground, wall, room bounds or a time limit and moves on to dying. The spiked
 * variant follows the same path but answers some blows differently while it walks.
 */
#include "enemies/ScarabEnemy.h"

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "objects/BubbleEmitter.h"
#include "objects/WaterDetector.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kScarabHalf(0.8f, 0.8f, 1.0f);
// The drop of 0.8 equals the body's half height, so the sprite's origin lies on the body's lower
// edge.
const qzVec3 kScarabSpriteOffset(0.0f, -0.8f, 2.0f);
const qzVec3 kScarabWaterHalf(0.72f, 0.72f, 0.0f);
const qzVec3 kScarabBubbleMouth(1.0f, -0.1f, 0.0f);
constexpr uint32_t kScarabPriority = 5;
// Bit 0x80 is absent from this mask; it is added only when the beetle is flipped.
constexpr uint32_t kScarabMask = 0x8247;
constexpr uint32_t kScarabKillerCategory = 0x80;
constexpr float kScarabProbeDepth = 0.3f;
constexpr float kScarabLandDelay = 0.1f;
constexpr uint32_t kScarabRoomCull = 2;
constexpr uint32_t kScarabCullKind = 11;
constexpr int32_t kScarabKindPound = 4, kScarabKindFlip = 5, kScarabKindBat = 26, kScarabKindPogo = 27,
                  kScarabKindLaunch = 34, kScarabKindBurrow = 35;
constexpr uint32_t kScarabBlocked = 0x06;

struct ScarabThrow {
    float x, y, gravity;  // gravity 0: the body's own
};
// The x value is a size without direction; the caller applies the facing. A launch at 13 and 14
// under gravity -48 is back at its starting height after about 0.58 s, some 7.6 units away. Kind 5
// takes the last line.
ScarabThrow ThrowFor(int32_t cause) {
    if (cause == kScarabKindBat) return {4.0f, 19.0f, 0.0f};
    if (cause == kScarabKindLaunch) return {13.0f, 14.0f, -48.0f};
    return {4.0f, 12.0f, 0.0f};
}
}  // namespace

ScarabEnemy::ScarabEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                         int32_t variant)
    : Enemy("ScarabEnemy", env, spawnPoint, position, scale), m_variant(variant) {
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(variant == kVariantSpiked ? kSpikedBank : kScarabBank);
    m_pAnim->Play("walk", -1, 1.0f);
    m_pAnim->m_localOffset = kScarabSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kScarabHalf, this, 1.0f, kScarabPriority, false);
    body->SetFilter(0, kScarabMask);
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_wind.m_pPhysics = body;
    m_wind.m_halfExtents = kScarabHalf;
    m_wind.SetEnabled(true);
    AddComponent(&m_wind, false);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags |= kFlagSparkOnHit;
    if (scale.x < 0.0f) FaceLeft();
    m_objectType = variant == kVariantSpiked ? OBJECTTYPE_SPIKEBEETLE_ENEMY : OBJECTTYPE_SCARAB_ENEMY;
    CreateCharacter();
    if (spawnPoint) {
        m_challenge = spawnPoint->GetProperty("CHALLENGE") != nullptr;
        if (spawnPoint->GetProperty("water")) {
            m_pWater = new WaterDetector(body, env, false, this, kScarabWaterHalf, true);
            // The detector may have no bubble emitter, so the mouth is placed only when there is
            // one.
            if (m_pWater->m_pBubbles) m_pWater->m_pBubbles->m_mouthOffset = kScarabBubbleMouth;
            AddComponent(m_pWater, true);
        }
        if (spawnPoint->m_record.m_kind == kScarabCullKind) m_cullMode = kScarabRoomCull;
    }
    m_stateMachine.RequestState(kStateWalk);
}

// The silhouette is a member, so it leaves the component list before it is destroyed.
ScarabEnemy::~ScarabEnemy() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* ScarabEnemy::Character() const { return m_pBody->AsCharacter(); }

void ScarabEnemy::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateWalk: m_pAnim->Play("walk", -1, 1.0f); break;
        case kStateDrop:
            // Clearing the sideways speed makes the beetle fall straight down; walking sets it
            // again after landing.
            body->m_velocity.x = 0.0f;
            m_pAnim->Play("walk", -1, 1.0f);
            break;
        case kStateFlipped: {
            // A flipped spiked beetle no longer attacks, while the plain one keeps its attack
            // setting here.
            if (m_variant == kVariantSpiked) {
                m_combat.SetAttackActive(false);
                m_attackWasActive = 0;
            }
            body->AddMaskBits(kScarabKillerCategory);
            m_pAnim->Play("flipped", -1, 1.0f);
            const ScarabThrow flight = ThrowFor(m_flipCause);
            // Thrown toward the side it faces away from.
            body->SetVelocity(-ApplyFacing(flight.x), flight.y, 0.0f);
            // Changed only for a launch; the other two throws fly under the gravity the body
            // already has.
            if (flight.gravity != 0.0f) body->m_gravity.y = flight.gravity;
            PlayCombatSound(&m_sound, kFlipSound);
            break;
        }
        default: Enemy::OnStateEnter(); break;
    }
}

void ScarabEnemy::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateWalk:
            // Set again on every frame from the facing, so a turn made below takes effect on the
            // next update. In the air the beetle does not turn, because the blocked test counts
            // only on the ground.
            body->m_velocity.x = ApplyFacing(kWalkSpeed);
            if (body->IsGrounded() && IsWalkBlockedAhead(kScarabProbeDepth)) FlipFacing();
            break;
        case kStateDrop:
            if (body->IsGrounded()) RequestState(kStateWalk);
            break;
        case kStateFlipped: {
            const float time = m_stateMachine.GetStateTime();
            // A launched beetle also dies against a wall in its way.
            const bool wall = m_flipCause == kScarabKindLaunch && body->IsTouchingSide(body->m_velocity.x < 0.0f);
            // Ground contact counts only after 0.1 s, since a beetle struck while walking may
            // still touch the floor as the throw begins. A challenge beetle has no time limit and
            // flies on until ground, room bounds or, if launched, a wall ends it.
            if (wall || IsBelowRoomBounds() || (body->IsGrounded() && time > kScarabLandDelay) ||
                (time > kFlightLimit && !m_challenge)) {
                RequestState(kStateDying);
            }
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t ScarabEnemy::GetHitResponse(const HitInfo& hit) {
    // Holds only while walking: kinds 4 and 27 are blocked and kind 35 gets no response. In any
    // other state the spiked beetle answers like the plain one.
    if (m_variant == kVariantSpiked && GetState() == kStateWalk) {
        const int32_t kind = hit.desc.attackKind;
        if (kind == kScarabKindPound || kind == kScarabKindPogo) return kScarabBlocked;
        if (kind == kScarabKindBurrow) return 0;
    }
    return Enemy::GetHitResponse(hit);
}

void ScarabEnemy::OnKilled(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // Other kinds get the base class's handling alone, with no flip.
    if (kind != kScarabKindFlip && kind != kScarabKindBat && kind != kScarabKindLaunch) {
        Enemy::OnKilled(hit);
        return;
    }
    // Must be set before the flipped state is entered, because the throw is chosen from it.
    m_flipCause = kind;
    Enemy::OnKilled(hit);
    // The beetle is turned to face the blow, and the throw goes the opposite way from its facing,
    // so it flies along with the hit. A direction.x of 0.5 faces it left and gives a kind 5 throw
    // an x speed of 4; a direction of 0 faces it right and gives -4.
    if (hit.desc.direction.x > 0.0f) FaceLeft();
    else FaceRight();
    RequestState(kStateFlipped);
}
