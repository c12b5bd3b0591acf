/*
 * Flies an attacking body whose behaviour is chosen by the flags of its description. Update ends
 * it by lifetime or by the end of its animation, while the combat and contact callbacks end, stop,
 * deflect or bounce it. Endings by impact pass through Impact, which sets off the explosion, and
 * EndOnImpact, which either starts the outro or calls Kill. A second type moves a physics body to
 * a target along a tween.
 */
#include "combat/Projectile.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "tables/GameState.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "heroes/LeechOrb.h"
#include "hud/RelicUsage.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEmitter.h"

namespace {
constexpr int32_t kCullAlways = 4;
constexpr int32_t kHitTypeSpark = 7;
constexpr int32_t kHitTypeMagma = 9;
constexpr int32_t kSparkKind = 4;
constexpr const char* kOutro = "projectileOutro";

bool IsKind(const HitInfo& hit, std::initializer_list<int32_t> kinds) {
    for (int32_t k : kinds) {
        if (hit.desc.attackKind == k) return true;
    }
    return false;
}

// A mask of one side swaps to the other; a mask of both (or neither) stays.
uint32_t SwapSides(uint32_t mask) {
    const uint32_t sides = mask & 0x3u;
    if (sides == 0x1u) return (mask & ~0x3u) | 0x2u;
    if (sides == 0x2u) return (mask & ~0x3u) | 0x1u;
    return mask;
}
}  // namespace

Projectile::Projectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const ProjectileDesc& desc)
    : qzEntity(env, nullptr),
      m_combat(this),
      m_flags(desc.flags),
      m_lifetime(desc.lifetime),
      m_startVelocity(velocity),
      m_explosionKind(desc.explosionKind),
      m_baseDepth((desc.flags & kProjectile_InFront) ? kFrontDepth : kDepth),
      m_soundEvent(desc.soundEvent),
      m_descId(desc.id) {
    m_objectType = kObjectType;

    m_pPhysics = qzPhysicsUtils::CreateBox(env->m_physicsWorld, desc.size, position, this, 0.0f,
                                           desc.collisionCategory, false);
    QZ_ASSERT(m_pPhysics->m_primaryShape.IsValid(), "m_primaryShape.IsValid()");
    m_pPhysics->SetFilter(desc.collisionCategory, desc.collisionMask);
    m_pPhysics->m_pContactListener = this;
    m_pPhysics->SetVelocity(qzVec3(velocity.x, velocity.y, 0.0f));
    AttachPhysics(m_pPhysics);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    qzTexture* palette = nullptr;
    if (desc.paletteArg > 0) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) palette = palettes->GetPalette(desc.paletteArg, true);
    }
    m_pAnim->SetAnb(desc.anbPath, palette, false);
    m_pAnim->Play(desc.sequenceName, -1, 1.0f, true);
    if (desc.startFrame >= 0) {
        m_pAnim->SetFrame(uint32_t(desc.startFrame));
        m_pAnim->m_speed = 0.0f;
    }
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, m_baseDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_combat.Init(env, m_pAnim, 1.0f, 0, desc.attackMask);
    m_combat.SetAttack(desc.hit);
    m_combat.GetAttackHitInfo().desc.source = this;
    if (m_flags & (kProjectile_StruckByKind5 | kProjectile_Deflectable)) m_combat.SetDefenseMask(4);
    AddComponent(&m_combat, false);

    if (velocity.x < 0.0f) FaceLeft();
    if (desc.soundEvent >= 0) {
        m_pSound = new qzSoundEmitter();
        AddComponent(m_pSound, true);
    }
    // The body was created at the position itself; entity, body and animation are now placed
    // together, higher by size.y: y 2 with size.y 0.5 gives 2.5.
    const qzVec3 placed(position.x, position.y + desc.size.y, position.z);
    SetPosition(placed);
    m_pPhysics->SetPosition(placed);
    m_pAnim->m_position = placed;
}

Projectile::~Projectile() = default;

void Projectile::SetRotation(float angle) {
    m_pAnim->m_rotation = angle;
    m_combat.SetRotateWithAnim(true);
}

void Projectile::SetDepthAndFreezeShapes(float angle) {
    m_pAnim->m_rotation = angle;
    m_combat.SetRotateWithAnim(false);
}

void Projectile::SetAttackId(uint32_t id) {
    QZ_ASSERT(m_combat.m_pAttackShape, "m_pAttackShape");
    m_combat.GetAttackHitInfo().attackId = id;
}

void Projectile::AttachLightningSilhouette() {
    QZ_ASSERT(m_pAnim, "m_pAnim");
    ::AttachLightningSilhouette(this);
}

// Played once, so the loops left reach 0 and Update can kill the projectile.
void Projectile::PlayOutro() { m_pAnim->Play(kOutro, 1, 1.0f, true); }

void Projectile::PlaySound() { PlayCombatSound(m_pSound, m_soundEvent); }

