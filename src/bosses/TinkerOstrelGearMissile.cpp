/*
 * Moves a projectile along a straight line by writing its position each tick; there is no physics
 * body. Incoming hits arrive in OnKilled, to which OnDamaged forwards, and its own strikes arrive
 * in OnAttackLanded. Both answer by requesting a state, and OnStateEnter then applies what that
 * state means for the combat core or marks the entity dead. The velocity sign also decides which
 * way the sprite faces and which hits can turn it round.
 */
#include "bosses/TinkerOstrelGearMissile.h"

#include "bosses/TinkerOstrelBoss.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "player/PlayerSave.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace tinker_gear_missile {
constexpr float kDepth = -3.0f;
constexpr float kArenaAttackScale = 0.6f, kArenaDefenseScale = 1.2f;
constexpr float kReflectedDamage = 2.0f;
constexpr float kLeadTime = 0.1f;  // it starts this far along its path
constexpr float kPushedBackFactor = -1.4f;
}  // namespace tinker_gear_missile

const HitDesc TinkerOstrelGearMissile::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 32.0f, 0);

TinkerOstrelGearMissile::TinkerOstrelGearMissile(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_core(this), m_velocity(velocity) {
    m_stateMachine.RequestState(kStateFlying);
    // The slanted sequence needs both components to be non-zero. A vertical shot uses the level
    // one and is turned a quarter circle below, while leftward flight is shown by mirroring.
    const char* sequence = velocity.y != 0.0f && velocity.x != 0.0f ? "gearMissileAngle" : "gearMissile";
    m_pAnim = TinkerOstrelBoss::PropAnim(this, nullptr, sequence, 1.0f, tinker_gear_missile::kDepth);
    if (velocity.x == 0.0f) m_pAnim->m_rotation = velocity.y > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    if (velocity.x < 0.0f) m_transform.m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
    TinkerOstrelBoss::InitPropCore(m_core, env, m_pAnim);
    // InitPropCore has to come first, as the shapes scaled here are tested for null and belong to
    // the core.
    if (TinkerOstrelBoss::IsArenaVariant()) {
        if (m_core.m_pAttackShape) m_core.m_pAttackShape->m_sizeScale = tinker_gear_missile::kArenaAttackScale;
        if (m_core.m_pDefenseShape) m_core.m_pDefenseShape->m_sizeScale = tinker_gear_missile::kArenaDefenseScale;
    }
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_core, false);
    // With a speed of 20 the missile appears 2 units along its path from the given point.
    SetPosition(position + m_velocity * tinker_gear_missile::kLeadTime);
    m_cullMode = 0;
}

TinkerOstrelGearMissile::~TinkerOstrelGearMissile() {
    // The three components are members held by value, so they are unlinked while still alive,
    // before the base destructor runs.
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void TinkerOstrelGearMissile::Update(float dt) {
    m_dt = dt;
    // Recomputed each tick, so a reflection turns the sprite without further work; the mirror set
    // in the constructor holds until the first update.
    m_transform.m_scale = qzVec3(m_flipped || m_velocity.x < 0.0f ? -1.0f : 1.0f, 1.0f, 1.0f);
    SetPosition(GetPosition() + m_velocity * dt);
    const int32_t state = GetState();
    // A positive m_keepOffscreen switches this test off, which lets a missile start outside the
    // view without being removed at once.
    if ((state == kStateFlying || state == kStateReflected) && m_keepOffscreen <= 0.0f && m_env->m_camera &&
        !m_env->m_camera->IsRectInView(GetPosition(), kViewMargin, kViewMargin)) {
        m_stateMachine.RequestState(kStateGone);
    }
    qzEntity::Update(dt);
}

uint32_t TinkerOstrelGearMissile::GetHitResponse(const HitInfo& hit) {
    if (hit.desc.attackKind == 28 || GetState() == kStateGone) return 0;
    // OnKilled repeats this test of kind 4 and player type 3; change the two together.
    if (hit.desc.attackKind == 4) return PlayerSave::ActiveSlot().uPlayerType == 3 ? 0x41 : 0;
    return 1;
}

void TinkerOstrelGearMissile::OnKilled(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 4 && PlayerSave::ActiveSlot().uPlayerType == 3) {
        m_stateMachine.RequestState(kStateGone);
        return;
    }
    // Health is put back after each hit other than the one above, so the missile is not worn down,
    // whether or not the hit reflects it.
    m_core.m_health = 1.0f;
    const bool reflecting = kind == 5 || kind == 26 || kind == 33 || kind == 34;
    // State time counts from the last state entry, so hits in the first 0.1 s after launch are
    // ignored too.
    if (!reflecting || !(m_stateMachine.GetStateTime() > kReflectGuard)) return;
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), m_transform.m_scale.x, 0, 0.0f));
    const float dx = hit.desc.direction.x;
    // The velocity turns when the hit pushes against the flight. A hit from behind leaves it
    // alone, but still makes the missile reflected.
    if ((dx < 0.0f && m_velocity.x > 0.0f) || (dx > 0.0f && (m_velocity.x < 0.0f || m_flipped))) {
        if (kind == 5) {
            // Kind 5 returns it faster than it came: 10 becomes -14. The other kinds keep the
            // speed, so -12 becomes 12, except that a flipped missile leaves at 15.
            m_velocity.x *= tinker_gear_missile::kPushedBackFactor;
        } else {
            m_velocity.x = m_flipped ? kFlippedReflectSpeed : -m_velocity.x;
            m_flipped = false;
        }
    }
    // Also from state 1: the re-entry restarts the guard time.
    m_stateMachine.RequestState(kStateReflected);
}

void TinkerOstrelGearMissile::OnAttackLanded(CombatCore* /*victim*/, uint32_t /*flags*/) {
    // Played before the state test, so a strike landing after the missile is gone still sounds but
    // adds no further explosion.
    m_sound.Play(0, kSoundLanded);
    if (GetState() == kStateGone) return;
    m_stateMachine.RequestState(kStateGone);
    qzEntity::AddChild(m_env->GetRootEntity(), new Explosion(m_env, GetPosition(), 0, false, 0.0f, false, -1));
}

void TinkerOstrelGearMissile::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: TinkerOstrelBoss::ArmProp(m_core, kHit); break;
        case kStateReflected:
            // Only the damage is overwritten here; the other fields of the hit keep their values.
            // A repeated reflection sets the same numbers again.
            m_core.GetAttackHitInfo().desc.damage = tinker_gear_missile::kReflectedDamage;
            m_core.SetAttackMask(2);
            m_core.SetDefenseMask(4);
            m_reflected = true;
            break;
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}

// Empty because motion and the view test do not depend on per-state work and sit in Update.
void TinkerOstrelGearMissile::OnStateUpdate() {}
