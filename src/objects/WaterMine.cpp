/*
 * Runs an underwater mine and the anchor that may hold it, two separate entities that refer to
 * each other. A waiting mine explodes directly through its fuse, through damage or when its own
 * attack lands; a hit on the anchor instead makes it call Free, and the mine rises until it leaves
 * the water. Both routes end in Explode, which spawns the effects and kills the mine. The state
 * machines call OnStateEnter for one-time actions and OnStateUpdate for the checks that repeat.
 */
#include "objects/WaterMine.h"

#include <cmath>

#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kMineDepth = 3.0f, kChainDepth = 3.1f;
constexpr float kChainX = 0.03f;
constexpr float kChainClearance = 1.8f, kChainRounding = 0.1f;
constexpr float kAnchorWithoutLinks = -2.4f;
constexpr uint32_t kGroundCategories = 7;
constexpr uint32_t kDefenceMine = 4, kAttackMine = 7, kDefenceAnchor = 2;
constexpr float kExplosionSpacing = 1.6f;
constexpr float kOutOfWaterHalfX = 0.5f, kOutOfWaterDepth = 0.16f;
const HitDesc kMineHit = HazardHit(4.0f);

// Only the position is synchronised, so the sprite follows its owner but takes no scale from it.
// The entity owns the sprite; callers keep a plain pointer.
qzAnimComponent* BoundSprite(qzEntity* owner, const char* sequence, const qzVec3& offset) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    sprite->SetAnb(WaterMine::kBank);
    sprite->Play(sequence);
    sprite->m_localOffset = offset;
    sprite->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position);
    owner->AddComponent(sprite, true);
    return sprite;
}
}  // namespace

WaterMine::WaterMine(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("WaterMine", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_WATER_MINE;
    m_pSprite = BoundSprite(this, "mine", qzVec3(0.0f, 0.0f, kMineDepth));
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pSprite, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, 0.0f, 0);
    m_pBody->SetFilter(0, 0);
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pSprite, 1.0f, kDefenceMine, kAttackMine);
    m_combat.SetAttack(kMineHit);
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    m_restPosition = position + qzVec3(0.0f, kRaise, 0.0f);
    m_pBody->SetPosition(m_restPosition);
    SetPosition(m_restPosition);

    // Ground: the first solid straight below, else the room's bottom edge.
    const qzVec3 at = m_restPosition;
    // Without a camera the ground counts as level with the mine: the ray is skipped and the link
    // count below comes out as 0.
    float roomBottom = at.y;
    if (env->m_camera) {
        const qzBox room = env->m_camera->GetBoundsAt(at, false);
        roomBottom = room.m_centre.y - room.m_halfExtents.y;
    }
    m_groundY = roomBottom;
    if (env->m_physicsWorld && roomBottom < at.y) {
        qzRayCastResult ray;
        const qzVec3 to(at.x, roomBottom, at.z);
        env->m_physicsWorld->RayCast(ray, at, to, kGroundCategories, 0);
        // The fraction is a share of the ray's length: from 20 down to 0, a hit at 0.25 puts the
        // ground at 15.
        if (ray.m_hit) m_groundY = at.y + (roomBottom - at.y) * ray.m_closestFraction;
    }

    if (spawnPoint) {
        if (spawnPoint->GetProperty("DEATHTIME")) m_deathTime = spawnPoint->GetPropertyFloat("DEATHTIME");
        m_hasBottom = spawnPoint->GetProperty("BOTTOM") != nullptr;
    }

    // With the mine at 20 and the ground at 10 this is 8.3 / 1.6, cut to 5 links.
    const float links = std::trunc((at.y - kChainClearance - m_groundY + kChainRounding) / kLinkStep);
    uint32_t count = uint32_t(ClampToInt(links, 0, int32_t(kMaxChainLinks), 0));
    // The negated comparison is also true for NaN, which a plain greater-than would let pass
    // without a log entry.
    if (!(links <= float(kMaxChainLinks))) {
        LogLevelNode(spawnPoint, "water mine chain of %g links held at %u", double(links), count);
    }
    // The anchor takes the place of the last link. Of 5 links 4 remain, the lowest at -8.8, and
    // the anchor goes to -10.4, where the fifth would have hung.
    if (m_hasBottom && count != 0) --count;
    // One step above the first link's -4.0, so that without links the anchor hangs at -4.0 itself.
    float lastOffset = kAnchorWithoutLinks;
    for (uint32_t i = 0; i < count; ++i) {
        lastOffset = -kLinkStep * float(i + 2) - 0.8f;
        m_chainLinks.push_back(BoundSprite(this, "chain", qzVec3(kChainX, lastOffset, kChainDepth)));
    }
    if (m_hasBottom) {
        auto* anchor = new WaterMineAnchor(env, this, at + qzVec3(kChainX, lastOffset - kLinkStep, kChainDepth));
        qzEntity::AddChild(env->GetRootEntity(), anchor);
        qzEntityRef::Set(&m_anchor, anchor);
    }
    m_stateMachine.RequestState(kState_Waiting);
}