void Projectile::Update(float dt) {
    // The timer runs out once: with 0.02 left and steps of 0.016 it falls to 0.004, then below
    // zero, and later updates take the other branch. That branch waits for the animation's last
    // loop, and it also serves projectiles made with a lifetime of 0, which have no timer.
    if (m_lifetime > 0.0f) {
        m_lifetime -= dt;
        if (m_lifetime <= 0.0f) {
            if (m_flags & kProjectile_Outro) {
                PlayOutro();
                if (m_flags & kProjectile_OutroSlows) m_pPhysics->SetVelocity(m_startVelocity * 0.5f);
            } else {
                Kill();
            }
        }
    } else if ((m_flags & (kProjectile_EndWithAnim | kProjectile_Outro)) && m_pAnim->GetLoopsLeft() == 0) {
        Kill();
    }

    if ((m_flags & kProjectile_Bouncer) && m_pPhysics->IsGrounded()) {
        if (m_env->m_camera) m_env->m_camera->AddShake(kBounceShake, kBounceShakeTime);
        // The cleared filter lets the bouncer drop through the ground after its leap, and clearing
        // the touching flags removes the recorded contact.
        m_pPhysics->SetFilter(0, 0);
        m_pPhysics->SetVelocity(qzVec3(0.0f, kBounceLeap, 0.0f));
        m_pPhysics->m_touchingFlags = 0;
    }

    if ((m_flags & kProjectile_Relic) && m_cullMode != kCullAlways && m_env->m_camera) {
        // A relic projectile keeps its first cull mode while it rises or is above the view; the
        // switch comes once it is level or falling and no longer above.
        if (m_pPhysics->GetLinearVelocity().y <= 0.0f && !m_env->m_camera->IsAboveView(GetPosition(), 0.0f, 1.0f)) {
            m_cullMode = kCullAlways;
        }
    }
    qzEntity::Update(dt);
}

uint32_t Projectile::GetHitResponse(const HitInfo& hit) {
    // The order matters: kind 28 is refused before anything else, and the first matching flag
    // decides the response. A kind that no flag admits gives 0.
    if ((m_flags & kProjectile_IgnoreKind28) && IsKind(hit, {28})) return 0;
    if ((m_flags & kProjectile_StruckByKind5) && IsKind(hit, {5})) return 0x101;
    if ((m_flags & kProjectile_Leech) && IsKind(hit, {26, 27})) return kHitDamage;
    if ((m_flags & kProjectile_StruckByKind2) && IsKind(hit, {2, 19})) return kHitDamage;
    if ((m_flags & kProjectile_Deflectable) && IsKind(hit, {1, 33, 26, 27})) return kHitDamage;
    return 0;
}

void Projectile::OnDamaged(HitInfo& hit) {
    if ((m_flags & kProjectile_Leech) && IsKind(hit, {26, 27})) {
        const float dx = qzRandomRange(-0.5f, 0.5f);
        const float dy = qzRandomRange(-1.0f, 1.0f);
        const qzVec3 at = m_pPhysics->GetPosition() + qzVec3(dx, 0.5f + dy, 0.0f);
        // The orb hangs from the root entity, so it outlives the projectile killed next. The cast
        // needs the environment to be a tqEnv.
        qzEntity::AddChild(m_env->GetRootEntity(), new LeechOrb(static_cast<tqEnv*>(m_env), at));
        Kill();
        return;
    }
    // Kind 27 is not in this list: on a Deflectable projectile without Leech it goes on to the
    // deflection below, as kind 5 does.
    if (((m_flags & kProjectile_StruckByKind2) && IsKind(hit, {2, 19})) ||
        ((m_flags & kProjectile_Deflectable) && IsKind(hit, {1, 33, 26}))) {
        Kill();
        return;
    }

    // Deflected: it changes side and flies back faster.
    HitInfo& attack = m_combat.GetAttackHitInfo();
    attack.desc.flags |= kAttackDeflected;
    PlaySound();
    // Swapping turns mask 0x5 into 0x6. In battle mode the striker's defence bits and bit 0 are
    // then removed and the striker's attack bits added, so the projectile now fights for the
    // striker's team.
    uint32_t mask = SwapSides(m_combat.GetAttackMask());
    tqEnv* env = static_cast<tqEnv*>(m_env);
    uint32_t defenseMask = 0, attackMask = 0;
    if (env->m_mode == kGameStateMode_Battle && env->GetPlayerTeamMasks(hit.playerIndex, defenseMask, attackMask)) {
        mask &= ~(defenseMask | 0x1u);
        mask |= attackMask;
    }
    m_combat.SetAttackMask(mask);
    // Gives a nearly spent projectile time to fly back; one without a timer stays without.
    if (m_lifetime > 0.0f && m_lifetime < kMinDeflectedLifetime) m_lifetime = kMinDeflectedLifetime;
    if (hit.desc.direction.x > 0.0f) FaceRight();
    else if (hit.desc.direction.x < 0.0f) FaceLeft();
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    const qzVec3 v = m_pPhysics->GetLinearVelocity();
    // Built from the start speed and not the present one, so repeated deflections do not add up.
    // Facing gives the sign.
    m_pPhysics->SetVelocity(qzVec3(std::fabs(m_startVelocity.x) * kDeflectSpeedFactor * facing, v.y, 0.0f));
    if (hit.playerIndex >= 0) attack.playerIndex = hit.playerIndex;
}

