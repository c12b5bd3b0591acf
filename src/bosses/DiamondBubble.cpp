/*
 * Runs a launched bubble that slows as it drifts, then bursts or leaves a diamond that falls and
 * bounces. The constructor arms it and requests the first state; state entry does the one-time
 * work, and state updates steer the body until a contact, a landed hit, a kill or the battle time
 * limit requests the next state. The drop flag given at construction decides whether a contact
 * drops the diamond or bursts the bubble, and only the burst state removes the object.
 */
#include "bosses/DiamondBubble.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "objects/SilhouetteComponent.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"

const HitDesc DiamondBubble::kDiamondHit = HitRow(1.0f, 30.0f, 0.5f, 0.5f, 0, 2, 0.0f, 1.0f, 0);

namespace {
constexpr uint32_t kCurveSineIn = 16, kCurveSineOut = 17;
}

DiamondBubble::DiamondBubble(qzEnv* env, const qzVec3& position, float facingSign, float riseTime, bool dropDiamond)
    : TreasureProp(env), m_riseTime(riseTime), m_dropDiamond(dropDiamond ? 1 : 0) {
    m_objectType = OBJECTTYPE_FLOAT_PROJECTILE;
    if (facingSign > 0.0f) FaceRight();
    else FaceLeft();

    const bool battle = static_cast<tqEnv*>(env)->m_mode == kGameStateMode_Battle;
    AddLook(battle ? kBattleBank : kBank, qzVec3(0.0f, 0.0f, 3.0f), "DiamondBubble");
    if (m_pAnim->GetBank()) m_pAnim->Play("idle", -1, 1.0f, true);
    MakeBody(position, kMask, 0, kDrop);
    m_pBody->SetGravityScale(0.0f);
    // Fly sets the speed itself, so gravity starts at nothing; the field is used later for the
    // pull towards a target and the dropped diamond's fall.
    m_pBody->m_gravity = qzVec3();
    Arm(kDiamondHit, 1);

    // Runs from 0 to 1 over m_riseTime; Fly multiplies launch speed by one minus this value, so a
    // longer time means a longer glide.
    m_riseTween.m_start = 0.0f;
    m_riseTween.m_change = 1.0f;
    m_riseTween.Init(m_dropDiamond ? kCurveSineOut : kCurveSineIn, m_riseTime);
    m_stateMachine.RequestState(kStateBubble);
}

// State entry reads this flag, so call it before the bubble state begins, or the -8 start, extra
// hit flag and added mask bit are missed. Repeat calls do nothing, so only one silhouette is
// added.
void DiamondBubble::EnableBattleMode() {
    if (m_battleMode) return;
    m_battleMode = 1;
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = this;
    silhouette->m_pAnim = m_pAnim;
    AddComponent(silhouette, true);
}

void DiamondBubble::Pop() {
    if (qzFileReader::IsInData(kBank)) {
        qzEntity::AddChild(m_env->GetRootEntity(), new AnimEffect(m_env, GetPosition(), kBank, "pop", nullptr));
    }
}

void DiamondBubble::OnStateEnter() {
    const bool banked = m_pAnim->GetBank() != nullptr;
    switch (GetState()) {
        case kStateBubble:
            if (m_battleMode) {
                if (banked) m_pAnim->Play("idleBattle", -1, 1.0f);
                const qzVec3 v = m_pBody->GetVelocity();
                m_pBody->SetVelocity(v.x, -8.0f, v.z);
                m_combatCore.GetAttackHitInfo().desc.flags |= 0x2000;
                m_combatCore.AddAttackMask(8);
            } else if (banked) {
                m_pAnim->Play("idle", -1, 1.0f);
            }
            break;
        case kStateBare:
            Pop();
            if (banked) m_pAnim->Play("bubbless", -1, 1.0f);
            break;
        case kStateBurst:
            if (m_battleMode) {
                if (banked) m_pAnim->Play("pop", 1, 1.0f, true);
                m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            } else {
                qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0));
            }
            m_soundEmitter.Play(0, kSoundBurst);
            // Stops the bubble hitting anything while its battle pop animation plays out.
            m_combatCore.SetAttackMask(0);
            break;
        case kStateDropped: {
            m_soundEmitter.Play(0, kSoundBounce);
            m_pAnim->m_localOffset.z = 0.7f;
            Pop();
            if (banked) m_pAnim->Play("bubbless", -1, 1.0f);
            const qzVec3 v = m_pBody->GetVelocity();
            // With no sideways speed left, the diamond gets 4 the way it faces instead of dropping
            // straight down; any other speed carries over.
            m_pBody->SetVelocity(v.x == 0.0f ? Facing(4.0f) : v.x, -2.0f, v.z);
            m_pBody->m_gravity = qzVec3(0.0f, -32.0f, 0.0f);
            break;
        }
        default: break;
    }
}

void DiamondBubble::OnStateUpdate() {
    switch (GetState()) {
        case kStateBubble:
        case kStateBare: Fly(); break;
        case kStateBurst:
            // Outside battle the burst is a separate effect, so the bubble goes at once; in battle
            // its own animation must finish first.
            if (!m_battleMode || !m_pAnim->IsPlaying()) Kill();
            break;
        case kStateDropped: Bounce(); break;
        default: break;
    }
}