WaterMine::~WaterMine() {
    // Covers a mine removed without exploding. After Free or Explode the reference is already
    // empty.
    if (qzEntity* anchor = m_anchor.Get()) anchor->Kill();
    qzEntityRef::Set(&m_anchor, nullptr);
    m_sound.StopAll();
    // Both are members and are destroyed before the base entity, which would otherwise still list
    // them as components.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void WaterMine::Detonate() {
    // Damage, death and a landed attack all arrive here, even when the mine is already exploding;
    // the test keeps that state from being requested again.
    if (GetState() != kState_Exploding) m_stateMachine.RequestState(kState_Exploding);
}

void WaterMine::Free() {
    // Dropped first, so that neither Explode nor the destructor kills an anchor that ends itself.
    qzEntityRef::Set(&m_anchor, nullptr);
    m_stateMachine.RequestState(kState_Rising);
}

void WaterMine::OnStateEnter() {
    switch (GetState()) {
        case kState_Rising: m_pBody->SetAcceleration(qzVec3(0.0f, kRiseAcceleration, 0.0f)); break;
        case kState_Exploding: Explode(); break;
        default: break;
    }
}

void WaterMine::OnStateUpdate() {
    switch (GetState()) {
        case kState_Waiting:
            // A fuse of 0, the default, never runs. It burns only while waiting, so a freed mine
            // no longer explodes by time.
            if (m_deathTime > 0.0f) {
                m_deathTime -= m_frameDt;
                if (m_deathTime <= 0.0f) m_stateMachine.RequestState(kState_Exploding);
            }
            break;
        case kState_Rising: {
            // Only the acceleration ends here; the velocity already reached is left as it is.
            if (m_pBody->GetVelocity().y > kRiseTopSpeed) m_pBody->SetAcceleration(qzVec3());
            const qzVec3 at = m_pBody->GetPosition();
            qzBox box;
            // A thin strip reaching 0.16 down from the body's position: at y 10 it spans 9.84 to
            // 10. The mine goes off once no water touches it.
            box.Set(qzVec3(at.x, at.y - kOutOfWaterDepth * 0.5f, 0.0f), kOutOfWaterHalfX, kOutOfWaterDepth * 0.5f, 0.0f);
            if (!m_env->m_physicsWorld->TestAABB(box, kCategoryWater)) m_stateMachine.RequestState(kState_Exploding);
            break;
        }
        default: break;
    }
}

void WaterMine::Explode() {
    m_pBody->SetAcceleration(qzVec3());
    m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
    if (qzEntity* anchor = m_anchor.Get()) anchor->Kill();
    qzEntityRef::Set(&m_anchor, nullptr);
    for (qzAnimComponent* link : m_chainLinks) link->SetVisible(false);
    m_pSprite->SetVisible(false);
    const qzVec3 at = m_pBody->GetPosition();
    const float z = GetPosition().z;
    qzEntity* root = m_env->GetRootEntity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // i and j of 0, 1 and 2 give shifts of -1.6, 0 and 1.6, so the middle explosion sits
            // on the mine.
            const qzVec3 where(at.x - kExplosionSpacing + kExplosionSpacing * float(i),
                               at.y - kExplosionSpacing + kExplosionSpacing * float(j), z);
            qzEntity::AddChild(root, new Explosion(m_env, where, 1, true, 0.0f, false, -1));
        }
    }
    m_combat.ClearAttackMask();
    // The chain keeps the length it had at rest and hangs from where the mine is now. With rest at
    // 20 and ground at 10, a mine exploding at 25 drops its chain between 15 and 25.
    Debris::SpawnMineChain(m_env, qzVec3(at.x, at.y - (m_restPosition.y - m_groundY), z), qzVec3(at.x, at.y, z));
    Kill();
}

WaterMineAnchor::WaterMineAnchor(tqEnv* env, WaterMine* mine, const qzVec3& position)
    : qzEntity(env, nullptr), m_stateMachine(this) {
    SetPosition(position);
    m_pSprite = BoundSprite(this, "bottom", qzVec3(0.0f, 0.0f, kChainDepth));
    m_combat.Init(env, m_pSprite, 1.0f, kDefenceAnchor, 0);
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_cullMode = 0;
    qzEntityRef::Set(&m_mine, mine);
}

WaterMineAnchor::~WaterMineAnchor() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void WaterMineAnchor::OnDamaged(HitInfo&) {
    // Further hits can arrive before the anchor is gone and must not enter the freed state again.
    if (GetState() != kState_Freed) m_stateMachine.RequestState(kState_Freed);
}

void WaterMineAnchor::OnStateEnter() {
    if (GetState() != kState_Freed) return;
    auto* mine = static_cast<WaterMine*>(m_mine.Get());
    // The mine may have died by now, so it is looked up through the reference and checked before
    // use. The cast holds because the constructor stores only a WaterMine there.
    if (mine && !mine->IsDead() && mine->GetState() != WaterMine::kState_Rising) mine->Free();
}

void WaterMineAnchor::OnStateUpdate() {
    // The anchor goes only after OnStateEnter has had its chance to free the mine.
    if (GetState() == kState_Freed) Kill();
}
