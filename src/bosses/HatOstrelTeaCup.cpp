/*
 * Carries a thrown cup or saucer through two states. It flies armed until a hit, a landed attack
 * or the room's bands ask for the broken state, and entering that state plays the sounds, leaves a
 * poof and flags the entity dead. The three routes merely request the change; the breaking itself
 * sits in OnStateEnter.
 */
#include "bosses/HatOstrelTeaCup.h"

#include "combat/AnimEffect.h"
#include "tables/NamedSoundEvents.h"
#include "qzEnv.h"

namespace hat_tea_cup {
constexpr int32_t kSoundBreak = NamedSoundEvents::Id("EFFECT_HATOSTREL_GLASS_BREAK");
constexpr int32_t kSoundBreakSmall = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_GLASS_BREAK_SMALL");
static_assert(kSoundBreak > 0 && kSoundBreakSmall > 0, "the cup's sounds are named events");
}  // namespace hat_tea_cup

HatOstrelTeaCup::HatOstrelTeaCup(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : HatOstrelProjectile(env, position, velocity, qzVec3(0.0f, kind == kKindCup ? kGravity : 0.0f, 0.0f), kBank,
                          kind == kKindCup ? "teaCup" : "teaSaucer"),
      m_kind(kind) {
    // The cup faces against its flight: a velocity x of -3 passes 3 here. A saucer skips this and
    // keeps the facing its base gave it.
    if (kind == kKindCup) FaceDirection(-velocity.x);
}

uint32_t HatOstrelTeaCup::GetHitResponse(const HitInfo& /*hit*/) { return GetState() == kStateBroken ? 0 : 0x41; }

void HatOstrelTeaCup::OnKilled(HitInfo& /*hit*/) {
    if (GetState() != kStateBroken) m_stateMachine.RequestState(kStateBroken);
}

void HatOstrelTeaCup::OnAttackLanded(CombatCore* /*victim*/, uint32_t /*flags*/) {
    if (GetState() != kStateBroken) m_stateMachine.RequestState(kStateBroken);
}

void HatOstrelTeaCup::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: Arm(1, 4); break;
        case kStateBroken:
            m_sound.Play(0, hat_tea_cup::kSoundBreak);
            m_sound.Play(0, hat_tea_cup::kSoundBreakSmall);
            // The poof hangs from the root, not from the cup, because the cup is flagged dead on
            // the next line.
            if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) qzEntity::AddChild(m_env->GetRootEntity(), poof);
            m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

void HatOstrelTeaCup::OnStateUpdate() {
    if (GetState() != kStateFlying) return;
    Move();
    const qzVec3 at = GetPosition();
    // Tested after Move, so the request goes out in the same update that crosses a band.
    if (!(at.y > FloorBand(m_roomBox) && InsideBands(m_roomBox, at, false))) {
        m_stateMachine.RequestState(kStateBroken);
    }
}
