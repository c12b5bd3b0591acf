// The crowned hero's projectiles and effects: the scepter beam, the shockwaves of a spin landing and of a bash
// impact (along the wall or the ceiling), the rapid attack's slash and the propeller rat's release.
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/Projectile.h"
#include "enemies/FlyingRatPropeller.h"
#include "heroes/KingOstrel.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"

namespace {
// Creates the hero's spawned attacks and effects under the environment's root entity; without an
// environment each spawner does nothing. The three shockwave spawners share one path:
// ShockwaveDesc fills in the description, LaunchShockwave creates the wave and gives it a tween
// mover, and the spawner then turns or mirrors it for its direction. The beam flies by its own
// velocity instead and takes a slot in group B, which the swing states check before they fire
// another. Beam and waves carry the hero's attack player index, while the slash and the spin
// effect copy his sprite offset and facing.
constexpr float kHalfPi = 1.57079633f;
constexpr int32_t kSoundShockwave = 330;
constexpr float kBeamSpeed = 32.0f;
constexpr float kShockwaveFar = 20.0f, kShockwaveFarTime = 0.23333333f;
constexpr float kShockwaveNear = 8.0f, kShockwaveNearTime = 0.3f;
constexpr float kLandingReach = 4.48f;  // 1.6 x 2.8
constexpr uint32_t kPlayerAttack = 2;
constexpr uint32_t kBeamMask = 0x82C7;

// The lifetime must cover the travel time the caller gives to the mover, or the wave ends short of
// its reach: the wall waves live 0.3 s and travel for up to 0.3 s.
ProjectileDesc ShockwaveDesc(const KingOstrel& hero, float lifetime, uint32_t flags) {
    ProjectileDesc desc;
    desc.anbPath = KingOstrel::BankPath(hero.m_playerIndex);
    desc.sequenceName = "spinAttackProjectile";
    desc.paletteArg = hero.m_paletteId;
    desc.attackMask = kPlayerAttack;
    desc.size = qzVec3(0.8f, 0.8f, 0.0f);
    desc.lifetime = lifetime;
    desc.flags = flags;
    desc.hit = KingOstrel::kKingShockwaveHit;
    return desc;
}

// A projectile of the hero's volley: the hero's attack owner, moved from where it starts to target by the tween
// mover (it passes through the level: its mask is 0).
Projectile* LaunchShockwave(KingOstrel* hero, const ProjectileDesc& desc, const qzVec3& from, const qzVec3& to,
                            float duration, bool front) {
    tqEnv* env = hero->GetGameEnv();
    // The start velocity is zero because the mover alone carries the wave; a wave without a body
    // stays where it starts.
    auto* wave = new Projectile(env, from, qzVec3(), desc);
    wave->m_combat.SetAttackPlayerIndex(hero->m_combat.GetAttackPlayerIndex());
    // The mover carries the body, which may sit off the entity's position: it moves by the same step.
    if (wave->m_pPhysics) {
        // With from.x 10, to.x 14.48 and a body at 10.3, the target is 14.78, so the offset
        // between body and entity is kept.
        const qzVec3 target = wave->m_pPhysics->GetPosition() + (to - from);
        wave->AddComponent(new BodyTweenMover(wave->m_pPhysics, duration, target), true);
    }
    if (front) qzEntity::AddChildFront(env->GetRootEntity(), wave);
    else qzEntity::AddChild(env->GetRootEntity(), wave);
    return wave;
}

qzVec3 SpriteBase(const KingOstrel& hero) { return hero.GetPosition() + hero.GetSpriteOffset(); }
}  // namespace

void KingOstrel::FireBeam(KingOstrel* hero) {
    tqEnv* env = hero->GetGameEnv();
    if (!env || !hero->m_pAnim) return;
    hero->PlaySound(kSoundShockwave);
    qzVec3 point = hero->m_pAnim->GetPropertyPoint("projectile");
    // Frame points are stored for a hero facing right, so x is mirrored: a point 1.2 ahead becomes
    // -1.2 when he faces left.
    point.x *= hero->Facing();
    const qzVec3 at = hero->GetPosition() + hero->GetSpriteOffset() + point;
    ProjectileDesc desc;
    desc.anbPath = "playerKing/attackBeam.anb";
    desc.sequenceName = "beam";
    desc.attackMask = kPlayerAttack;
    desc.collisionMask = kBeamMask;
    desc.size = qzVec3(0.8f, 0.4f, 0.0f);
    // At a speed of 32 the beam covers at most 32 x 0.45 = 14.4 units.
    desc.lifetime = 0.45f;
    desc.flags = 0x41;
    desc.hit = kKingBeamHit;
    auto* beam = new Projectile(env, at, qzVec3(kBeamSpeed * hero->Facing(), 0.0f, 0.0f), desc);
    beam->m_combat.SetAttackPlayerIndex(hero->m_combat.GetAttackPlayerIndex());
    if (!hero->IsFacingRight()) beam->FaceLeft();
    qzEntity::AddChildFront(env->GetRootEntity(), beam);
    // While the beam holds this slot, IsAnySlotBUsed keeps the swings from firing a second one.
    hero->m_spawnSlots.AttachToSlotB(beam);
}

