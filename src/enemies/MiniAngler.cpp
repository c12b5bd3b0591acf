/*
 * Moves a small swimming enemy by its own velocity and acceleration. Update stores the frame time;
 * OnStateUpdate picks an acceleration from the hero's position and the state time, integrates it
 * and writes the new place to the body and the entity alike. Once that place is out of the
 * camera's view the state turns to dying, whose entry spawns two puffs before handing over to the
 * base class.
 */
#include "enemies/MiniAngler.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kMiniAnglerFlags = 0xC;
constexpr float kMiniAnglerViewHalf = 3.0f;
constexpr float kMiniAnglerPuffSide = 0.8f;
}  // namespace

MiniAngler::MiniAngler(tqEnv* env, const qzVec3& position, const qzVec3& direction)
    : Enemy("MiniAngler", env, nullptr, position) {
    // One of the heroes at random; a lone hero is taken without a draw on the shared generator.
    SetTargetPlayer(PlayerUtil::GetPlayerActiveCount() > 1 ? PlayerUtil::GetRandomActivePlayer() : nullptr);
    m_cullMode = 0;
    m_stateMachine.RequestState(kStateNormal);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.m_bMinimumDamage = true;
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_enemyFlags = kMiniAnglerFlags;
    CreateCharacter();
    if (direction.x < 0.0f) FaceLeft();
    SetPosition(position);
}

void MiniAngler::Update(float dt) {
    // OnStateUpdate takes no time argument and reads this copy, so it is set before the base
    // update.
    m_frameDt = dt;
    Enemy::Update(dt);
}

void MiniAngler::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal:
            m_pAnim->Play("swim", -1, 1.0f);
            m_velocity.x = IsFacingLeft() ? -kStartSpeed : kStartSpeed;
            break;
        case kStateDying:
            for (const float side : {-kMiniAnglerPuffSide, kMiniAnglerPuffSide}) {
                AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, GetPosition() + qzVec3(side, 0.0f, 0.0f), 0);
                puff->m_cullMode = 0;
                qzEntity::AddChild(m_env->GetRootEntity(), puff);
            }
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void MiniAngler::OnStateUpdate() {
    m_retargetTimer = 1.0f;  // the hero picked at the making stays the target
    qzVec3 target;
    NearestPlayerPosition(target);
    const qzVec3 d = target - GetPosition();
    const float t = m_stateMachine.GetStateTime();
    const bool heroAhead = (m_velocity.x > 0.0f && d.x > 0.0f) || (m_velocity.x < 0.0f && d.x < 0.0f);
    if (t < kSteerUntil && heroAhead) {
        // With the hero 3 to the right and 4 up, the acceleration becomes (12, 16).
        const float a = std::atan2(d.y, d.x);
        m_accel = qzVec3(kHomingAccel * std::cos(a), kHomingAccel * std::sin(a), 0.0f);
    } else if (t > kPushFrom && t < kSteerUntil && m_velocity.x < kPushBelowSpeed) {
        // Only x is replaced. When neither branch runs, the whole acceleration stays as it was
        // last set.
        m_accel.x = m_transform.m_scale.x >= 0.0f ? kPushAccel : -kPushAccel;
    }
    const float dt = m_frameDt;
    // Half the velocity change goes in before the move and half after: from speed 4 with
    // acceleration 20 over 0.1 s, it moves 0.5 at speed 5 and ends at 6.
    m_velocity = m_velocity + m_accel * (dt * 0.5f);
    const qzVec3 next = GetPosition() + m_velocity * dt;
    if (m_pBody) m_pBody->SetPosition(next);
    SetPosition(next);
    m_velocity = m_velocity + m_accel * (dt * 0.5f);

    // Only the swimming state watches the view, and without a camera it skips the test. Other
    // states go on to the base update.
    if (GetState() == kStateNormal) {
        qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
        if (camera && !camera->IsRectInView(GetPosition(), kMiniAnglerViewHalf, kMiniAnglerViewHalf)) {
            RequestState(kStateDying);
        }
        return;
    }
    Enemy::OnStateUpdate();
}
