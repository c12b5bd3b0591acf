/*
 * Moves a rolling projectile by rewriting its body's velocity on each update, and ends it through
 * a burst state reached either from a wall or from a hit. The facing chosen in the constructor
 * decides both the roll direction and which wall counts.
 */
#include "bosses/TreasureCoinShot.h"

#include "combat/AnimEffect.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"

const HitDesc TreasureCoinShot::kCoinShotHit = HitRow(2.0f, 30.0f, 0.5f, 0.5f, 0, 2, 0.0f, 0.8f, 0x400);

namespace {
// Shared by the look and the burst effect, so the effect appears where the coin is drawn.
const qzVec3 kAnimOffset(0.0f, -0.6f, 0.7f);
}

TreasureCoinShot::TreasureCoinShot(qzEnv* env, const qzVec3& position, const qzVec3& velocity) : TreasureProp(env) {
    if (velocity.x < 0.0f) FaceLeft();
    else FaceRight();
    m_cullMode = 4;
    AddLook(kBank, kAnimOffset, "TreasureCoinShot");
    if (m_pAnim->GetBank()) m_pAnim->SetSequence("roll");
    MakeBody(position, kMask, 5, kHalfExtent);
    m_pBody->m_carriable = 1;
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);
    Arm(kCoinShotHit, 5);
    m_stateMachine.RequestState(kStateRolling);
}

uint32_t TreasureCoinShot::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kKindIgnoredA || kind == kKindIgnoredB) return 0;
    if (kind == kKindBursts) return kHitDamage;
    return kHitBlocked | kHitSurvives;
}

// Only requests the burst; the entity is killed by the first update in that state, after
// OnStateEnter has put the effect under the root entity, where it does not depend on the coin.
void TreasureCoinShot::OnKilled(HitInfo&) { RequestState(kStateBurst); }

void TreasureCoinShot::OnStateEnter() {
    switch (GetState()) {
        case kStateRolling:
            m_pAnim->Play("roll", -1, 1.0f);
            break;
        case kStateBurst:
            qzEntity::AddChild(m_env->GetRootEntity(),
                               AnimEffect::AnimEffectOfKind(m_env, GetPosition() + kAnimOffset, kPoofKind));
            break;
        default: break;
    }
}

void TreasureCoinShot::OnStateUpdate() {
    if (GetState() == kStateBurst) {
        Kill();
        return;
    }
    qzVec3 v = m_pBody->GetVelocity();
    if (v.y < -kMaxFall) v.y = -kMaxFall;
    if (m_pBody->IsGrounded()) {
        // Last step's flags lack the floor only on the landing step, so the sound plays once per
        // landing.
        if (!(m_pBody->m_prevTouchingFlags & kTouching_Down)) m_soundEmitter.Play(0, kSoundLand);
        v.x = IsFacingLeft() ? -kRollSpeed : kRollSpeed;
    }
    m_pBody->SetVelocity(v.x, v.y, v.z);
    if (m_pBody->IsTouchingSide(IsFacingLeft()) && m_stateMachine.GetStateTime() >= kBurstDelay) {
        m_soundEmitter.Play(0, kSoundBurst);
        RequestState(kStateBurst);
    }
}
