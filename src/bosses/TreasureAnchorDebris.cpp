/*
 * Runs a thrown, spinning prop through four states. The constructor builds the look and the body
 * and requests the first state; after that OnStateUpdate steers the prop by rewriting the body's
 * velocity and gravity, while OnStateEnter makes the one-off changes for the fall and for lying
 * still. The thrown and hover states share m_spinTimer, so the turning carries over from one to
 * the other.
 */
#include "bosses/TreasureAnchorDebris.h"

#include <cmath>

#include "combat/ParticleSpawn.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

TreasureAnchorDebris::TreasureAnchorDebris(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float angle,
                                           bool roundTable)
    : qzEntity(env, nullptr), m_stateMachine(this), m_roundTable(roundTable ? 1 : 0) {
    // Member components are registered with false and the heap-made look with true; the destructor
    // takes the members out again before their storage goes.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_soundEmitter, false);
    FaceRight();
    m_cullMode = 3;

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (bank && qzFileReader::IsInData(bank)) {
        m_pAnim->SetAnb(bank);
        m_pAnim->Play("anchorDeath", -1, 1.0f, true);
    } else {
        qzLog("TreasureAnchorDebris: the boss's bank is not in the data; the anchor has no look\n");
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, m_roundTable ? -4.5f : 3.0f);
    m_pAnim->m_rotation = angle;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(2.0f, 2.0f, 1.0f), this, 0.0f, 3, false);
    if (!m_roundTable) m_pBody->SetFilter(0, 0x82c7);
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);
    m_pBody->m_gravity = qzVec3(0.0f, kThrownGravity, 0.0f);
    m_pBody->m_pOwnerEntity = this;
    AttachPhysics(m_pBody);
    SetPosition(position);
    AddComponent(m_pAnim, true);
    m_stateMachine.RequestState(kStateThrown);
}

TreasureAnchorDebris::~TreasureAnchorDebris() {
    RemoveComponent(&m_soundEmitter);
    RemoveComponent(&m_stateMachine);
}

void TreasureAnchorDebris::QuarterTurn() { m_pAnim->m_rotation -= kPi / 2.0f; }

void TreasureAnchorDebris::BounceOffWalls() {
    if (!m_pBody->IsTouchingSide(true) && !m_pBody->IsTouchingSide(false)) return;
    const qzVec3 v = m_pBody->GetVelocity();
    m_pBody->SetVelocity(-v.x, v.y, v.z);
}

bool TreasureAnchorDebris::IsNearFirstPlayer() const {
    // With no active hero the debris behaves as when far from one.
    if (PlayerUtil::GetPlayerActiveCount() < 1) return false;
    const Player* first = PlayerUtil::GetPlayerActive(0);
    return first && std::fabs(GetPosition().x - first->GetPosition().x) <= kNear;
}

void TreasureAnchorDebris::OnStateEnter() {
    switch (GetState()) {
        case kStateFall:
            // Hover may have left gravity at zero, so the fall has to set its own. The rotation is
            // assigned rather than turned, which drops whatever quarter turns have built up.
            m_pBody->m_gravity = qzVec3(0.0f, kFallGravity, 0.0f);
            FaceRight();
            m_pAnim->m_rotation = -kPi / 2.0f;
            break;
        case kStateLying: m_pAnim->m_localOffset.y = -0.8f; break;
        default: break;
    }
}

void TreasureAnchorDebris::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float time = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateThrown: {
            m_spinTimer -= dt;
            if (m_spinTimer <= 0.0f) {
                QuarterTurn();
                m_spinTimer = kSpinPeriod;
            }
            BounceOffWalls();
            const qzVec3 v = m_pBody->GetVelocity();
            // Close to the hero the descent is cut off: once the upward speed is down to 1 it is
            // held at 1 with no gravity, so the anchor drifts up instead of dropping.
            if (IsNearFirstPlayer() && v.y <= kRise) {
                m_pBody->SetVelocity(v.x, kRise, v.z);
                m_pBody->m_gravity = qzVec3();
            }
            // A launch at 24 against gravity -32 needs (24 - 1) / 32, about 0.72 s, to slow to 1.
            // A launch at zero speed passes the speed test at once, so the time test keeps it here
            // for at least 0.2 s.
            if (m_pBody->GetVelocity().y <= kRise && time > kSpinPeriod) m_stateMachine.RequestState(kStateHover);
            break;
        }
        case kStateHover: {
            // Until the timer runs out the body keeps the velocity and gravity the throw left it
            // with; the steering below runs once per turn, not once per frame.
            if (m_spinTimer > 0.0f) {
                m_spinTimer -= dt;
                break;
            }
            BounceOffWalls();
            const qzVec3 v = m_pBody->GetVelocity();
            if (!IsNearFirstPlayer()) {
                m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
                m_pBody->m_gravity = qzVec3();
            } else if (v.y < kRise) {
                m_pBody->SetVelocity(v.x, kRise, v.z);
            }
            QuarterTurn();
            // Tested only on a turn, so the hover ends with the first turn after 0.6 s rather than
            // at 0.6 s exactly.
            if (time > kHoverTime) m_stateMachine.RequestState(kStateFall);
            else m_spinTimer = kSpinPeriod;
            break;
        }
        case kStateFall: {
            // The round-table look stays in this state for good, since the only way to lying is
            // below this line.
            if (m_roundTable || !m_pBody->IsGrounded()) break;
            if (m_env->m_camera) m_env->m_camera->AddShake(7.0f, 0.8f);
            if (!m_pCoinFlip) {
                const qzVec3 at = GetPosition();
                m_pCoinFlip = ParticleSpawn::CoinShower(m_env, at.y - kCoinDrop);
                if (m_pCoinFlip) {
                    m_pCoinFlip->StoreOffset(qzVec3(0.0f, -kCoinDrop, 4.0f));
                    m_pCoinFlip->SetParent(&m_transform, qzRenderComponent::kSync_Position);
                    m_pCoinFlip->ResumeEmission();
                    AddComponent(m_pCoinFlip, true);
                }
            }
            m_soundEmitter.Play(0, kSoundLandA);
            m_soundEmitter.Play(0, kSoundLandB);
            m_stateMachine.RequestState(kStateLying);
            break;
        }
        case kStateLying: {
            const qzVec3 v = m_pBody->GetVelocity();
            m_pBody->SetVelocity(0.0f, 0.0f, v.z);
            break;
        }
        default: break;
    }
}
