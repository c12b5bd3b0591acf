#include "bosses/TreasureCoinShot.h"

#include "combat/AnimEffect.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

const HitDesc TreasureCoinShot::kCoinShotHit = HitRow(2.0f, 30.0f, 0.5f, 0.5f, 0, 2, 0.0f, 0.8f, 0x400);

namespace {
const qzVec3 kAnimOffset(0.0f, -0.6f, 0.7f);
}

TreasureCoinShot::TreasureCoinShot(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combatCore(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_soundEmitter, false);
    if (velocity.x < 0.0f) FaceLeft();
    else FaceRight();
    m_cullMode = 4;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) {
        m_pAnim->SetAnb(kBank);
        m_pAnim->SetSequence("roll");
    } else {
        qzLog("TreasureCoinShot: the bank \"%s\" is not in the data; the coin has no look\n", kBank);
    }
    m_pAnim->m_localOffset = kAnimOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfExtent, kHalfExtent, 1.0f),
                                              this, 2.0f, 5, false);
    m_pBody->m_carriable = 1;
    m_pBody->SetFilter(0, kMask);
    m_pBody->m_pOwnerEntity = this;
    AttachPhysics(m_pBody);
    SetPosition(position - qzVec3(0.0f, kHalfExtent, 0.0f));
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);

    m_combatCore.m_pHitSource = this;
    m_combatCore.Init(env, m_pAnim, 1.0f, 4, 5);
    m_combatCore.SetAttack(kCoinShotHit);
    m_combatCore.m_bIgnoreHits = 0;
    m_combatCore.m_bAttackLanded = 0;
    AddComponent(&m_combatCore, false);
    m_stateMachine.RequestState(kStateRolling);
}

TreasureCoinShot::~TreasureCoinShot() {
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_soundEmitter);
    RemoveComponent(&m_stateMachine);
}

void TreasureCoinShot::RequestState(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

uint32_t TreasureCoinShot::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kKindIgnoredA || kind == kKindIgnoredB) return 0;
    if (kind == kKindBursts) return kHitDamage;
    return kHitBlocked | kHitSurvives;
}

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
        if (!(m_pBody->m_prevTouchingFlags & kTouching_Down)) m_soundEmitter.Play(0, kSoundLand);
        v.x = IsFacingLeft() ? -kRollSpeed : kRollSpeed;
    }
    m_pBody->SetVelocity(v.x, v.y, v.z);
    if (m_pBody->IsTouchingSide(IsFacingLeft()) && m_stateMachine.GetStateTime() >= kBurstDelay) {
        m_soundEmitter.Play(0, kSoundBurst);
        RequestState(kStateBurst);
    }
}
