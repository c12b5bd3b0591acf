/*
 * Runs one thrown sickle from its launch to the catch or the drop. The constructor picks the first
 * state, sets the body moving and prepares the attack; from then on OnStateUpdate steers the
 * flight and looks for its end, while OnAttackLanded can end it from the combat side. Both go
 * through RequestDrop, and the object is killed either by a catch or when the drop has run its
 * time. The extra speed given at the throw is kept apart from the sickle's own speed, so the turn
 * is worked out relative to it.
 */
#include "heroes/ThrownScythe.h"

#include <algorithm>
#include <cmath>

#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "objects/SilhouetteComponent.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace {
constexpr float kScytheDepth = -5.0f;
constexpr float kShadeRate = 0.25f;  // an upgraded sickle's shading per second of flight
constexpr float kDropAnimRate = 0.5f;
constexpr uint8_t kWallContacts = kTouching_Left | kTouching_Right;

// The sickle's strike: a hero's relic hit along its flight.
const HitDesc kScytheHit = HitRow(1.0f, 20.0f, 1.0f, 0.0f, 0, 2, 0.1f, 0.5f, 0);

// What an upgraded sickle breaks and flies on through.
bool FliesThrough(uint32_t type) {
    switch (type) {
        case OBJECTTYPE_DIRT_BLOCK:
        case OBJECTTYPE_DIRT_BLOCK_SMALL:
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE:
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE_SMALL:
        case OBJECTTYPE_SAND_BLOCK:
        case OBJECTTYPE_SAND_BLOCK_SMALL:
        case OBJECTTYPE_ENCHANTRESS_BLOCK: return true;
        default: return false;
    }
}

// The hit source comes before the core's owner, since the type tests want the object that was
// struck; the sickle names itself there too. Gives null without a core or when its owner is no
// qzEntity, so callers check.
qzEntity* OwnerOf(CombatCore* core) {
    if (!core) return nullptr;
    if (core->m_pHitSource) return core->m_pHitSource;
    return dynamic_cast<qzEntity*>(core->GetOwner());
}
}  // namespace

ThrownScythe::ThrownScythe(tqEnv* env, const qzVec3& position, const qzVec3& direction, qzEntity* owner,
                           bool upgraded, float extraSpeed)
    : LevelObject("ThrownScythe", env, nullptr, position), m_owner(owner), m_upgraded(upgraded ? 1 : 0),
      m_extraSpeed(extraSpeed) {
    m_objectType = kObjectType;
    m_cullMode = 3;
    if (direction.x < 0.0f) FaceLeft();

    // A basic sickle whose box already overlaps a wall starts out dropping. An upgraded one
    // ignores walls and skips the test.
    bool inWall = false;
    if (!m_upgraded) {
        qzBox box;
        box.Set(position, kHalfSize, kHalfSize, 1.0f);
        inWall = env->m_physicsWorld->TestAABB(box, kWallMask);
    }

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_upgraded ? kUpgradedPalette : kPalette, true);
    }
    m_pAnim->Play("Default", -1, 1.0f, true);
    m_pAnim->m_localOffset.z = kScytheDepth;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    // A weightless box: only a basic sickle meets the walls.
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfSize, kHalfSize, 1.0f), this,
                                              0.0f, 0, false);
    m_pBody->SetFilter(0, m_upgraded ? 0 : kWallMask);
    m_pBody->SetVelocity(direction.x * kSpeed + extraSpeed, 0.0f, 0.0f);
    m_transform.m_position = position;
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pAnim, 1.0f, 0, kAttackMask);
    m_combat.m_bSyncFacing = false;
    m_combat.m_pHitSource = this;
    // A copy, so the extra flag stays with this sickle and the shared row is left as it is.
    HitDesc hit = kScytheHit;
    if (m_upgraded) hit.flags |= kUpgradedHitFlag;
    m_combat.SetAttack(hit);
    m_combat.GetAttackHitInfo().desc.direction = qzVec3(direction.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
    AddComponent(&m_combat, false);

    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = this;
    silhouette->m_pAnim = m_pAnim;
    AddComponent(silhouette, true);
    AddComponent(&m_sound, false);
    m_stateMachine.m_state = inWall ? kStateDropping : kStateFlying;
    AddComponent(&m_stateMachine, false);
}

