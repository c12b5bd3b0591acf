/*
 * Hops to and fro around an anchor point and throws bombs on a timer that keeps running through
 * the hops. Entering the hop state launches one hop; the update watches for the landing and
 * requests the same state again, so the cycle lives on re-entry. The drift ties the parts
 * together: it leans the hops to one side, is turned by walls, hits and distance from the anchor,
 * and helps to pick the throwing speed.
 */
#include "enemies/ArcTosser.h"

#include "enemies/ArcTosserBomb.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kHopSpeed = 3.0f;
constexpr float kHopLift = 7.0f;
const qzVec3 kArcTosserHalfExtents(0.7f, 1.2f, 1.0f);
const qzVec3 kArcTosserSpriteOffset(0.0f, -1.2f, 2.0f);
}  // namespace

ArcTosser::ArcTosser(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("ArcTosser", env, spawnPoint, position), m_anchor(position) {
    // EnterHop needs the sprite and body made further down, so this counts on the request being
    // carried out after construction.
    m_stateMachine.RequestState(kStateHop);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = kArcTosserSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->Play("hop", 1, 0.0f, true);
    m_pAnim->SetFrame(0);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kArcTosserHalfExtents,
                                                               this, 1.0f, 0, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 3.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_ARC_TOSSER;
    // The tosser's facing rule is the other way round: a positive spawn x faces it left.
    if (scale.x > 0.0f) FaceLeft();
    if (spawnPoint) {
        // The shift of 4.8 is just under kAnchorReach. With "anchorLeft" a spawn at x 100 gets its
        // anchor at 95.2 and roams freely from 90.2 to 100.2, so it starts near the right end of
        // its range.
        if (spawnPoint->GetProperty("anchorLeft")) m_anchor.x -= kAnchorShift;
        else if (spawnPoint->GetProperty("anchorRight")) m_anchor.x += kAnchorShift;
        m_creditsMode = spawnPoint->GetProperty("credits") != nullptr;
    }
    m_enemyFlags = kFlagKnockback | kFlagLargeDeathEffect | kFlagStrongKnockback;
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_throwTimer = kFirstThrow;
    CreateCharacter();
}

// The knockback is a member and dies before the base classes do, so it is detached while it still
// exists.
ArcTosser::~ArcTosser() { RemoveComponent(&m_knockback); }

qzPhysicsCharacter* ArcTosser::Character() const { return m_pBody->AsCharacter(); }

// The sideways speed is a swing that changes sign on every hop plus the steady drift. With a drift
// of -1.5 the hops alternate between -3 - 1.5 = -4.5 and 3 - 1.5 = 1.5, which rocks the tosser
// while it creeps left.
void ArcTosser::EnterHop() {
    // A two-pose hop: the pose frame alternates on every hop.
    const uint32_t pose = m_pAnim->GetFrameIndex() == 0 ? 1u : 0u;
    m_pAnim->Play("hop", 1, 0.0f, true);
    m_pAnim->SetFrame(pose);
    FaceNearestPlayer(0.0f);
    if (m_drift == 0.0f) m_drift = -kDrift;
    if (m_hopSide == 0.0f) m_hopSide = 1.0f;
    m_hopSide = -m_hopSide;
    // Within 5 units of the anchor the drift is left as it is, including the 2.0 a hit may have
    // set; beyond that it is pointed back at the anchor.
    const float toAnchor = m_anchor.x - GetPosition().x;
    if (toAnchor > kAnchorReach) m_drift = kDrift;
    else if (toAnchor < -kAnchorReach) m_drift = -kDrift;
    Character()->m_velocity = qzVec3(m_hopSide * kHopSpeed + m_drift, kHopLift, 0.0f);
}

void ArcTosser::Throw() {
    const qzVec3 at = GetPosition() + m_pAnim->GetPropertyPoint("throw_point");
    // Forward means that the drift points the way the tosser faces, whichever way this hop swings.
    const bool forward = (m_drift > 0.0f) == !IsFacingLeft();
    float speed = forward ? kForwardSpeed : kShortSpeed;
    ArcTosserBomb* bomb = new ArcTosserBomb(m_env, at);
    if (m_creditsMode) {
        speed += kCreditsExtra;
        bomb->m_fadeTimer = 0.0f;
    } else if (m_throwCount % 2 == 0) {
        // Even counts are the long throws: 5.5 + 9 = 14.5 forward, 3 + 9 = 12 otherwise. Credits
        // mode skips this and adds 6 to all its throws.
        speed += kLongExtra;
    }
    bomb->SetVelocity(qzVec3(ApplyFacing(speed), kThrowLift, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    // The frame is read before the animation changes, so the toss shows the same pose as the hop
    // it interrupts.
    const uint32_t pose = m_pAnim->GetFrameIndex();
    m_pAnim->Play("toss", 1, 0.0f, true);
    m_pAnim->SetFrame(pose);
    m_tossPoseTimer = kTossPose;
    // The count before the increment picks the wait: 0.2 s after throw 0, 2.2 s after throw 1. The
    // count wraps from 255 to 0, odd to even, so the pairs stay in step.
    m_throwTimer = m_throwCount % 2 == 0 ? kPairGap : kPause;
    ++m_throwCount;
}

void ArcTosser::OnStateEnter() {
    switch (GetState()) {
        case kStateHop: EnterHop(); break;
        case kStateNormal: RequestState(kStateHop); break;  // back from a stun: the hops and throws go on
        case kStateDying:
            m_knockback.Start(0.0f, 0.0f, 0.0f);
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void ArcTosser::OnStateUpdate() {
    if (GetState() != kStateHop) {
        Enemy::OnStateUpdate();
        return;
    }
    qzPhysicsCharacter* body = Character();
    const float dt = m_frameDt;
    if (m_throwTimer > 0.0f) {
        m_throwTimer -= dt;
        if (m_throwTimer < 0.0f) m_throwTimer = 0.0f;
    }
    if (body->IsTouchingSide(m_drift < 0.0f)) {
        body->m_velocity.x = -body->m_velocity.x;
        m_drift = -m_drift;
    }
    if (IsBelowRoomBounds()) {
        RequestState(kStateDying);
        return;
    }
    // Landing: grounded and not rising (the take-off frame still carries the last contact).
    if (body->IsGrounded() && body->m_velocity.y <= 0.0f) {
        body->m_velocity.x = 0.0f;
        m_stateMachine.RequestState(kStateHop);
    }
    if (m_throwTimer > 0.0f) {
        // The toss pose lasts 7/60 s, about 0.12, which is shorter than the pair gap, so the hop
        // picture normally returns before the second throw.
        if (m_tossPoseTimer > 0.0f) {
            m_tossPoseTimer -= dt;
            if (m_tossPoseTimer <= 0.0f) {
                m_tossPoseTimer = 0.0f;
                const uint32_t pose = m_pAnim->GetFrameIndex();
                m_pAnim->Play("hop", 1, 0.0f, true);
                m_pAnim->SetFrame(pose);
            }
        }
    } else {
        Throw();
    }
}

void ArcTosser::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    // The base handler has run by now, so the knockback's sign can steer the drift the way the hit
    // pushed; a zero knockback keeps the old drift.
    Character()->m_velocity.x = 0.0f;
    if (m_knockback.m_velocity > 0.0f) m_drift = kHitDrift;
    else if (m_knockback.m_velocity < 0.0f) m_drift = -kHitDrift;
}
