/*
 * Moves a fireball in one of two ways. Wave kinds are placed directly from their age and start
 * point, while the falling kind is moved by its physics character and only watched until it
 * touches ground. There it spawns an explosion, sinks its sprite for a moment and removes itself.
 * The ball listens to its own combat core, which is how a landed hit can end it early.
 */
#include "enemies/GryphonBall.h"

#include <algorithm>
#include <cmath>

#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "enemies/EnemyBody.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr float kGryphonBallDepth = -5.0f;
constexpr float kLandedDepth = 3.1f;
constexpr float kSinkDepth = -1.6f;   // sprite offset y the exploding ball sinks to
constexpr float kExplosionDrop = 0.8f;
constexpr float kRampTime = 0.16667f;  // kind 5 sinks 1.6 over its first sixth of a second
constexpr float kRampDrop = 1.6f;
const qzVec3 kFallingHalf(0.6f, 0.6f, 1.0f);
constexpr float kFallingMass = 100.0f;
constexpr uint32_t kFallingPriority = 5;
constexpr uint32_t kFallingCategory = 0x10;
// Damage 2.0, knockback 10 along +x, attack kind 2, stun 0.5 s.
const HitDesc kBallHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};

struct Wave {
    float speed, amplitude, frequency;
};
// Kinds 0 to 3: x speed, then y = start y + amplitude x sin(frequency x age) (the odd kinds mirrored).
constexpr Wave kWaves[4] = {{25.0f, 4.0f, 10.0f}, {25.0f, -4.0f, 10.0f}, {15.0f, 7.0f, 5.0f}, {15.0f, -7.0f, 5.0f}};
}  // namespace

// Only the sign of direction.x counts: its length is ignored, and a zero x flies right.
GryphonBall::GryphonBall(int32_t kind, qzEnv* env, const qzVec3& position, const qzVec3& direction)
    : qzEntity(env, nullptr), m_combat(this), m_start(position), m_kind(kind) {
    m_transform.m_position = position;
    if (direction.x < 0.0f) FaceLeft();
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kGryphonBallDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    if (kind == kKindFalling) {
        m_pCharacter = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kFallingHalf, this, 1.0f,
                                                       kFallingPriority, false);
        m_pCharacter->SetMass(kFallingMass);
        m_pCharacter->SetFilter(kFallingCategory, kEnemyBodyMask);
        AttachPhysics(m_pCharacter);
    }
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 1);
    m_combat.SetAttack(kBallHit);
    AddComponent(&m_combat, false);
}

// m_combat is a member and is destroyed before the qzEntity base, so it has to leave the component
// list first.
GryphonBall::~GryphonBall() { RemoveComponent(&m_combat); }

void GryphonBall::Update(float dt) {
    m_age += dt;
    if (m_kind == kKindFalling) {
        UpdateFalling(dt);
        qzEntity::Update(dt);
        return;
    }
    qzVec3 at = GetPosition();
    if (m_kind >= 0 && m_kind < 4) {
        // The height is computed from the start point and age instead of being added up, so it
        // does not drift with the frame rate. Kind 0 is 4 above its start at age 0.157 (sine of
        // 1.57), kind 1 is 4 below.
        const Wave& wave = kWaves[m_kind];
        at.x += ApplyFacing(wave.speed) * dt;
        at.y = m_start.y + wave.amplitude * std::sin(wave.frequency * m_age);
    } else if (m_kind == 5) {
        at.x += ApplyFacing(m_speed) * dt;
        // With the default fields, at age 0.1 the wave takes off 5 x sin(0.5) = 2.4 and the ramp
        // 1.6 x 0.6 = 0.96, so the ball is about 3.36 below its start.
        at.y = m_start.y - m_amplitude * std::sin(m_frequency * m_age) - kRampDrop * std::min(m_age / kRampTime, 1.0f);
    }
    SetPosition(at);
    qzEntity::Update(dt);
}

void GryphonBall::UpdateFalling(float dt) {
    // A zero timer doubles as the sign that the ball is still falling, which is why landing sets
    // it to dt and not to 0.
    if (m_explodeTimer == 0.0f) {
        // The character clears its extra velocity every step, so the growing push is kept here.
        m_push += kPushGrowth * dt;
        m_pCharacter->SetExtraVelocity(m_push, 0.0f, 0.0f);
        if (!m_pCharacter->IsGrounded()) return;
        m_pAnim->m_localOffset.z = kLandedDepth;
        m_explodeTimer = dt;
        const qzVec3 at = GetPosition();
        auto* explosion = new Explosion(m_env, qzVec3(at.x, at.y - kExplosionDrop, at.z), kExplosionKind, true, 0.0f,
                                        true, -1);
        // Hung on the root entity, so the explosion outlasts the ball, which is gone 0.1 s later.
        qzEntity::AddChild(m_env->GetRootEntity(), explosion);
        return;
    }
    // Moves the sprite only: 0.05 s after landing it is 0.8 lower, while the body stays on the
    // ground.
    m_pAnim->m_localOffset.y = kSinkDepth * std::min(m_explodeTimer / kExplodeTime, 1.0f);
    m_explodeTimer += dt;
    if (m_explodeTimer >= kExplodeTime) m_flags |= kEntityFlag_Dead;
}

void GryphonBall::OnAttackLanded(CombatCore*, uint32_t flags) {
    // The dead test keeps a second victim from spawning another splash. Hits without the flag
    // leave the ball flying.
    if (!(flags & kSplashFlag) || IsDead()) return;
    Debris::SpawnMagmaSplash(m_env, GetPosition());
    m_flags |= kEntityFlag_Dead;
}
