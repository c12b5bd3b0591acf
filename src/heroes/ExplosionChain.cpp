/*
 * Runs an explosion that can be fed by others into a larger one. Each update looks for another
 * chain in range while the sprite's "chain" window is open; if one is found, that one grows and
 * this one is killed. Growth swaps the animation and renews the attack, and the end of the shrink
 * animation triggers the burst. The core, the shards and the ring share the attack id held in
 * m_core, so the id must be renewed before they are spawned.
 */
#include "heroes/ExplosionChain.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kAttackMask = 30;
constexpr uint32_t kCoreShapeFlag = 0x400;
constexpr uint32_t kShardFlags = 67;
constexpr uint32_t kShardTeamMask = 6;
constexpr uint32_t kShardCollisionMask = 0x8287;
constexpr float kShardHalfSize = 0.2f;
constexpr float kShardLifetime = 0.6f;
constexpr float kShardRaise = 0.1f;
constexpr float kQuarterTurn = 1.5707964f;
}  // namespace

const HitDesc ExplosionChain::kComponentHit = HitRow(1.0f, 100.0f, 0.25f, 0.75f, 0, 20, 0.0f, 1.0f, 0x802);
const HitDesc ExplosionChain::kComponentShardHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 7, 2, 0.0f, 1.0f, 0x2000);

ExplosionChain::ExplosionChain(qzEnv* env, const qzVec3& position, int32_t owner) : qzEntity(env, nullptr), m_core(this) {
    m_objectType = kObjectType;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("component1", 1, 1.0f, true);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, m_depth));
    m_pAnim->m_position = position;
    AddComponent(m_pAnim, true);

    m_core.Init(env, m_pAnim, 0.0f, 0, kAttackMask);
    m_core.SetAttack(kComponentHit);
    // The source is written after SetAttack has loaded the hit row, the same order RenewAttack
    // keeps.
    m_core.GetAttackHitInfo().desc.source = this;
    m_core.GetAttackHitInfo().playerIndex = owner;
    m_core.SyncAttackToOwner();
    AddComponent(&m_core, false);
    AddComponent(&m_sound, false);

    m_cullMode = 3;
    SetPosition(position);
    PlayCombatSound(&m_sound, kSoundGrow);
    Shake(2.0f, 0.23333333f);
}

// Both are members that die before the base class does, so they are taken off the component list
// here.
ExplosionChain::~ExplosionChain() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_core);
}

void ExplosionChain::Shake(float intensity, float duration) {
    if (qzGameCamera* camera = m_env ? m_env->m_camera : nullptr) camera->AddShake(intensity, duration);
}

void ExplosionChain::SetKnockbackDirection(float x) {
    // Besides stopping the facing from setting the direction, the cleared flag tells RenewAttack
    // that there is a direction to carry over.
    m_core.m_bSyncFacing = false;
    m_core.GetAttackHitInfo().desc.direction = qzVec3(x, 0.0f, 0.0f);
}

// A fresh attack id, so targets the last stage struck can be struck again; the knockback direction stays.
void ExplosionChain::RenewAttack() {
    // hit refers into m_core, so the direction is copied out before SetAttack loads the row over
    // it.
    HitInfo& hit = m_core.GetAttackHitInfo();
    const qzVec3 direction = hit.desc.direction;
    const bool keepDirection = !m_core.m_bSyncFacing;
    m_core.SetAttack(kComponentHit);
    hit.desc.source = this;
    if (keepDirection) hit.desc.direction = direction;
}

// Stage 1 goes to 2 and 2 to 3, each with its own animation and a renewed attack. Stage 3 does not
// burst here: it starts the shrink animation, and Update bursts when that ends.
void ExplosionChain::Grow() {
    PlayCombatSound(&m_sound, kSoundGrow);
    ++m_stage;
    if (m_stage == 2) {
        m_pAnim->Play("component2", 1, 1.0f, true);
        RenewAttack();
        Shake(3.0f, 0.23333333f);
    } else if (m_stage == 3) {
        m_pAnim->Play("componentShrink", 1, 1.0f, true);
        RenewAttack();
    }
}

// The range depends on the other chain's stage, not the caller's. At a distance of 2.0 a stage 2
// chain links (2.8) and a stage 1 chain does not (1.6); a distance equal to the range is outside.
bool ExplosionChain::IsInLinkRange(const ExplosionChain* other, const qzVec3& position) {
    if (!other || !other->m_pAnim || !other->m_pAnim->HasProperty("chain")) return false;
    const qzVec3 d = other->GetPosition() - position;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return distance < (other->m_stage == 2 ? kStage2LinkRange : kLinkRange);
}

