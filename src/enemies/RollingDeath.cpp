/*
 * Moves a touch hazard either along a path or by free rolling, decided once in the constructor by
 * whether the path component has a follower. When free, Roll runs on each update: it reads
 * contacts from the physics body, corrects the velocity and matches the animation to the distance
 * moved. m_velocity.x holds the wanted sideways speed, while m_lastVelocity and m_wasGrounded
 * carry the previous frame's state into the landing test. Blows are answered by attack kind, and a
 * sent-back snowball only changes direction.
 */
#include "enemies/RollingDeath.h"

#include <cmath>

#include "combat/HitSpark.h"
#include "enemies/EnemyBody.h"
#include "objects/PathMotionComponent.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kAnimDepth = 3.0f;
constexpr float kTilesToUnits = 1.6f;
constexpr uint32_t kDefenceBounce = 4;
constexpr uint32_t kAttackHeroes = 1;
constexpr float kStepPixels = 0.14f;  // the roll's frames are drawn for this move per 1/60 s
constexpr float kMinAnimSpeed = 0.3f, kMaxAnimSpeed = 3.0f;

// Damage, knockback, direction, hit type, attack kind, stun, re-hit, flags.
const HitDesc kRollingHit{2.0f, 30.0f, qzVec3(0.5f, 0.5f, 0.0f), 0, 6, 0.0f, 0.5f, 0x200, nullptr, 0.0f};
}  // namespace

RollingDeath::RollingDeath(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("RollingDeath", env, spawnPoint, position),
      m_ridesBelts(!(spawnPoint && spawnPoint->GetProperty("NOCONVEYER"))) {
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "rolling death at (%g, %g) built without a node", double(position.x),
                   double(position.y));
    SetCullModeFromSpawn();
    m_objectType = OBJECTTYPE_ROLLING_DEATH;  // spawned copies carry it too
    // Settled first because the sprite bank and the defence mask below depend on the variant.
    if (qzWorldManager::s_currentState == GAMESTATE_STRANDED_SHIP) m_variant = kVariantSnowball;
    if (spawnPoint->GetProperty("NOPLAYERBOUNCE")) m_playerBounce = false;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(m_variant == kVariantSnowball ? kSnowballBank : kWheelBank);
    m_pAnim->Play("roll", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kAnimDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_pAnim, true);

    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, 0.0f, 0);
    m_pBody->SetFilter(0, kEnemyBodyMask);
    AttachPhysics(m_pBody);

    // Both speed keys are negated: a VEL_X of 12 gives -12, and FLIP then makes it 12. Without
    // VEL_X, FLIP turns the default -10 into 10.
    if (spawnPoint->GetProperty("VEL_X")) m_velocity.x = -spawnPoint->GetPropertyFloat("VEL_X");
    if (spawnPoint->GetProperty("VEL_Y")) m_velocity.y = -spawnPoint->GetPropertyFloat("VEL_Y");
    if (spawnPoint->GetProperty("FLIP")) m_velocity.x = -m_velocity.x;

    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Reverse;
    m_pPath = new PathMotionComponent(this, defaults);
    AddComponent(m_pPath, true);

    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(kRollingHit);
    // The hit constant is shared by all instances and names no source, so each one enters itself
    // after setting the attack.
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.SetAttackMask(kAttackHeroes);
    // A snowball keeps its defence even with NOPLAYERBOUNCE, because it must still be open to the
    // blow that sends it back.
    if (m_playerBounce || m_variant == kVariantSnowball) m_combat.SetDefenseMask(kDefenceBounce);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);

    if (m_velocity.x < 0.0f) m_pAnim->m_speed = -1.0f;
    // On a path the body gets no collision filter, velocity or gravity from here, and Roll is
    // skipped.
    if (m_pPath->m_follower) {
        m_onPath = true;
        m_pAnim->m_localOffset.y -= kPathDrop;
        m_pBody->SetFilter(0, 0);
    } else {
        m_pBody->SetVelocity(m_velocity.x, m_velocity.y, m_velocity.z);
        m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    }
    // Offsets are given in tiles of 1.6 units, so 2 moves the sprite by 3.2. They are added on top
    // of the path drop.
    m_pAnim->m_localOffset.x += kTilesToUnits * spawnPoint->GetPropertyFloat("ANIM_OFFSET_X");
    m_pAnim->m_localOffset.y += kTilesToUnits * spawnPoint->GetPropertyFloat("ANIM_OFFSET_Y");
}

