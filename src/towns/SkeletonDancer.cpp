/*
 * Runs one dancer as a small state machine. The constructor builds the sprite and the physics body
 * and requests the head state; the enter hook then picks the animation and facing of each state.
 * The update hook goes from rise to dance by itself and steers the dance-off, while the other
 * changes have to be requested from outside.
 */
#include "towns/SkeletonDancer.h"

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

SkeletonDancer::SkeletonDancer(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float parameter)
    : qzEntity(env, nullptr), m_stateMachine(this), m_parameter(parameter) {
    AddComponent(&m_stateMachine, false);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    m_anim->SetAnb(kBank, palettes ? palettes->GetPalette(kPalette, true) : nullptr);
    m_anim->SetSequence("head");
    m_anim->m_localOffset = qzVec3(0.0f, -0.48f, 2.3f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    SetPosition(position);
    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(kHalfExtent, kHalfExtent, 1.0f),
                                             this, 1.0f, 3, true);
    m_body->SetFilter(0, kBodyMask);
    m_body->SetVelocity(velocity.x, velocity.y, velocity.z);
    AttachPhysics(m_body);
    // Entering the head state flips the facing once more, so the head ends up turned opposite to
    // the side chosen here.
    if (velocity.x < 0.0f) FaceLeft();
    m_stateMachine.RequestState(kState_Head);
}

// The state machine is a member, so it leaves the component list while it still exists; the base
// destructor runs after the members are gone.
SkeletonDancer::~SkeletonDancer() { RemoveComponent(&m_stateMachine); }

void SkeletonDancer::OnStateEnter() {
    switch (GetState()) {
        case kState_Head:
            m_anim->Play("head", -1, 1.0f);
            FlipFacing();
            break;
        case kState_Rise: {
            m_anim->Play("riseFromGround", 1, 1.0f);
            const qzGameCamera* camera = GetEnv()->m_camera;
            if (camera) FaceTowardX(camera->GetTarget().x);
            break;
        }
        case kState_Dance:
        case kState_DanceOff: m_anim->Play("dance", -1, 1.0f); break;
        default: break;
    }
}

void SkeletonDancer::OnStateUpdate() {
    if (GetState() == kState_Rise) {
        if (!m_anim->IsPlaying()) RequestState(kState_Dance);
    } else if (GetState() == kState_DanceOff) {
        const qzGameCamera* camera = GetEnv()->m_camera;
        const float cameraX = camera ? camera->GetTarget().x : 0.0f;
        const qzVec3 v = m_body->GetVelocity();
        // Checked anew on each update: with the camera at x 20, a dancer at 23 gets +8 and one at
        // 17 gets -8. The other two speed components are kept.
        m_body->SetVelocity(cameraX <= GetPosition().x ? kDanceOffSpeed : -kDanceOffSpeed, v.y, v.z);
    }
}
