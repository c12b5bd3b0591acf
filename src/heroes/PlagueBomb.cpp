#include "heroes/PlagueBomb.h"

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "heroes/ExplosionChain.h"
#include "heroes/FishingBomb.h"
#include "heroes/StickyFuseShield.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

const char* const PlagueBomb::kKindBanks[kKindCount] = {
    "playerPlague/bombCases.anb", "playerPlague/bigBomb.anb", "playerPlague/smokeBubble.anb",
    "playerPlague/fishingBomb.anb", "objects/serumSupernus.anb",
};

namespace {
constexpr uint32_t kPriority = 5;
constexpr uint32_t kFlightAttackMask = 30;  // enemies and the other hittable things
constexpr uint32_t kFlightDefenseMask = 1;
constexpr float kStandardFuse = 0.8667f;    // bounce casing, standard fuse
constexpr float kSmokeFuse = 0.6333f;
constexpr float kFishFuse = 4.0f;
constexpr float kSerumFuse = 30.0f;
constexpr uint32_t kVersusBitA = 0x80, kVersusBitB = 0x40;
constexpr int32_t kFuseSticky = 5, kPowderComponent = 3;
const char* const kCasingSequences[6] = {"bounce", "float", "lob", "orbit", "drop", "wire"};

HitDesc BombHit() {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 10.0f;
    d.direction = qzVec3(1.0f, 0.0f, 0.0f);
    d.attackKind = 19;
    d.stunTime = 0.5f;
    d.rehitTime = 0.5f;
    d.flags = 0xa0;
    return d;
}

const char* FirstSequence(int32_t kind) {
    if (kind == PlagueBomb::kKindSerum) return "purified";
    return kind == PlagueBomb::kKindComposed ? "bounce" : "idle";
}

float FuseOf(int32_t kind) {
    switch (kind) {
        case PlagueBomb::kKindComposed: return kStandardFuse;
        case PlagueBomb::kKindSmoke: return kSmokeFuse;
        case PlagueBomb::kKindFish: return kFishFuse;
        case PlagueBomb::kKindSerum: return kSerumFuse;
        default: return 0.0f;
    }
}
}  // namespace

PlagueBomb::PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity,
                       int32_t kind, int32_t playerIndex)
    : LevelObject("PlagueBomb", env, nullptr, spawn),
      m_anchor(spawn),
      m_kind(kind >= 0 && kind < kKindCount ? kind : kKindComposed),
      m_playerIndex(playerIndex) {
    (void)fallback;  // taken when the spawn position is blocked; the overlap query comes with the alchemist
    m_objectType = kObjectType;
    m_stateMachine.m_state = kStateFlying;
    AddComponent(&m_stateMachine, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    qzTexture* palette = nullptr;
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && m_kind != kKindComposed) {
        palette = palettes->GetPalette(kSpecialPalette, true);
    }
    m_pAnim->SetAnb(kKindBanks[m_kind], palette);
    m_pAnim->Play(FirstSequence(m_kind), -1, 1.0f, true);
    m_pAnim->m_localOffset.z = kBaseDepth;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->SetVisible(false);

    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", spawn, env->m_physicsWorld,
                                                 &m_halfExtents, 1.0f, kPriority);
    m_pBody->SetFilter(0, m_kind == kKindSmoke ? 0u : kWorldMask);
    m_pBody->m_velocity = velocity;
    m_pBody->SetAcceleration(qzVec3(0.0f, m_kind == kKindSmoke ? 0.0f : kGravity, 0.0f));

    m_pSensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, spawn, m_halfExtents, this);
    m_pSensor->SetFilter(0, kSensorMask);
    m_pSensor->m_pContactListener = this;
    AttachPhysics(m_pBody);
    AddComponent(m_pSensor, true);
    AddComponent(m_pAnim, true);
    AddComponent(&m_sound, false);
    m_transform.m_position = spawn;

    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(BombHit());
    m_combat.SetAttackPlayerIndex(playerIndex);
    AddComponent(&m_combat, false);

    if (velocity.x < 0.0f && m_kind != kKindComposed) {
        FaceLeft();
        m_combat.GetAttackHitInfo().desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    }
    m_cullMode = 2;
    m_fuseTimer = FuseOf(m_kind);
}

