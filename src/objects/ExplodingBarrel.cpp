/*
 * Steps a barrel from intact through burning to exploding. Hits pass through GetHitResponse, which
 * filters them, and OnDamaged, which starts the wobble or requests the burning state; timers in
 * the state updates do the rest. The blast is the barrel's own combat core: its attack mask stays
 * 0 until the exploding state opens it. Finish then removes the barrel and marks the other barrels
 * and the dirt platforms. The barrel's fate is written to the kind of its spawn point's record.
 */
#include "objects/ExplodingBarrel.h"

#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/HitInfo.h"
#include "objects/SecretPfDirt.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kDepth = 0.3f, kBackDepth = 0.4f;
constexpr float kPlaceLeft = 0.8f;
constexpr float kWobbleIntensity = 35.0f, kWobbleGrowth = 20.0f, kWobbleScale = 0.04f, kWobbleTime = 0.2f;
constexpr float kExplosionShakeIntensity = 12.0f, kExplosionShakeTime = 0.3f;
constexpr float kBlastRehit = 0.4f;

// The blast that sets off neighbours: a bomb-cluster strike.
HitDesc BarrelBlast() {
    HitDesc d;
    d.damage = 2.0f;
    d.force = 30.0f;
    d.direction = qzVec3(0.5f, 0.5f, 0.0f);
    d.attackKind = ExplodingBarrel::kBombClusterKind;
    d.stunTime = 1.0f;
    d.rehitTime = 0.5f;
    return d;
}

bool IsChainSource(const qzEntity* source) {
    return source && (source->m_objectType == OBJECTTYPE_EXPLODING_BARREL ||
                      source->m_objectType == OBJECTTYPE_SECRET_PF_DIRT);
}
}  // namespace

ExplodingBarrel::ExplodingBarrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("ExplodingBarrel", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_EXPLODING_BARREL;
    if (qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_START) {
        // Written by hand because OnKill leaves the record alone while m_keepBroken is false, as
        // it still is here.
        SetSpawnKind(kSpawnKindNever);
        Kill();
    }
    m_stateMachine.RequestState(kState_Intact);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f);
    const bool back = spawnPoint && spawnPoint->GetProperty("BACK") != nullptr;
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, back ? kBackDepth : kDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    // Only the presence of NO_PLAGUE matters, not its value. It shuts out bombs by attack kind,
    // while other barrels and dirt platforms still get through by source.
    m_bombsHurt = !(spawnPoint && spawnPoint->GetProperty("NO_PLAGUE") != nullptr);

    m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", position, env->m_physicsWorld,
                                                nullptr, 0.0f, 0);
    m_body->SetFilter(kCategory, 0);
    AttachPhysics(m_body);

    m_combat.Init(env, m_anim, kHealth, 4, 0);
    m_combat.SetAttack(BarrelBlast());
    HitInfo& blast = m_combat.GetAttackHitInfo();
    blast.rehitTime = kBlastRehit;
    m_combat.m_pHitSource = this;
    m_combat.SyncAttackToOwner();
    m_combat.SetAttackMask(0);
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    SetPosition(m_body->GetPosition() - qzVec3(kPlaceLeft, 0.0f, 0.0f));
    // Taken once the depth is set: the wobble adds to this offset and each return to rest copies
    // it back, so a later change to the sprite's offset must change it too.
    m_restOffset = m_anim->m_localOffset;
    m_wobble.SetIntensity(1.0f);

    if (SessionManager::Get()->m_arrivalValue == kCatapultArrival) {
        SetSpawnKind(kSpawnKindGone);
        Kill();
    }
}

// These three are plain members, which are destroyed before the LevelObject destructor runs, so
// they leave the component list here first.
ExplodingBarrel::~ExplodingBarrel() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

void ExplodingBarrel::SetSpawnKind(int32_t kind) {
    if (m_spawnPoint) m_spawnPoint->m_record.m_kind = uint32_t(kind);
}

// Finish sets m_keepBroken on the other barrels, so one that is killed later is recorded as never,
// even if it did not explode.
void ExplodingBarrel::OnKill() {
    if (m_keepBroken) SetSpawnKind(kSpawnKindNever);
}

uint32_t ExplodingBarrel::GetHitResponse(const HitInfo& hit) {
    if (m_bombsHurt && (hit.desc.attackKind == kBombKind || hit.desc.attackKind == kBombClusterKind)) return 1;
    return IsChainSource(hit.desc.source) ? 1 : 0;
}