void DiamondBubble::Fly() {
    const float v = m_riseTween.m_value;
    qzVec3 velocity = m_pBody->GetVelocity();
    // A default vector means no target, and a target takes priority over the diamond and battle
    // paths.
    if (!(m_target == qzVec3())) {
        if (!m_riseTween.IsDone()) {
            velocity.x = Facing(52.0f) * (1.0f - v);
            velocity.y = 16.0f * (1.0f - v);
        } else {
            const float dx = m_target.x - GetPosition().x;
            // Only the pull is set here, so sideways speed builds up gradually; closer than
            // kTargetNear the last pull stays in force.
            if (std::fabs(dx) >= kTargetNear) m_pBody->m_gravity.x = dx < 0.0f ? -kTargetPull : kTargetPull;
            velocity.y = -kSink;
        }
    } else if (m_dropDiamond) {
        // Halfway through the tween's value (0.5) this gives 21 sideways and 4.5 upwards.
        velocity.x = Facing(42.0f) * (1.0f - v);
        velocity.y = 3.0f + 3.0f * v;
    } else if (m_battleMode) {
        velocity.x = Facing(40.0f) * (1.0f - v);
        // Starting from -8 and gaining 35 a second, the bubble dips, then reaches its climb limit
        // of 3 after about 0.31 seconds.
        velocity.y = std::fmin(velocity.y + 35.0f * m_stateMachine.m_lastDt, 3.0f);
    } else {
        velocity.x = Facing(42.0f) * (1.0f - v);
        velocity.y = 4.0f * v;
    }
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);
    m_riseTween.Advance(m_stateMachine.m_lastDt);
    if (m_battleMode && m_stateMachine.GetStateTime() > kBattleLife) RequestState(kStateBurst);
    if (m_pBody->m_touchingFlags != 0) RequestState(m_dropDiamond ? kStateDropped : kStateBurst);
}

void DiamondBubble::Bounce() {
    qzVec3 velocity = m_pBody->GetVelocity();
    if (velocity.y < -kMaxFall) velocity.y = -kMaxFall;
    if (m_pBody->IsTouchingSide(IsFacingLeft())) {
        FlipFacing();
        velocity.x = Facing(kBounceSpeed);
    }
    // A diamond freed by a hit had its attack switched off in OnKilled; this restores it after the
    // harmless spell.
    if (m_stateMachine.GetStateTime() >= kDroppedHarmless) m_combatCore.SetAttackActive(true);
    if (m_pBody->IsGrounded()) {
        // Tested before counting, so a limit of 3 would allow three leaps and burst on the fourth
        // landing.
        if (m_bounces >= kMaxBounces) {
            RequestState(kStateBurst);
        } else {
            m_soundEmitter.Play(0, kSoundBounce);
            velocity.x = Facing(kBounceSpeed);
            velocity.y = kBounceLeap;
            ++m_bounces;
        }
    }
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);
}

uint32_t DiamondBubble::GetHitResponse(const HitInfo& hit) {
    // Comes first, so in battle a player's hit damages it even as a dropped diamond, which
    // otherwise blocks or ignores hits.
    if (m_battleMode && hit.playerIndex >= 0) return kHitDamage;
    const int32_t kind = hit.desc.attackKind;
    if (GetState() == kStateDropped) {
        if ((hit.desc.flags & 0x1000) || kind == 28 || kind == 29) return 0;
        return kHitWantsSparks | kHitSurvives | kHitBlocked;
    }
    if (kind == 4 || kind == 5) return 0;
    if (GetState() == kStateBubble) return kHitDamage;
    // Kind 28 damages the intact bubble but passes through once the bubble is gone.
    return kind == 28 ? 0u : kHitDamage;
}

void DiamondBubble::OnKilled(HitInfo& hit) {
    if (m_battleMode) RequestState(kStateBurst);
    if (hit.desc.attackKind != kKindPop) return;
    if (m_dropDiamond) {
        m_combatCore.SetAttackActive(false);
        RequestState(kStateDropped);
    } else if (GetState() == kStateBubble) {
        RequestState(kStateBare);
    }
}

void DiamondBubble::OnBlocked(HitInfo& hit) {
    const float dx = hit.desc.direction.x;
    const bool fromPosition = (hit.desc.flags & 0x2) != 0;
    const float x = GetPosition().x;
    // A positional hit pushes the diamond away from its origin: at x 10, a hit from 12 sends it
    // left, even if its direction points right. With no direction and no position flag, the facing
    // stays.
    if (dx < 0.0f || (fromPosition && hit.origin.x > x)) FaceLeft();
    else if (dx > 0.0f || (fromPosition && dx == 0.0f && hit.origin.x < x)) FaceRight();
    const qzVec3 v = m_pBody->GetVelocity();
    m_pBody->SetVelocity(Facing(kBounceSpeed), v.y, v.z);
}

void DiamondBubble::OnAttackLanded(CombatCore*, uint32_t) {
    // A bare or dropped diamond keeps its state after landing a hit.
    if (GetState() == kStateBubble) RequestState(m_dropDiamond ? kStateDropped : kStateBurst);
}
