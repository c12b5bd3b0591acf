/*
 * Runs a bouncing ball that ends in a cluster of explosions. Update reads the body's velocity,
 * corrects it for floor and wall contact and counts down the fuse, while the state machine takes
 * the ball from flying through flashing to the burst. Hits never destroy it, though some kinds
 * turn it round. In the arena variant the fuse and attack size differ, and touching a side wall
 * skips the flashing and bursts the ball with its damage switched off.
 */
#include "bosses/TinkerOstrelGearBall.h"

#include "bosses/TinkerOstrelBoss.h"
#include "combat/Explosion.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace tinker_gear_ball {
constexpr float kDepth = 0.7f;
constexpr float kArenaFuseScale = 0.8f, kArenaBlastScale = 0.5f, kArenaBlastRate = 2.0f;
constexpr float kBurstSpacing = 1.6f;
const qzVec3 kFallbackHalf(0.6f, 0.6f, 0.5f);
}  // namespace tinker_gear_ball

const HitDesc TinkerOstrelGearBall::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 32.0f, 0);

TinkerOstrelGearBall::TinkerOstrelGearBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_core(this) {
    m_stateMachine.RequestState(kStateFlying);
    // The order matters: the body is built from the sprite and the core from both the environment
    // and the sprite, and the arena branch below resizes an attack shape that belongs to the core.
    m_pAnim = TinkerOstrelBoss::PropAnim(this, nullptr, "gearBall", 1.0f, tinker_gear_ball::kDepth);
    m_pBody = TinkerOstrelBoss::PropBody(this, m_pAnim, position, tinker_gear_ball::kFallbackHalf);
    m_pBody->SetFilter(0, 1);
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);
    m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    TinkerOstrelBoss::InitPropCore(m_core, env, m_pAnim);
    m_fuse = kFuse;
    m_arenaVariant = TinkerOstrelBoss::IsArenaVariant();
    if (m_arenaVariant) {
        m_pBody->SetFilter(0, 4);
        if (m_core.m_pAttackShape) m_core.m_pAttackShape->m_sizeScale = tinker_gear_ball::kArenaFuseScale;
        m_fuse = kArenaFuse;
    }
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_core, false);
    AddComponent(&m_sound, false);
    SetPosition(position);
    m_cullMode = 0;
}

TinkerOstrelGearBall::~TinkerOstrelGearBall() {
    // The components are members and are destroyed right after this body runs, so they are
    // detached first, in the reverse order of adding.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_core);
    RemoveComponent(&m_stateMachine);
}

qzVec3 TinkerOstrelGearBall::Velocity() const { return m_pBody ? m_pBody->GetVelocity() : qzVec3(); }

void TinkerOstrelGearBall::Update(float dt) {
    m_dt = dt;
    // Resetting the fuse to zero makes this fire once; later frames fail the outer test.
    if (m_fuse > 0.0f) {
        m_fuse -= dt;
        if (m_fuse <= 0.0f) {
            if (GetState() != kStateFlashing) m_stateMachine.RequestState(kStateFlashing);
            m_fuse = 0.0f;
        }
    }
    qzVec3 v = Velocity();
    if (m_pBody->IsGrounded()) {
        m_sound.Play(0, kSoundBounce);
        // The upward speed is set, not mirrored, so each bounce rises equally high whatever the
        // fall. Sideways speed is only reversed and loses nothing.
        v.y = kBounceSpeed;
    }
    if (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false)) {
        m_sound.Play(0, kSoundBounce);
        v.x = -v.x;
        if (m_arenaVariant) {
            if (GetState() != kStateBurst) m_stateMachine.RequestState(kStateBurst);
            // The burst passes this flag to its explosions, so a ball that ends on a wall does no
            // blast damage, while one that runs out its fuse keeps the flag as it was.
            m_damaging = false;
        }
    }
    m_pBody->SetVelocity(v.x, v.y, v.z);
    m_transform.m_scale = qzVec3(v.x >= 0.0f ? 1.0f : -1.0f, 1.0f, 1.0f);
    qzEntity::Update(dt);
}

// The answer depends on the attack kind, and flag 0x80 matters only for kinds not listed. Kinds 4
// and 35 share the answer of 34, but only 26, 27 and 34 also reverse the ball in OnKilled.
uint32_t TinkerOstrelGearBall::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case 28:
        case 5: return 0;
        case 26:
        case 27: return 0x41;
        case 4:
        case 34:
        case 35: return 0x8041;
        default: return (hit.desc.flags & 0x80) ? 0 : 1;
    }
}

void TinkerOstrelGearBall::OnKilled(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 26 || kind == 27 || kind == 34) {
        m_sound.Play(0, kSoundBounce);
        const qzVec3 v = Velocity();
        m_pBody->SetVelocity(-v.x, v.y, v.z);
    }
    // Health 1 takes every accepted hit: the ball never dies of one.
    m_core.m_health = 1.0f;
}

void TinkerOstrelGearBall::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: TinkerOstrelBoss::ArmProp(m_core, kHit); break;
        case kStateFlashing:
            if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
                m_pAnim->m_sprite.m_palette = palettes->GetPalette(kFlashPalette, true);
            }
            break;
        case kStateBurst:
            m_sound.Play(0, kSoundBurst);
            // Two by two explosions, 1.6 units apart. They are children of the root entity, not of
            // the ball, which is marked dead straight afterwards.
            for (int32_t i = 0; i < 2; ++i) {
                for (int32_t j = 0; j < 2; ++j) {
                    const qzVec3 at = GetPosition() + qzVec3(-tinker_gear_ball::kBurstSpacing + tinker_gear_ball::kBurstSpacing * float(i),
                                                             -tinker_gear_ball::kBurstSpacing + tinker_gear_ball::kBurstSpacing * float(j), 0.0f);
                    auto* blast = new Explosion(m_env, at, 1, m_damaging, 0.0f, false, -1);
                    if (m_arenaVariant && m_damaging) {
                        if (blast->m_combat.m_pAttackShape) blast->m_combat.m_pAttackShape->m_sizeScale = tinker_gear_ball::kArenaBlastScale;
                        if (blast->m_pAnim && blast->m_pAnim->GetBank()) blast->m_pAnim->m_speed = tinker_gear_ball::kArenaBlastRate;
                    }
                    qzEntity::AddChild(m_env->GetRootEntity(), blast);
                }
            }
            m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

void TinkerOstrelGearBall::OnStateUpdate() {
    if (GetState() != kStateFlashing) return;
    // The palette scroll speeds up: starting from rest, one second brings the rate to 0.8 rows per
    // second and moves about 0.4 rows.
    m_flashSpeed += 0.8f * m_dt;
    m_pAnim->m_sprite.m_paletteRow += m_flashSpeed * m_dt;
    if (m_stateMachine.GetStateTime() > kFlashTime) m_stateMachine.RequestState(kStateBurst);
}