PlagueBomb::PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& heroPosition, const qzVec3& velocity,
                       int32_t casing, int32_t fuse, int32_t powder, int32_t air, int32_t playerIndex)
    : PlagueBomb(env, spawn, heroPosition, velocity, kKindComposed, playerIndex) {
    m_casing = casing;
    m_fuse = fuse;
    m_powder = powder;
    m_air = air;
    if (playerIndex == 0 || playerIndex == 1) {
        m_versusCategory = playerIndex == 0 ? kVersusBitA : kVersusBitB;
        m_versusMask = playerIndex == 0 ? kVersusBitB : kVersusBitA;
    }
    if (casing >= 0 && casing < 6 && m_pAnim) m_pAnim->Play(kCasingSequences[casing], -1, 1.0f, true);
    if (fuse == kFuseSticky) {
        m_pShield = new StickyFuseShield(&m_transform);
        m_pShield->AdjustDepth(m_pAnim ? m_pAnim->m_localOffset.z : 0.0f, 0.0f);
        AddComponent(m_pShield, true);
    }
}

PlagueBomb::~PlagueBomb() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void PlagueBomb::Stop() {
    m_pBody->m_velocity = qzVec3();
    m_pBody->SetAcceleration(qzVec3());
}

void PlagueBomb::FollowSensor() { m_pSensor->SetPosition(GetPosition()); }

void PlagueBomb::Detonate() { RequestState(kStateDetonating); }

uint32_t PlagueBomb::GetHitResponse(const HitInfo&) { return GetState() == kStateDetonating ? 0u : kHitDamage; }

void PlagueBomb::OnContactBegin(const qzContactInfo& info) {
    const qzPhysicsComponent* other = info.m_pOther;
    if (!other) return;
    const uint32_t category = other->GetCategoryBits();
    const bool lavaPool = other->m_pOwnerEntity && other->m_pOwnerEntity->m_objectType == OBJECTTYPE_LAVA_GOO_POOL;
    if ((category & kDeathCategory) && (m_kind != kKindFish || lavaPool)) {
        m_flags |= kEntityFlag_Dead;
    } else if ((category & kDetonateCategory) && m_kind != kKindFish) {
        Detonate();
    }
}

void PlagueBomb::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            m_combat.SetAttackMask(kFlightAttackMask | m_versusMask);
            m_combat.SetDefenseMask(kFlightDefenseMask | m_versusCategory);
            break;
        case kStateDetonating: {
            if (m_pShield) {
                RemoveComponent(m_pShield);
                delete m_pShield;
                m_pShield = nullptr;
            }
            m_combat.SetAttackActive(false);
            PlayCombatSound(&m_sound, kSoundBlast);
            qzGameCamera* camera = m_env->m_camera;
            if (m_kind == kKindFish) {
                if (camera) camera->AddShake(3.0f, 0.4f);
                Explosion::SpawnForFish(m_env, GetPosition(), 1, m_playerIndex, true);
            } else if (m_kind == kKindComposed && m_powder == kPowderComponent) {
                // The component powder bursts into a chain, which merges with the chains close by.
                auto* chain = new ExplosionChain(m_env, GetPosition(), m_playerIndex);
                chain->SetKnockbackDirection(IsFacingLeft() ? -1.0f : 1.0f);
                qzEntity::AddChild(m_env->GetRootEntity(), chain);
            } else if (m_kind == kKindComposed) {
                if (camera) camera->AddShake(2.0f, 0.1333f);
                qzEntity::AddChild(m_env->GetRootEntity(),
                                   new Explosion(m_env, GetPosition(), 7, true, 0.0f, false, m_playerIndex));
            } else if (camera) {
                camera->AddShake(2.0f, 0.1f);
            }
            m_flags |= kEntityFlag_Dead;
            break;
        }
        default: break;
    }
}

void PlagueBomb::OnStateUpdate() {
    FollowSensor();
    if (GetState() != kStateFlying) return;
    const float dt = StepDt();
    if (m_fuseTimer > 0.0f) {
        m_fuseTimer -= dt;
        if (m_fuseTimer <= 0.0f) {
            m_fuseTimer = 0.0f;
            Detonate();
        }
    }
    qzGameCamera* camera = m_env->m_camera;
    if (camera && m_pBody->m_velocity.y < 0.0f) {
        const qzVec3 at = GetPosition();
        if (m_kind == kKindFish && camera->IsBelowView(at + qzVec3(0.0f, kBelowViewRaise, 0.0f), -1.0f, 1.0f)) {
            // Fallen into the water below the view: the fishing bomb carries on from here.
            auto* fishing = new FishingBomb(static_cast<tqEnv*>(m_env), at);
            fishing->m_playerIndex = m_playerIndex;
            qzEntity::AddChild(m_env->GetRootEntity(), fishing);
            m_flags |= kEntityFlag_Dead;
            return;
        }
        if (m_kind != kKindFish && m_cullMode != 4 && camera->IsBelowView(at, 0.0f, 1.0f)) m_cullMode = 4;
    }
    if (m_stateMachine.m_framesInState > 1) m_pAnim->SetVisible(true);
    if (m_pBody->m_touchedCategories & kSolidObjectCategory) Detonate();
}
