/*
 * Moves a bullet by hand, without a physics body, and decides what becomes of it when it hits or
 * is hit. Update flies it first and then runs the base update. Hits arrive through the combat
 * callbacks, which mostly just request a state; entering that state changes the velocity and
 * attack mask or marks the bullet dead. The velocity is thus shared between the flight and the
 * state code, and the water flag affects both.
 */
#include "enemies/BarnacleBullet.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "enemies/BarnacleEnemy.h"
#include "enemies/EnemyAttackKinds.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace {
constexpr float kBarnacleBulletDepth = -0.6f;
constexpr float kBulletProbeHalf = 0.15f;
constexpr float kRiseDrag = 45.0f;
constexpr float kSinkDrag = 10.0f;
constexpr float kWaterEntrySpeed = -2.0f;
constexpr float kWobbleRate = 6.0f;
constexpr float kReturnLift = 20.0f;
constexpr float kBatLift = 28.0f;
constexpr float kBatLiftInWater = 31.0f;
constexpr float kReturnDelay = 0.1f;
constexpr int32_t kKindBat = 26;
constexpr uint32_t kReturnedFlag = 0x80000;
const HitDesc kBulletHit{1.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};
}  // namespace

// The launch velocity is kept apart from the current one because a sent-back bullet takes its
// upward speed from it. The caller supplies the water flag, so a bullet fired under water does not
// go through the entry slowdown.
BarnacleBullet::BarnacleBullet(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool inWater)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_velocity(velocity), m_initialVelocity(velocity),
      m_inWater(inWater) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_stateMachine.RequestState(kStateFlying);
    m_cullMode = 2;
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(BarnacleEnemy::kBank);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(BarnacleEnemy::kPaletteIndex, true);
    }
    m_pAnim->Play("bullet", -1, 1.0f, true);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kBarnacleBulletDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(4);
    AddComponent(&m_combat, false);
}

BarnacleBullet::~BarnacleBullet() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

bool BarnacleBullet::IsInWater() const {
    // Without a physics world the bullet behaves as if in air.
    if (!m_env->m_physicsWorld) return false;
    qzBox probe;
    probe.Set(GetPosition(), kBulletProbeHalf, kBulletProbeHalf, kBulletProbeHalf);
    qzAabbQueryResult found;
    m_env->m_physicsWorld->QueryAABB(probe, BarnacleEnemy::kWaterCategory, found, false);
    return found.m_hit != 0;
}

void BarnacleBullet::Fly(float dt) {
    qzVec3 at = GetPosition();
    // The stored position includes the last wobble. It is taken off first so that the water test
    // and the movement use the true path and the offsets don't add up. Out of water the wobble
    // keeps its last value, so leaving water causes no sideways jump.
    at.x -= m_wobble;
    SetPosition(at);
    const bool wasInWater = m_inWater;
    m_inWater = IsInWater();
    if (!m_inWater) {
        m_velocity.y -= kGravity * dt;
    } else {
        // Only the frame of entry halves the sideways speed and sets a sinking speed of 2; a shot
        // at (5, -12) goes on at (2.5, -2).
        if (!wasInWater) {
            m_velocity.x *= 0.5f;
            m_velocity.y = kWaterEntrySpeed;
        }
        // The sink time stands still while the bullet rises, so a shot fired under water goes up
        // straight and starts to sway, by up to 0.2 either way, once it sinks.
        m_wobble = std::sin(kWobbleRate * m_sinkTime) * kWobble;
        m_velocity.y -= dt * (m_velocity.y > 0.0f ? kRiseDrag : kSinkDrag);
        // This takes 1% off the speed per sixtieth of a second: at that step 5 becomes 4.95.
        m_velocity.x -= (m_velocity.x - m_velocity.x * 0.99f) * 60.0f * dt;
        if (m_velocity.y <= 0.0f) m_sinkTime += dt;
    }
    at = at + m_velocity * dt;
    at.x += m_wobble;
    SetPosition(at);
}

void BarnacleBullet::Update(float dt) {
    // The flight is run outside the base update, so the time scale is applied here by hand; the
    // base gets the plain dt.
    Fly(dt * m_timeScale);
    qzEntity::Update(dt);
}

void BarnacleBullet::Strike(int32_t attackMask) {
    m_combat.SetAttackMask(attackMask);
    m_combat.SetDefenseMask(4);
}

void BarnacleBullet::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            m_combat.SetAttack(kBulletHit);
            m_combat.m_bAttackLanded = 0;
            break;
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        case kStateSentBack:
            // The bullet goes back the way it came, twice as fast in water: 4 becomes -8. A shot
            // first fired downward, as from a ceiling, gets a lift of 20 instead of its own launch
            // speed.
            m_velocity.x = -m_velocity.x * (m_inWater ? 2.0f : 1.0f);
            m_velocity.y = m_initialVelocity.y >= 0.0f ? m_initialVelocity.y : kReturnLift;
            Strike(3);
            break;
        case kStateBatted:
            // OnKilled has just set this to 1 or -1, so a batted bullet leaves at 4 or -4 whatever
            // its speed was.
            m_velocity.x *= 4.0f;
            m_velocity.y = m_inWater ? kBatLiftInWater : kBatLift;
            Strike(3);
            break;
        default: break;
    }
}

void BarnacleBullet::OnStateUpdate() {
    switch (GetState()) {
        case kStateFlying: {
            const qzGameCamera* camera = m_env->m_camera;
            // A bullet in flight ends once it is below the view; a returned one is ended by its
            // time of 10 s instead.
            if (camera && camera->IsBelowView(GetPosition(), kBelowView, 1.0f)) m_flags |= kEntityFlag_Dead;
            break;
        }
        case kStateSentBack: case kStateBatted:
            if (m_stateMachine.GetStateTime() > kReturnedLife) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

uint32_t BarnacleBullet::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateGone || hit.desc.attackKind == kAttackKindFire) return 0;
    return hit.desc.attackKind == kAttackKindBreaker ? 0x1u : 0x101u;
}

void BarnacleBullet::OnKilled(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // The time counts from the start of the current state, so a returned bullet can be returned
    // again, but not within 0.1 s. A return or bat that comes sooner has no effect here.
    if ((kind == kAttackKindReturn || kind == kKindBat) && m_stateMachine.GetStateTime() > kReturnDelay) {
        if (kind == kKindBat) {
            // The direction must be in place before the request, since entering the batted state
            // multiplies it.
            m_velocity.x = hit.desc.direction.x >= 0.0f ? 1.0f : -1.0f;
            m_stateMachine.RequestState(kStateBatted);
        } else {
            m_stateMachine.RequestState(kStateSentBack);
        }
        m_combat.GetAttackHitInfo().desc.flags |= kReturnedFlag;
        // The hit used up the health; restoring it lets the returned bullet be hit again.
        m_combat.m_health = 1.0f;
        PlayCombatSound(&m_sound, kReturnSound);
    } else if (kind == kAttackKindBreaker) {
        m_stateMachine.RequestState(kStateGone);
    }
}

void BarnacleBullet::OnAttackLanded(CombatCore*, uint32_t flags) {
    // Results with neither of the two low bits set leave the bullet flying.
    if ((flags & 3u) && GetState() != kStateGone) m_stateMachine.RequestState(kStateGone);
}
