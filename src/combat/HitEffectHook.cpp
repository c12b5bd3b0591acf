/*
 * Turns one hit record into sparks hung under the environment's root entity. A versus hit on a
 * player is handled first and ends the call; otherwise the blocks are tested one after another,
 * and more than one can match the same hit. Each block picks a position, a facing and a spark kind
 * and hands them to Spawn, after which the spark runs on its own.
 */
#include "combat/HitEffectHook.h"

#include "combat/CombatListener.h"
#include "combat/HitSpark.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzRandom.h"

namespace {
constexpr int32_t kSparkFlip = 0, kSparkDownThrust = 1, kSparkToad = 3, kSparkMiniA = 5, kSparkMiniB = 6,
                  kSparkDeflected = 7, kSparkVersus = 10;
constexpr uint32_t kAttackDeflected = 0x80000;  // attack flag of a deflected projectile
constexpr float kVersusPull = 0.15f;            // share of the way from the struck sprite to the attacker

// Gives null without an environment, so a caller has to test the result before flipping it.
HitSpark* Spawn(qzEnv* env, const qzVec3& position, float facing, int32_t kind, float delay = 0.0f) {
    if (!env) return nullptr;
    HitSpark* spark = new HitSpark(env, position, facing, kind, delay);
    qzEntity::AddChild(env->GetRootEntity(), spark);
    return spark;
}
}  // namespace

void HitSparkEffects::OnHit(uint32_t flags, const HitInfo& hit) {
    if (!m_pEnv && !m_pAnim) return;
    const HitDesc& desc = hit.desc;
    if (m_bVersusSparks && hit.playerIndex >= 0 && (flags & kHitDamage) && desc.attackKind != 2) {
        // A versus hit without a source or an animation still ends here and gets no ordinary
        // sparks either.
        if (!desc.source || !m_pAnim) return;
        const qzVec3 from = m_pAnim->m_position;
        // With the sprite at x 10 and the attack's origin at x 20, the spark lands at x 11.5.
        qzVec3 position = from + (hit.origin - from) * kVersusPull;
        position.y -= m_pAnim->m_localOffset.y;
        HitSpark* spark = Spawn(m_pEnv, position, desc.direction.x, kSparkVersus);
        // Mirrored once more, so the versus spark is always drawn unmirrored.
        if (spark && desc.direction.x < 0.0f) spark->FlipFacing();
        return;
    }

    const qzVec3& origin = hit.origin;
    const qzVec3& direction = desc.direction;
    if (m_pAnim && (flags & kHitWantsSparks) && (desc.attackKind == 5 || desc.attackKind == 26) &&
        desc.hitType != 5 && desc.hitType != 6) {
        Spawn(m_pEnv, qzVec3(m_pAnim->m_position.x, m_pAnim->m_position.y, 0.0f), direction.x, kSparkFlip);
    }
    if (desc.attackKind == 27 && desc.hitType == 3 && !(flags & kHitRepelled)) {
        const qzVec3 position(origin.x + direction.x * 3.3f, origin.y + direction.y * 2.4f + 1.4f, 0.0f);
        const bool deflected = (desc.flags & kAttackDeflected) != 0;
        HitSpark* spark = Spawn(m_pEnv, position, direction.x, deflected ? kSparkDeflected : kSparkFlip);
        if (spark && !deflected && direction.y < 0.0f) spark->FlipVertical();
    }
    if ((desc.hitType == 4 || (desc.hitType == 6 && desc.attackKind == 4)) && (flags & (0x2 | 0x20 | 0x40))) {
        const float facing = m_pAnim ? m_pAnim->m_scale.x : 1.0f;
        Spawn(m_pEnv, qzVec3(origin.x, origin.y - 1.5f, 0.0f), facing, kSparkDownThrust);
    }
    if (desc.hitType == 8) {
        const float side = direction.x < 0.0f ? -1.0f : 1.0f;
        qzVec3 position(origin.x + 1.4f * side, origin.y + 3.0f, 0.0f);
        for (int32_t i = 0; i < 3; ++i) {
            // The offsets accumulate: y grows by 0, 0.4 and 0.8, so the sparks sit 0, 0.4 and 1.2
            // above the start. x shifts by 0.4 to a random side for the first and third spark, and
            // the second reuses the first one's x.
            position.y += float(i) * 0.4f;
            const bool even = (i % 2) == 0;
            if (even) {
                const uint32_t draw = qzRandomInt();
                position.x += (draw & 1) ? 0.4f : -0.4f;
            }
            // The delays are 0, 1/30 and 1/15 s, so the three sparks go off in turn.
            Spawn(m_pEnv, position, side, even ? kSparkMiniA : kSparkMiniB, float(i) * 2.0f / 60.0f);
        }
    }
    if (m_pAnim && desc.hitType == 5 && !(flags & kHitLethal) && (flags & (kHitDamage | kHitBlocked))) {
        Spawn(m_pEnv, qzVec3(m_pAnim->m_position.x, m_pAnim->m_position.y + 0.4f, 0.0f), m_pAnim->m_scale.x,
              kSparkToad);
    }
}
