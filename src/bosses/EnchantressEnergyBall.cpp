#include "bosses/EnchantressEnergyBall.h"

#include <cmath>

#include "bosses/EnchantressBoss.h"
#include "combat/HitSpark.h"
#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace {
constexpr float kBallPi = 3.14159265f;
constexpr float kBallDepth = -0.75f, kBallStrongDepth = -1.0f;
constexpr float kBallLevelSpeed = 5.0f;  // straight: faster than this across, it faces sideways
constexpr int32_t kBallStrikeKind = 5;
const HitDesc kBallHit{1.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.5f, 0, nullptr, 0.0f};

bool BallStrongCampaign() {
    const uint32_t type = PlayerSave::ActiveSlot().uPlayerType;
    return type == 2 || type == 3;
}
}  // namespace

EnchantressEnergyBall* EnchantressEnergyBall::Spawn(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                                    bool lantern) {
    if (!env) return nullptr;
    return new EnchantressEnergyBall(env, position, velocity, qzVec3(),
                                     lantern ? EnchantressBoss::kLanternBallBank : kBank);
}

EnchantressEnergyBall::EnchantressEnergyBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                             const qzVec3& acceleration, const char* bank)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_velocity(velocity),
      m_acceleration(acceleration), m_strong(BallStrongCampaign() ? 1 : 0) {
    m_objectType = kObjectType;
    m_transform.m_position = position;
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(bank);
    m_anim->Play("energyBallAngle", -1, 1.0f);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, m_strong ? kBallStrongDepth : kBallDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    if (m_strong) m_combat.m_attackBoxNames[0] = "attack_collision_ex";
    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.m_bSyncFacing = false;
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);
    m_stateMachine.RequestState(kStateFlying);
}

EnchantressEnergyBall::~EnchantressEnergyBall() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void EnchantressEnergyBall::MakeFriendly() {
    m_friendly = 1;
    m_combat.SetAttackMask(2);
    m_combat.SetDefenseMask(0);
    m_combat.m_pHitSource = this;
}

uint32_t EnchantressEnergyBall::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (GetState() == kStateRemoved || kind == 1 || kind == 4 || kind == 28) return 0;
    return kHitDamage;
}

void EnchantressEnergyBall::OnKilled(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kBallStrikeKind && GetState() != kStateRemoved && m_stateMachine.GetStateTime() > kStrikeGrace) {
        m_combat.GetAttackHitInfo().desc.flags |= kDeflectedFlag;
        qzEntity::AddChild(m_env->GetRootEntity(),
                           new HitSpark(m_env, GetPosition(), m_transform.m_scale.x, 0, 0.0f));
        if ((m_velocity.x < 0.0f) != (hit.desc.direction.x < 0.0f)) m_velocity.x = -m_velocity.x;
        m_velocity.y = -m_velocity.y;
        m_velocity = m_velocity * kDeflectSpeedUp;
        // Struck again in the same state it starts that state over, so the grace holds for the next blow too.
        m_stateMachine.RequestState(kStateDeflected);
        return;
    }
    if (m_strong && (kind == 26 || kind == 27 || kind == kBallStrikeKind)) {
        m_velocity = qzVec3();
        m_stateMachine.RequestState(kStatePop);
    }
}

void EnchantressEnergyBall::OnAttackLanded(CombatCore*, uint32_t response) {
    if (!(response & kPopResponse)) return;
    m_velocity = qzVec3();
    if (GetState() != kStatePop) m_stateMachine.RequestState(kStatePop);
}

void EnchantressEnergyBall::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: {
            if (m_friendly) break;
            m_combat.SetAttackMask(m_armed ? 5 : 0);
            m_combat.SetDefenseMask(m_armed ? 4 : 0);
            HitDesc hit = kBallHit;
            if (m_strong) hit.damage = 2.0f;
            m_combat.SetAttack(hit);
            m_combat.SyncAttackToOwner();
            m_combat.m_bAttackLanded = 0;
            m_combat.m_pHitSource = this;
            break;
        }
        case kStateRemoved: Kill(); break;
        case kStatePop:
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            m_anim->Play("contact", 1, 1.0f, true);
            break;
        case kStateDeflected:
            m_combat.SetAttackMask(2);
            m_combat.SetDefenseMask(0);
            break;
        default: break;
    }
}

void EnchantressEnergyBall::Turn() {
    if (GetState() == kStatePop) {
        m_turning = 0;
        m_anim->m_rotation = 0.0f;
        return;
    }
    const float vx = m_velocity.x, vy = m_velocity.y;
    if (m_turning && (std::fabs(vx) < kStraightenSpeed || std::fabs(vy) < kStraightenSpeed)) {
        m_turning = 0;
        m_anim->Play("energyBall", -1, 1.0f);
    }
    if (m_turning) {
        m_anim->m_rotation = vx > 0.0f ? (vy >= 0.0f ? kBallPi / 2.0f : 0.0f) : (vy > 0.0f ? -kBallPi : -kBallPi / 2.0f);
    } else if (std::fabs(vx) > kBallLevelSpeed) {
        m_anim->m_rotation = vx > 0.0f ? kBallPi / 2.0f : -kBallPi / 2.0f;
    } else {
        m_anim->m_rotation = vy >= 0.0f ? kBallPi : 0.0f;
    }
}

void EnchantressEnergyBall::OnStateUpdate() {
    const float dt = m_frameDt;
    Turn();
    m_velocity += m_acceleration * (dt * 0.5f);
    SetPosition(GetPosition() + m_velocity * dt);
    m_velocity += m_acceleration * (dt * 0.5f);
    const int32_t state = GetState();
    if (state == kStateFlying || state == kStateDeflected) {
        const qzGameCamera* camera = static_cast<const tqEnv*>(m_env)->m_camera;
        if (camera && !camera->IsRectInView(GetPosition(), kViewHalf, kViewHalf)) {
            m_stateMachine.RequestState(kStateRemoved);
        }
    } else if (state == kStatePop && !m_anim->IsPlaying()) {
        m_stateMachine.RequestState(kStateRemoved);
    }
}