void Projectile::OnKilled(HitInfo& hit) {
    // Impact comes first because OnDamaged may kill the projectile; it also resets the explosion
    // kind to -1, so no second explosion follows.
    Impact();
    OnDamaged(hit);
}

void Projectile::EndOnImpact() {
    if (m_flags & kProjectile_Outro) {
        // A lifetime of 0 stops the timer, so Update now waits for the outro to finish and then
        // kills.
        m_lifetime = 0.0f;
        PlayOutro();
        m_pPhysics->SetVelocity(qzVec3());
    } else {
        Kill();
    }
}

void Projectile::OnAttackLanded(CombatCore*, uint32_t response) {
    if ((response & kResponseShieldBounce) && (m_flags & kProjectile_Relic)) {
        // A relic thrown back by a shield can no longer strike. It returns at half its start
        // speed: 12 becomes -6.
        m_combat.SetAttackMask(0);
        const qzVec3 v = m_pPhysics->GetLinearVelocity();
        m_pPhysics->SetVelocity(qzVec3(-0.5f * m_startVelocity.x, v.y, 0.0f));
        m_pPhysics->SetVelocityY(kShieldBounceY);
        PlayCombatSound(nullptr, kSoundShieldBounce);
    }
    if (response & kHitLethal) {
        ++m_killCount;
        if (m_flags & kProjectile_Relic) {
            MarkRelicUsed(4);
            if (m_killCount == 3) {
                if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
                    queue->UnlockAchievement(kAchievementRelicKills, 0.0f);
                }
            }
        }
    }
    PlaySound();
    // Stopping wins over the two ending flags; the projectile then stays in place, without attack,
    // until something else ends it.
    if ((m_flags & kProjectile_StopOnLanding) && (response & (kHitDamage | kHitBlocked))) {
        m_pPhysics->SetVelocity(qzVec3());
        m_combat.SetAttackActive(false);
    } else if (((m_flags & kProjectile_EndOnDamage) && (response & kHitDamage)) ||
               ((m_flags & kProjectile_EndOnBlock) && (response & kHitBlocked))) {
        Impact();
        EndOnImpact();
    }
}

void Projectile::OnContactBegin(const qzContactInfo&) {
    // Bouncers get their ground contact handled in Update, so it must not end them here.
    if (m_flags & kProjectile_Bouncer) return;
    Impact();
    EndOnImpact();
}

void Projectile::Impact() {
    if (m_explosionKind < 0 || m_explosionKind >= Explosion::kKindCount) return;
    Explosion* explosion = new Explosion(m_env, GetPosition(), m_explosionKind, true, 0.0f, false, -1);
    qzEntity::AddChild(m_env->GetRootEntity(), explosion);
    m_explosionKind = -1;
}

void Projectile::Kill() {
    // Several paths can call this for one projectile; the test keeps the death effect from
    // appearing twice.
    if (IsDead()) return;
    if (!(m_flags & kProjectile_NoDeathEffect)) {
        qzEntity* effect = nullptr;
        if (m_flags & kProjectile_EffectByHitType) {
            const int32_t hitType = m_combat.GetAttackHitInfoConst().desc.hitType;
            if (hitType == kHitTypeSpark) {
                HitSpark* spark = new HitSpark(m_env, m_pAnim->m_position, IsFacingLeft() ? -1.0f : 1.0f, kSparkKind, 0.0f);
                // Carries over how far the animation was moved from its base depth: a shift of 0.5
                // moves the spark by 0.5 as well.
                spark->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z - m_baseDepth;
                effect = spark;
            } else if (hitType == kHitTypeMagma) {
                Debris::SpawnMagmaSplash(m_env, GetPosition());
            }
        } else {
            effect = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0);
        }
        if (effect) qzEntity::AddChild(m_env->GetRootEntity(), effect);
    }
    qzEntity::Kill();
}

// The start is read once, here, so moving the body later does not change the path. The pointer is
// kept, so the body must outlive the mover's updates. The tween only yields the fraction of the
// way, from 0 to 1.
BodyTweenMover::BodyTweenMover(qzPhysicsComponent* physics, float duration, const qzVec3& target)
    : m_pPhysics(physics), m_start(physics->GetPosition()), m_target(target) {
    m_tween.Init(kCurve, duration);
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
}

void BodyTweenMover::Update(float dt) {
    m_tween.Advance(dt);
    const float t = m_tween.m_value;
    // From x 2 to x 10, a fraction of 0.25 gives 4. z is set to 0 whatever start and target hold.
    m_pPhysics->SetPosition(qzVec3(m_start.x + (m_target.x - m_start.x) * t, m_start.y + (m_target.y - m_start.y) * t, 0.0f));
}
