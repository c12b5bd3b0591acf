/*
 * Lets a hanging clump drop at a fixed speed and decides by what lies under it what becomes of it.
 * Contacts and hits only request the falling state; Fall then watches for ground and picks between
 * settling, bursting and leaving a SnowFallPiece on a platform. Settle serves both a fresh landing
 * and a block rebuilt from the height kept in the spawn point's first object value, where 0 means
 * that nothing is stored.
 */
#include "objects/SnowFall.h"

#include <cmath>

#include "combat/Debris.h"
#include "objects/MovingPlatform.h"
#include "objects/SnowFallPiece.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSnowFallSpriteOffset = -0.79f, kSnowFallSpriteDepth = 2.9f, kSettledDepth = -0.6f;
constexpr uint32_t kStruckByHeroesMask = 4;
constexpr int32_t kCullAlways = 2;

// Truncation goes towards zero, and Settle's sums count on x not being negative and y - 1.6 not
// being positive. Landing at (5.0, -5.0), x gives 4.8 + 0.8 = 5.6, and y gives -6.6, cut to -6.4,
// less 0.8 = -7.2: the centre of the cell below the clump.
float TruncToCell(float v) { return std::trunc(v / SnowFall::kCell) * SnowFall::kCell; }
}  // namespace

SnowFall::SnowFall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("SnowFall", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_SNOW_FALL;
    SetCullModeFromSpawn();
    m_stateMachine.RequestState(kState_Idle);
    if (scale.x < 0.0f) FaceLeft();
    // Ahead of the body, which clears its contact sides when it updates: the fall reads the last step's.
    AddComponent(&m_stateMachine, false);

    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kHalf, kHalfY, 1.0f), position, this, 0.0f, 0, false);
    m_body->SetMass(kMass);
    m_body->SetFilter(0, kHeroCategory);
    m_body->m_pContactListener = this;
    m_body->m_behaviourFlags = kIdleSideFlags;  // touched, never pushed: only heroes meet it
    AttachPhysics(m_body);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->m_localOffset = qzVec3(kSnowFallSpriteOffset, kSnowFallSpriteOffset, kSnowFallSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_combat.Init(env, m_anim, 1.0f, kStruckByHeroesMask, 0);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);

    m_stayDown = spawnPoint && spawnPoint->GetProperty("STAY_DOWN");
    // A stored height means the clump has landed before, so it goes to its settled form without a
    // fall.
    if (m_stayDown && StoredHeight() != 0.0f) m_stateMachine.RequestState(kState_Settled);
}

SnowFall::~SnowFall() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
}

float SnowFall::StoredHeight() const { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : 0.0f; }

void SnowFall::Request(int32_t state) {
    // Asking for the current state is ignored, so repeated hits during a fall do not restart its
    // animation, burst and sound.
    if (GetState() != state) m_stateMachine.RequestState(state);
}

uint32_t SnowFall::GetHitResponse(const HitInfo& hit) { return hit.desc.attackKind == kShakeKind ? 1u : 0u; }

// The hit serves only as a trigger: its damage is zeroed, and OnDamaged starts the fall.
void SnowFall::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

void SnowFall::OnDamaged(HitInfo&) { Request(kState_Falling); }

void SnowFall::OnContactBegin(const qzContactInfo& info) {
    // While idle the body's mask holds only the hero category, so the contact needs no check of
    // who made it. Later contacts matter only for platforms, which Fall asks about on landing.
    if (GetState() == kState_Idle) {
        m_stateMachine.RequestState(kState_Falling);
        return;
    }
    qzEntity* other = info.m_pOther ? info.m_pOther->m_pOwnerEntity : nullptr;
    if (other && other->m_objectType == OBJECTTYPE_MOVING_PLATFORM) {
        m_touchedPlatform = true;
        qzEntityRef::Set(&m_platform, other);
    }
}

void SnowFall::OnStateEnter() {
    switch (GetState()) {
        case kState_Idle: m_anim->Play("idle", -1, 1.0f); break;
        case kState_Falling: {
            // The mask changes from heroes to landing surfaces, and the trigger flag comes off so
            // that the body can come to rest on them.
            m_body->RemoveMaskBits(kHeroCategory);
            m_body->AddMaskBits(kFallMask);
            m_body->m_behaviourFlags &= ~uint32_t(kPhysicsFlag_Trigger);
            m_anim->Play("fall", -1, 1.0f);
            // Fall sets the speed itself, so gravity must not add to it.
            m_body->SetGravityScale(0.0f);
            Debris::SpawnSnowBurst(m_env, GetPosition() + qzVec3(0.0f, kBurstLift, 0.0f));
            m_sound.Play(0, kFallSound);
            if (m_stayDown) m_cullMode = kCullAlways;  // it must land even when it leaves the view
            break;
        }
        case kState_Settled: Settle(); break;
        case kState_Burst:
            Debris::SpawnSnowPuff(m_env, GetPosition());
            Kill();
            break;
        default: break;
    }
}

void SnowFall::OnStateUpdate() {
    if (GetState() == kState_Falling) Fall();
}

void SnowFall::Fall() {
    m_body->SetVelocity(qzVec3(m_body->GetLinearVelocity().x, -kFallSpeed, 0.0f));
    if (!m_body->IsGrounded()) return;
    m_sound.Play(0, kLandSound);
    auto* platform = static_cast<MovingPlatform*>(m_platform.Get());
    // The platform is asked about before the categories below, so a platform landing leaves a
    // riding piece instead of a plain burst. If the platform has gone since the contact, the
    // reference is empty and the categories decide.
    if (m_touchedPlatform && platform) {
        Debris::SpawnSnowPuff(m_env, GetPosition());
        auto* piece = new SnowFallPiece(m_env, platform, GetPosition() - qzVec3(0.0f, kHalf, 0.0f));
        // The piece goes under the root entity because this clump is killed right after and the
        // piece must outlive it.
        qzEntity::AddChild(m_env->GetRootEntity(), piece);
        Kill();
        return;
    }
    const uint32_t below = m_body->m_touchedCategoriesDown;
    // Spikes are tested first, so a clump that comes down on spikes and ground together settles.
    if (below & kSpikeCategory) Request(kState_Settled);
    else if (below & kLandCategories) Request(kState_Burst);
}

void SnowFall::Settle() {
    const float stored = StoredHeight();
    qzVec3 at = GetPosition();
    if (stored != 0.0f) at.y = stored;
    m_anim->m_localOffset.z = kSettledDepth;
    // Category 1 is among kLandCategories, so another clump takes the settled block for ground.
    m_body->SetFilter(1, 0);
    m_body->SetGravityScale(0.0f);
    m_body->SetBodyType(0);
    m_anim->Play("onSpikes", -1, 1.0f);
    m_body->SetBoxHalfExtents(qzVec3(kSettledHalf, kSettledHalf, 1.0f));
    // The block covers the spikes' tile cell: snap to its centre.
    SetPosition(qzVec3(TruncToCell(at.x) + kSettledHalf, TruncToCell(at.y - kCell) - kSettledHalf, at.z));
    // Only a fresh landing puffs; a rebuilt block appears quietly.
    if (stored == 0.0f) Debris::SpawnSnowPuff(m_env, GetPosition());
    if (m_stayDown && m_spawnPoint) {
        // Landing is over, so the cull mode forced for the fall goes back to the spawn point's.
        SetCullModeFromSpawn();
        // Store the height before snapping. Storing the snapped -7.2 instead of -5.0 would put the
        // rebuilt block a cell lower, at -8.8.
        m_spawnPoint->m_objectValues[0] = at.y;
    }
}