RollingDeath::~RollingDeath() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

void RollingDeath::Update(float dt) {
    qzEntity::Update(dt);
    if (!m_onPath) Roll(m_frameDt);
    // Stored after rolling, so the next Roll still knows the falling speed that the landing has
    // taken from the body.
    m_lastVelocity = m_pBody->GetVelocity();
}

void RollingDeath::Roll(float dt) {
    m_rollTime += dt;
    const qzVec3 at = m_pBody->GetPosition();
    const qzGameCamera* camera = m_env->m_camera;
    // Measured from the view, not the level: with the bottom edge at 20, it is removed below 17.
    // Without a camera this test never removes it.
    if (camera && at.y < camera->GetViewRect().GetMin().y - kFallOutDepth) {
        m_flags |= kEntityFlag_Dead;
        return;
    }
    qzVec3 velocity = m_pBody->GetVelocity();
    // A landing is ground contact now but not at the end of the last Roll. Coming down at -20, the
    // wheel hops at 5 and the snowball at 4, so hops shrink until they die out.
    if (!m_wasGrounded && m_pBody->IsGrounded()) {
        if (m_rollTime > kQuietRollTime && camera && camera->IsPointInView(at, kLandingMargin)) {
            m_sound.Play(0, kSoundLanding);
        }
        velocity.y = -m_lastVelocity.y * (m_variant == kVariantSnowball ? kSnowballHopFactor : kHopFactor);
    }
    if (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false)) {
        m_velocity.x = -m_velocity.x;
        if (camera && camera->IsRectInView(at, kWallSoundHalf, kWallSoundHalf)) m_sound.Play(0, kSoundWall);
    }
    // Written back on every frame, so a wall that stops the body does not cost it its speed; only
    // the sign has changed.
    velocity.x = m_velocity.x;
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);

    float speed = 0.0f;
    // A move of 0.14 in 1/60 s gives a speed of 1. Rolling at 10 units per second moves about
    // 0.167 per such frame and gives 1.19. A zero dt skips the division and ends at the lower
    // limit of 0.3.
    if (dt != 0.0f) speed = std::fabs(m_pBody->m_moved.x) / kStepPixels / dt / 60.0f;
    speed = speed < kMinAnimSpeed ? kMinAnimSpeed : (speed > kMaxAnimSpeed ? kMaxAnimSpeed : speed);
    m_pAnim->m_speed = m_pBody->m_moved.x < 0.0f ? -speed : speed;
    m_wasGrounded = m_pBody->IsGrounded();
}

// Kinds without a case get 0. Kind 5 does damage to the snowball alone, matching the one case that
// OnKilled handles.
uint32_t RollingDeath::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kKindBounce:
            if (!m_playerBounce) return 0;
            return m_variant == kVariantSnowball ? kResponseSnowballBounce : kResponseWheelBounce;
        case kKindSendBack: return m_variant == kVariantSnowball ? uint32_t(kHitDamage) : 0u;
        case 19:
        case 27: return kHitBlocked;
        case 26: return kHitBlocked | kHitSurvives;
        default: return 0;
    }
}

void RollingDeath::OnKilled(HitInfo& hit) {
    if (m_variant != kVariantSnowball || hit.desc.attackKind != kKindSendBack) return;
    const qzVec3 at = m_pBody->GetPosition();
    const float facing = m_pAnim->m_scale.x < 0.0f ? -1.0f : 1.0f;
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, at, facing, 0, 0.0f));
    // The speed's size is kept and the blow picks the sign: -10 struck with a positive direction
    // becomes 10, and a direction of 0 also counts as positive. Roll passes it to the body on its
    // next run, so the body is not touched here.
    const float size = std::fabs(m_velocity.x);
    m_velocity.x = hit.desc.direction.x < 0.0f ? -size : size;
}