ThrownScythe::~ThrownScythe() {
    // These three are members, added as not owned. They are destroyed before the base class is, so
    // they have to leave its component list first.
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

void ThrownScythe::OnStateEnter() {
    if (GetState() == kStateFlying) {
        m_pAnim->SetVisible(true);
        m_combat.SetAttackActive(true);
        PlayCombatSound(&m_sound, kSoundThrow);
        return;
    }
    // Every state but flying ends up here. The sideways speed is dropped for a short hop, and the
    // empty filter lets the sickle fall through floors and walls.
    m_pBody->SetVelocity(0.0f, kDropLift, 0.0f);
    m_pBody->SetFilter(0, 0);
    m_pBody->SetAcceleration(qzVec3(0.0f, kDropGravityScale * qzPhysicsUtils::kGravity, 0.0f));
    m_combat.SetAttackActive(false);
    m_pAnim->m_speed = kDropAnimRate;
    m_pAnim->m_sprite.m_paletteRow = 0.0f;
    PlayCombatSound(&m_sound, kSoundDrop);
}

void ThrownScythe::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    if (GetState() == kStateDropping) {
        m_pAnim->SetVisible(!m_pAnim->m_visible);
        if (t >= kDropTime) Kill();
        return;
    }
    if (m_upgraded) m_pAnim->m_sprite.m_paletteRow = t * kShadeRate;
    if (t >= kTurnDelay) {
        const float facing = IsFacingLeft() ? -1.0f : 1.0f;
        const float dt = m_stateMachine.m_lastDt;
        // Only the sickle's own speed is slowed and clamped; the extra speed is taken out first
        // and put back below. Thrown right at 32, it loses 75 a second from 0.133 s on, reaches
        // zero 32 / 75 = 0.427 s later, at about 0.56 s, and is at full speed the other way at
        // about 0.99 s. The facing stays that of the throw, so the pull keeps its direction after
        // the turn.
        const float v =
            std::clamp(m_pBody->GetVelocity().x - m_extraSpeed - dt * kSlowing * facing, -kSpeed, kSpeed);
        m_pBody->SetVelocity(v + m_extraSpeed, m_pBody->GetVelocity().y, 0.0f);
        m_combat.GetAttackHitInfo().desc.direction = qzVec3(v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f), 0.0f, 0.0f);
    }
    // Tested before the catch: at 1.55 s the sickle drops even within its owner's reach.
    if (t >= kFlightTime) {
        RequestDrop();
        return;
    }
    // There is no delay before the first catch test, so the sickle must be more than 1.8 from its
    // owner by its first flying update. Depth is ignored.
    if (m_owner && !m_owner->IsDead()) {
        const qzVec3 d = m_owner->GetPosition() - GetPosition();
        if (std::sqrt(d.x * d.x + d.y * d.y) <= kCatchReach) {
            Kill();
            return;
        }
    }
    if (!m_upgraded && (m_pBody->m_touchingFlags & kWallContacts)) RequestDrop();
}

void ThrownScythe::OnAttackLanded(CombatCore* victim, uint32_t response) {
    // A basic sickle drops on whatever it strikes, blocked or not, except ghostly gas that did not
    // block it.
    if (!m_upgraded) {
        const qzEntity* struck = OwnerOf(victim);
        if (struck && struck->m_objectType == OBJECTTYPE_GHOSTLY_GAS && !(response & kHitBlocked)) return;
        RequestDrop();
        return;
    }
    // An upgraded sickle is stopped only by a victim that blocks, and not by the block types in
    // FliesThrough. A blocking victim without a known owner does stop it.
    if (!(response & kHitBlocked)) return;
    const qzEntity* struck = OwnerOf(victim);
    if (struck && FliesThrough(struck->m_objectType)) return;
    RequestDrop();
}