void ExplodingBarrel::OnDamaged(HitInfo& hit) {
    m_emberTimer = 0.0f;
    const int32_t state = m_stateMachine.GetState();
    if (state == kState_Intact) {
        m_wobbleTimer = kWobbleTime;
        if (m_combat.m_health <= 0.0f) {
            // The killing hit arrives here too, through OnKilled; health is lifted back to 2 so
            // that it is above zero while the fuse burns.
            m_combat.m_health = kBurnHealth;
            m_stateMachine.RequestState(kState_Burning);
        }
    }
    // A chain hit starts the fire whatever health is left. On a barrel already burning it only
    // shortens the fuse: the state time keeps running, so one that has burned for 0.5 seconds is
    // past the 0.2 limit and explodes at its next update.
    if (IsChainSource(hit.desc.source)) {
        m_chainTriggered = true;
        if (state != kState_Burning) m_stateMachine.RequestState(kState_Burning);
    }
}

void ExplodingBarrel::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Intact:
            m_wobble.SetIntensity(kWobbleIntensity);
            m_combat.SetAttackMask(0);
            m_anim->Play("idle", -1, 1.0f);
            break;
        case kState_Burning:
            m_emberTimer = 0.0f;
            // A wobble may have been cut off halfway, and the burning update does not move the
            // sprite back.
            m_anim->m_localOffset = m_restOffset;
            break;
        case kState_Exploding: {
            m_combat.SetAttackMask(kExplodingAttackMask);
            // The sprite goes at once, but the entity stays for a little over 0.1 seconds so that
            // the opened attack mask has time to reach the neighbours.
            m_anim->SetVisible(false);
            Explosion::SpawnBarrelExplosion(m_env, GetPosition(), 0, false, 0);
            if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kExplosionShakeIntensity, kExplosionShakeTime);
            SetSpawnKind(kSpawnKindGone);
            break;
        }
        default: break;
    }
}

void ExplodingBarrel::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kState_Intact: UpdateIntact(); break;
        case kState_Burning: UpdateBurning(); break;
        case kState_Exploding:
            if (m_stateMachine.GetStateTime() > kExplodeTime) Finish();
            break;
        default: break;
    }
}

void ExplodingBarrel::UpdateIntact() {
    const float dt = m_frameDt;
    const float health = m_combat.m_health;
    if (health <= kBrokenHealth && !m_anim->IsSequence("broken")) m_anim->Play("broken", -1, 1.0f);
    if (health <= kEmberHealth) {
        // With health 4, c is 0.6: wobble intensity 43 and an ember every 0.56 to 0.58 seconds.
        // With health 2, c is 0.2: intensity 51 and 0.2 to 0.22 seconds. At health 1 it reaches 55
        // and 0.02 to 0.04.
        const float c = (health - 1.0f) / 5.0f;
        m_wobble.SetIntensity((1.0f - c) * kWobbleGrowth + kWobbleIntensity);
        m_emberTimer -= dt;
        if (m_emberTimer <= 0.0f) {
            Debris::SpawnBarrelEmber(m_env, GetPosition());
            m_emberTimer = qzRandomRange(0.9f * c + 0.02f, 0.9f * c + 0.04f);
        }
    }
    if (m_wobbleTimer > 0.0f) {
        m_wobbleTimer -= dt;
        if (m_wobbleTimer > 0.0f) {
            m_wobble.Update(dt);
            const qzVec3& o = m_wobble.GetOffset();
            m_anim->m_localOffset = m_restOffset + qzVec3(o.x * kWobbleScale, o.y * kWobbleScale, 0.0f);
        } else {
            m_anim->m_localOffset = m_restOffset;
        }
    }
}

void ExplodingBarrel::UpdateBurning() {
    m_emberTimer -= m_frameDt;
    if (m_emberTimer <= 0.0f) {
        Debris::SpawnBarrelEmber(m_env, GetPosition());
        m_emberTimer = qzRandomRange(0.02f, 0.04f);
    }
    if (m_stateMachine.GetStateTime() > (m_chainTriggered ? kChainFuse : kFuse)) {
        m_stateMachine.RequestState(kState_Exploding);
    }
}

void ExplodingBarrel::Finish() {
    Kill();
    qzEntity* barrels[kMaxListed];
    const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_EXPLODING_BARREL, barrels, kMaxListed);
    for (uint32_t i = 0; i < count; ++i) static_cast<ExplodingBarrel*>(barrels[i])->m_keepBroken = true;
    uint32_t seen = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // The callback cannot end the walk, so the limit is checked per child; only dirt platforms
        // count towards it.
        if (seen >= kMaxListed || child->m_objectType != OBJECTTYPE_SECRET_PF_DIRT) return;
        ++seen;
        auto* dirt = static_cast<SecretPfDirt*>(child);
        if (dirt->m_hitFlags & SecretPfDirt::kHit_Barrel) dirt->m_hitFlags |= SecretPfDirt::kHit_Armed;
    });
}