void KingOstrel::SpawnLandingShockwaves(KingOstrel* hero) {
    if (!hero->GetGameEnv()) return;
    hero->PlaySound(kSoundShockwave);
    // The waves cover 4.48 units in 0.233 s and live 0.1 s longer, resting at the end of their
    // path.
    const ProjectileDesc desc = ShockwaveDesc(*hero, 0.33333334f, 0x4);
    const qzVec3 from = SpriteBase(*hero) + qzVec3(0.0f, -0.8f, 0.0f);
    for (float d : {1.0f, -1.0f}) {
        Projectile* wave = LaunchShockwave(hero, desc, from, from + qzVec3(d * kLandingReach, 0.0f, 0.0f),
                                           kShockwaveFarTime, false);
        if (d < 0.0f && wave->IsFacingRight()) wave->FaceLeft();
    }
}

void KingOstrel::SpawnWallShockwaves(KingOstrel* hero, bool missed) {
    if (!hero->GetGameEnv()) return;
    hero->PlaySound(kSoundShockwave);
    const ProjectileDesc desc = ShockwaveDesc(*hero, 0.3f, 0xC);
    const qzVec3 from = SpriteBase(*hero) + qzVec3(1.4f * hero->Facing(), 1.2f, 0.0f);
    // A bash that hit a target sends the waves 20 units in 0.233 s; a missed one sends them 8
    // units in 0.3 s.
    const float reach = missed ? kShockwaveNear : kShockwaveFar;
    const float time = missed ? kShockwaveNearTime : kShockwaveFarTime;
    for (float d : {1.0f, -1.0f}) {
        Projectile* wave = LaunchShockwave(hero, desc, from, from + qzVec3(0.0f, d * reach, 0.0f), time, false);
        wave->SetRotation(d * kHalfPi);
        wave->m_combat.SetRotateWithAnim(true);
        // Keeps the same edge of the sprite toward the wall. Facing right, only the downward wave
        // is flipped; facing left, only the upward one.
        if ((d > 0.0f) != hero->IsFacingRight()) wave->FlipVertical();
    }
}

void KingOstrel::SpawnCeilingShockwaves(KingOstrel* hero, bool missed) {
    if (!hero->GetGameEnv()) return;
    hero->PlaySound(kSoundShockwave);
    const ProjectileDesc desc = ShockwaveDesc(*hero, 0.33333334f, 0xC);
    const qzVec3 from = SpriteBase(*hero) + qzVec3(0.0f, 2.2f, 0.0f);
    const float reach = missed ? kShockwaveNear : kShockwaveFar;
    const float time = missed ? kShockwaveNearTime : kShockwaveFarTime;
    for (float d : {1.0f, -1.0f}) {
        Projectile* wave = LaunchShockwave(hero, desc, from, from + qzVec3(d * reach, 0.0f, 0.0f), time, false);
        // Both waves hang upside down from the ceiling; the left one is mirrored as well.
        wave->FlipVertical();
        if (d < 0.0f) wave->FlipFacing();
    }
}

void KingOstrel::SpawnRapidSlash() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    static const char* const kSlashes[4] = {"rapidAttackSlash1", "rapidAttackSlash2", "rapidAttackSlash3",
                                            "rapidAttackSlash4"};
    // After the first step m_rapidIndex is 1, and (1 + 3) % 4 = 0 picks slash 1. After the fourth
    // it is 4, since it wraps only at the next entry, and 7 % 4 = 3 picks slash 4.
    const int32_t index = (m_rapidIndex + 3) % 4;  // the step the attack plays (the index moved on at entry)
    auto* slash = new AnimEffect(env, GetPosition(), BankPath(m_playerIndex), kSlashes[index], nullptr);
    if (slash->m_pAnim && m_pAnim) {
        slash->m_pAnim->m_localOffset = GetSpriteOffset() + qzVec3(0.6f * Facing(), 0.0f, 0.0f);
        // Depth is taken from his sprite as it stands now, not from the resting offset copied
        // above.
        slash->m_pAnim->m_localOffset.z = m_pAnim->m_localOffset.z - 2.0f;
    }
    if (!IsFacingRight()) slash->FaceLeft();
    qzEntity::AddChildFront(env->GetRootEntity(), slash);
}

void KingOstrel::SpawnSpinEffect() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    auto* effect = new AnimEffect(env, GetPosition(), BankPath(m_playerIndex), "spinAttackEffect", nullptr);
    if (effect->m_pAnim && m_pAnim) {
        effect->m_pAnim->m_localOffset = GetSpriteOffset();
        effect->m_pAnim->m_localOffset.z = m_pAnim->m_localOffset.z - 2.0f;
    }
    if (!IsFacingRight()) effect->FaceLeft();
    qzEntity::AddChildFront(env->GetRootEntity(), effect);
    // OnStateUpdate moves the effect to him through this reference and checks it for null first.
    qzEntityRef::Set(&m_spinEffect, effect);
}

// Called by ExitOwnState when a rescue ends in anything but the hover. Without an animation the
// rat leaves from his own position.
void KingOstrel::ReleaseRat() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    PlaySound(204);
    qzVec3 point = m_pAnim ? m_pAnim->GetPropertyPoint("rat_point") : qzVec3();
    point.x *= Facing();
    const qzVec3 at = GetPosition() + point;
    auto* rat = new FlyingRatPropeller(env, at, !IsFacingRight());
    AttachLightningSilhouette(rat);
    qzEntity::AddChild(env->GetRootEntity(), rat);
    Debris::SpawnDeadRat(env, at);
}