bool ExplosionChain::TryMerge() { return GrowChainInRange(m_env, GetPosition(), this); }

// At most one chain grows per call: the first match in the order found, not the nearest. The
// excepted chain still takes one of the five scan slots. Dead chains are passed over, so one that
// has just merged away cannot be grown.
bool ExplosionChain::GrowChainInRange(qzEnv* env, const qzVec3& position, const ExplosionChain* except) {
    if (!env) return false;
    qzEntity* found[kMergeScan] = {};
    const uint32_t n = env->GetEntitiesByType(kObjectType, found, kMergeScan);
    for (uint32_t i = 0; i < n; ++i) {
        auto* chain = static_cast<ExplosionChain*>(found[i]);
        if (chain == except || chain->IsDead()) continue;
        if (IsInLinkRange(chain, position)) {
            chain->Grow();
            return true;
        }
    }
    return false;
}

void ExplosionChain::SpawnShards() {
    ProjectileDesc desc;
    desc.anbPath = kBank;
    desc.sequenceName = "projectile";
    desc.flags = kShardFlags;
    desc.attackMask = kShardTeamMask;
    desc.collisionMask = kShardCollisionMask;
    desc.size = qzVec3(kShardHalfSize, kShardHalfSize, kShardHalfSize);
    desc.soundEvent = kSoundShard;
    desc.lifetime = kShardLifetime;
    desc.hit = kComponentShardHit;
    const qzVec3 directions[4] = {qzVec3(1.0f, 0.0f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f), qzVec3(0.0f, 1.0f, 0.0f),
                                  qzVec3(0.0f, -1.0f, 0.0f)};
    const qzVec3 start = GetPosition() + qzVec3(0.0f, kShardRaise, 0.0f);
    const HitInfo& chainHit = m_core.GetAttackHitInfoConst();
    for (const qzVec3& direction : directions) {
        auto* shard = new Projectile(m_env, start, direction * kShardSpeed, desc);
        shard->SetAttackId(chainHit.attackId);
        shard->m_combat.GetAttackHitInfo().playerIndex = chainHit.playerIndex;
        // Passes on whatever the chain's sprite depth has moved from m_depth: an offset of -0.5
        // against -1 shifts the shard by 0.5.
        if (shard->m_pAnim) shard->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z - m_depth;
        // Upward and downward shards are turned a quarter; the sideways ones keep their rotation.
        if (direction.y != 0.0f) shard->SetRotation(direction.y > 0.0f ? kQuarterTurn : -kQuarterTurn);
        qzEntity::AddChild(m_env->GetRootEntity(), shard);
    }
}

void ExplosionChain::Burst() {
    PlayCombatSound(&m_sound, kSoundBurst);
    m_pAnim->Play("component3core", 1, 1.0f, true);
    // Has to come before SpawnShards and the ring, which read the attack id from m_core. With the
    // old id they would share it with the shrink stage's strike.
    RenewAttack();
    // Set after RenewAttack, because loading the row again would drop the added flag.
    m_core.GetAttackHitInfo().desc.flags |= kCoreShapeFlag;
    Shake(5.5f, 0.3f);
    SpawnShards();
    m_burstTimer = kHiddenAfterBurst;
    Explosion::SpawnComponentRing(m_env, GetPosition(), GetAttackId());
}

void ExplosionChain::Update(float dt) {
    if (m_pAnim->HasProperty("chain")) {
        m_linkState = 1;
        // The chain that makes the test gives itself up; the one it finds does the growing.
        if (TryMerge()) Kill();
    } else if (m_linkState == 1) {
        m_linkState = 2;
        PlayCombatSound(&m_sound, kSoundLinkClosed);
    }
    // An ended animation has three outcomes. After the shrink comes Burst, which starts the core
    // animation and sets the timer. When the core ends, the chain stays hidden with its attack off
    // until the 0.25 s run out. At stages 1 and 2 the timer is still zero, so the chain is killed
    // at once.
    if (!m_pAnim->IsPlaying() && !IsDead()) {
        if (m_pAnim->IsSequence("componentShrink")) {
            Burst();
        } else if (m_burstTimer > 0.0f) {
            m_pAnim->SetVisible(false);
            m_core.SetAttackActive(false);
            m_burstTimer -= dt;
        } else {
            Kill();
        }
    }
    qzEntity::Update(dt);
}
