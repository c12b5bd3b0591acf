/*
 * Moves the merchant through three states: tumbling out, standing and bowing. The constructor
 * picks the first one, OnStateEnter sets its animation, depth and sound, and OnStateUpdate does
 * the motion and leaves the state when it is over. The jump is worked out here from
 * m_verticalSpeed, and both it and the bow end in standing.
 */
#include "towns/ChesterNPC.h"

#include "objects/BubbleEmitter.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "stage/tqEnv.h"

ChesterNPC::ChesterNPC(tqEnv* env, const qzVec3& position, bool standing, bool sceneMode)
    : LevelObject("ChesterNPC", env, nullptr, position), m_start(position), m_sceneMode(sceneMode) {
    AddComponent(&m_stateMachine, false);
    if (!sceneMode && env && env->m_physicsWorld) {
        qzBox box;
        box.Set(position, 1.0f, 1.0f, 1.0f);
        // Bubbles are made only if the unit box around his starting point touches water; scene
        // mode skips the test.
        if (env->m_physicsWorld->TestAABB(box, kWaterCategory)) {
            m_bubbles = new BubbleEmitter(this);
            m_bubbles->m_mouthOffset = qzVec3(0.2f, 2.2f, 0.0f);
            m_bubbles->SetEnabled(true);
            AddComponent(m_bubbles, true);
        }
    }
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    AddComponent(&m_sound, false);
    SetPosition(position);
    if (standing) {
        m_verticalSpeed = 0.0f;
        m_stateMachine.RequestState(kState_Stand);
    } else {
        m_verticalSpeed = sceneMode ? kSceneJumpSpeed : kJumpSpeed;
        // Cancels the drop applied on landing: given y = 10, a scene jump raises m_start to 11.6
        // and lands at 10, while the ordinary jump lands at 8.4.
        if (sceneMode) m_start.y += kLandDrop;
        m_stateMachine.RequestState(kState_JumpOut);
    }
    m_spinTimer = kSpinStep;
}

ChesterNPC::~ChesterNPC() {
    m_sound.StopAll();
    // Both are members, so they leave the component list before they are destroyed.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void ChesterNPC::Appear() {
    if (m_stateMachine.GetState() != kState_Appear) m_stateMachine.RequestState(kState_Appear);
}

void ChesterNPC::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_JumpOut:
            m_sound.Play(0, kSoundJump);
            m_anim->Play("jump", -1, 1.0f);
            m_anim->m_localOffset.z = kJumpDepth;
            break;
        case kState_Stand:
            m_anim->m_rotation = 0.0f;
            m_anim->Play("idle", -1, 1.0f);
            m_anim->m_localOffset.z = kDepth;
            break;
        case kState_Appear: m_anim->Play("bow", 1, 1.0f, true); break;
        default: break;
    }
}

void ChesterNPC::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (m_stateMachine.GetState()) {
        case kState_JumpOut: {
            if (m_spinTimer > 0.0f) {
                m_spinTimer -= dt;
            } else {
                // He turns in visible quarter steps rather than smoothly; standing resets the
                // angle.
                m_anim->m_rotation += kQuarterTurn;
                m_spinTimer = kSpinStep;
            }
            qzVec3 p = GetPosition();
            p.y += m_verticalSpeed * dt;
            SetPosition(p);
            if (m_verticalSpeed > kMaxFallSpeed) {
                m_verticalSpeed -= (m_sceneMode ? kSceneFall : kFall) * dt;
                if (m_verticalSpeed < kMaxFallSpeed) m_verticalSpeed = kMaxFallSpeed;
            }
            if (m_stateMachine.HasStateTimeCrossed(0.2f)) m_sound.Play(0, kSoundTumble);
            // The 0.1 second wait keeps the landing test from passing at take-off, when he is
            // still at or below m_start. By then he has risen more than 2 units and can meet the
            // height only on the way down.
            if (m_stateMachine.GetStateTime() > 0.1f && p.y <= m_start.y + 0.2f) {
                m_sound.Play(0, kSoundLand);
                SetPosition(qzVec3(m_start.x, m_start.y - kLandDrop, m_start.z));
                m_stateMachine.RequestState(kState_Stand);
            }
            break;
        }
        case kState_Appear:
            // The bow plays one loop, so none left means it is finished.
            if (m_anim->GetLoopsLeft() == 0) m_stateMachine.RequestState(kState_Stand);
            break;
        default: break;
    }
}
