/*
 * Flies a crow at a fixed speed with a potion that is an entity of its own, tied to the crow only
 * by m_potionRef. While that reference holds, Fly moves the potion along and tests for the drop;
 * once it is empty, Fly tests for the dive. m_canDive separates the two ways of losing the potion:
 * a drop clears it, so only a crow whose potion vanished while carried may dive.
 */
#include "enemies/CrowBomber.h"

#include <algorithm>
#include <cmath>

#include "enemies/CrowBomberPotion.h"
#include "enemies/EnemyBody.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kBodyHalf(0.8f, 0.4f, 1.0f);
const qzVec3 kCrowBomberSpriteOffset(0.0f, -0.4f, -0.5f);
constexpr uint32_t kCrowFlags = 0xC0;
constexpr float kDropKeyScale = 1.6f;
constexpr float kDiveEntrySpeedX = 10.0f, kDiveEntrySpeedY = -32.0f;
constexpr float kDiveStartSpeed = 12.0f, kDiveSpeedUp = 26.0f, kDiveMaxSpeed = 38.0f;
constexpr float kDiveLift = 48.0f, kDiveMaxRise = 24.0f;
}  // namespace

CrowBomber::CrowBomber(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("CrowBomber", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateFly);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("fly", -1, 1.0f);
    m_pAnim->m_localOffset = kCrowBomberSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kBodyHalf, position, this, 0.0f, 0, false);
    m_pBody->SetMass(kEnemyBodyMass);
    // The filter stays empty and gravity off in this class, so the crow keeps its height.
    m_pBody->SetFilter(0, 0);
    m_pBody->SetGravityScale(0.0f);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.GetAttackHitInfo().desc.damage = 1.0f;
    AddComponent(&m_combat, false);
    // Nothing in this class turns the crow later, so this settles the direction of its flight, its
    // dive and the released potion.
    if (scale.x < 0.0f) FaceLeft();
    m_enemyFlags = kCrowFlags;
    m_objectType = OBJECTTYPE_CROW_BOMBER;
    // It keeps no spawn record, so it never pays its node's money.
    m_spawnPoint = nullptr;
    if (spawnPoint) {
        // Read from the parameter because the member has just been cleared. A DROP_X of 4 gives
        // 6.4; a missing, zero or negative value keeps 7.2.
        const float drop = spawnPoint->GetPropertyFloat("DROP_X") * kDropKeyScale;
        if (drop > 0.0f) m_dropRangeX = drop;
    }
    auto* potion = new CrowBomberPotion(env, nullptr, position, scale);
    qzEntityRef::Set(&m_potionRef, potion);
    // The potion hangs under the root and not under the crow, so that it can go on falling after
    // the crow is gone.
    qzEntity::AddChild(env->GetRootEntity(), potion);
    m_canDive = true;
    CreateCharacter();
}

// Only a potion still carried is taken along. A released one has left m_potionRef and lives on.
CrowBomber::~CrowBomber() {
    if (CrowBomberPotion* potion = GetPotion()) potion->m_flags |= kEntityFlag_Dead;
}

CrowBomberPotion* CrowBomber::GetPotion() const { return static_cast<CrowBomberPotion*>(m_potionRef.Get()); }

// Leaves out untouched when it returns false, so callers must check the result first.
bool CrowBomber::NearestPlayerDistanceX(float& out) const {
    const qzVec3 at = GetPosition();
    if (!PlayerUtil::GetNearestActivePlayer(at)) return false;
    out = std::fabs(PlayerUtil::GetOffsetToNearestPlayer(at).x);
    return true;
}

// Does nothing without a potion, so a crow that dies after its drop can call it again. The potion
// gets 6 against the crow's 18 and falls behind. Clearing the reference afterwards ends the crow's
// hold on it.
void CrowBomber::ReleasePotion() {
    CrowBomberPotion* potion = GetPotion();
    if (!potion) return;
    potion->Release(IsFacingLeft() ? -kReleaseSpeed : kReleaseSpeed, 0.0f, 0.0f);
    qzEntityRef::Set(&m_potionRef, nullptr);
}

void CrowBomber::Fly() {
    m_pBody->SetVelocity(qzVec3(ApplyFacing(kFlySpeed), m_pBody->GetLinearVelocity().y, 0.0f));
    float distanceX = 0.0f;
    const bool player = NearestPlayerDistanceX(distanceX);
    if (CrowBomberPotion* potion = GetPotion()) {
        // Moved before the drop test, so that a released potion starts from this update's carrying
        // point.
        potion->SetPosition(GetPosition() + m_pAnim->GetPropertyPoint("potion_point"));
        if (player && distanceX <= m_dropRangeX) {
            m_canDive = false;
            m_sound.Play(0, kSoundDrop);
            ReleasePotion();
        }
    } else if (m_canDive && player && distanceX <= kDiveRange) {
        m_canDive = false;
        RequestState(kStateDive);
    }
}

// Forward speed grows from 12 by 26 a second and reaches its limit of 38 after one second. The
// vertical speed starts at -32 and gains 48 a second, so the crow levels out after about 0.67 s,
// some 10.7 lower, and then climbs at up to 24. Nothing here ends the dive.
void CrowBomber::Dive() {
    const float speed = std::min(kDiveStartSpeed + kDiveSpeedUp * m_stateMachine.GetStateTime(), kDiveMaxSpeed);
    const float vy = std::min(m_pBody->GetLinearVelocity().y + kDiveLift * m_frameDt, kDiveMaxRise);
    m_pBody->SetVelocity(qzVec3(ApplyFacing(speed), vy, 0.0f));
}

void CrowBomber::OnStateEnter() {
    switch (GetState()) {
        case kStateFly:
            m_pAnim->Play("fly", -1, 1.0f);
            m_pBody->SetVelocity(qzVec3(ApplyFacing(kFlySpeed), 0.0f, 0.0f));
            break;
        case kStateDive:
            m_pAnim->Play("dive", -1, 1.0f);
            m_diveStart = GetPosition();
            // The forward 10 lasts only until the first Dive step, which replaces it with 12 or
            // more; the downward speed is what Dive builds on.
            m_pBody->SetVelocity(qzVec3(ApplyFacing(kDiveEntrySpeedX), kDiveEntrySpeedY, 0.0f));
            break;
        case kStateNormal: RequestState(kStateFly); break;  // back from a stun: it flies on
        case kStateDying:
            Enemy::OnStateEnter();
            ReleasePotion();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void CrowBomber::OnStateUpdate() {
    switch (GetState()) {
        case kStateFly: Fly(); break;
        case kStateDive: Dive(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}
