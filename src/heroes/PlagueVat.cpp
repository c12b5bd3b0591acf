/*
 * Runs a solid block through forming, idle, held, falling and burst. OnStateUpdate decides when to
 * move on, by the end of an animation, by time in the state or by the camera's view, and
 * OnStateEnter applies the one-time effects of the state entered. Damage or death can request the
 * burst outside that sequence. The fall begins when the falling state gives the body its
 * acceleration.
 */
#include "heroes/PlagueVat.h"

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "objects/SilhouetteComponent.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kVatPriority = 2;
constexpr float kVatTile = 1.6f;
constexpr float kVatRest = 0.007f;  // keeps the body clear of the floor it forms on
constexpr float kVatAnimDepth = -0.6f;
constexpr float kVatBurstDrop = 0.8f;
constexpr float kVatViewMargin = -1.0f;
}  // namespace

PlagueVat::PlagueVat(tqEnv* env, const qzVec3& position) : LevelObject("PlagueVat", env, nullptr, position) {
    m_objectType = kObjectType;
    m_spawn = position;
    m_halfExtents = qzVec3(kHalfSize, kHalfSize, 1.6f);
    // Size and spawn must be final before centre is derived from them. Normally the centre lies
    // 1.6065 above the spawn height, leaving the bottom 0.007 clear; doubled, the half height is
    // 3.199 and the spawn drops 4.8, so the centre ends 1.594 below the given position.
    if (SessionManager::IsNameCodeOn(kNameCodeDouble)) {
        m_transform.m_scale = qzVec3(2.0f, 2.0f, 2.0f);
        m_halfExtents = m_halfExtents * 2.0f;
        m_spawn.y -= kDoubleDrop;
    }
    // The vat stands on the tile right of the spawn point.
    const qzVec3 centre(m_spawn.x + kVatTile * 0.5f, m_spawn.y + m_halfExtents.y + kVatRest, m_spawn.z);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->StoreOffset(qzVec3(0.0f, -m_halfExtents.y, kVatAnimDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, centre, m_halfExtents, this, 0.0f, kVatPriority,
                                              false);
    // With an empty mask the body itself asks for no collisions; others meet it through category
    // 2.
    m_pBody->SetFilter(kBodyCategory, 0);
    m_pBody->m_behaviourFlags |= kBodyFlags;
    m_transform.m_position = centre;
    AttachPhysics(m_pBody);

    AddComponent(&m_sound, false);
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = this;
    silhouette->m_pAnim = m_pAnim;
    AddComponent(silhouette, true);
    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    m_cullMode = 2;
    AddComponent(&m_stateMachine, false);
    RequestState(kStateForming);
}

// These three are members and are destroyed before the base class destructor runs, so they leave
// the component list first.
PlagueVat::~PlagueVat() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void PlagueVat::OnStateEnter() {
    switch (GetState()) {
        case kStateForming: m_pAnim->Play("form", 1, 1.0f, true); break;
        case kStateIdle: m_pAnim->Play("idle", -1, 1.0f, true); break;
        case kStateHeld:
            m_pBody->m_velocity = qzVec3();
            m_pBody->SetAcceleration(qzVec3());
            // Taken before the shaking starts, as the swing is centred on it and the sprite
            // returns to it for the fall.
            m_shakeBase = m_pAnim->m_localOffset;
            break;
        case kStateFalling: m_pBody->SetAcceleration(qzVec3(0.0f, kFallAcceleration, 0.0f)); break;
        case kStateBurst: {
            if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(4.5f, 0.4167f);
            PlayCombatSound(&m_sound, kSoundBurst);
            auto* blast = new Explosion(m_env, GetPosition() - qzVec3(0.0f, kVatBurstDrop, 0.0f), kBurstKind, true,
                                        0.0f, false, -1);
            blast->m_pAnim->m_localOffset.z += m_pAnim->m_localOffset.z;
            if (SessionManager::IsNameCodeOn(kNameCodeDouble)) blast->m_transform.m_scale = qzVec3(2.0f, 2.0f, 2.0f);
            // The explosion hangs on the root, not on the vat, which is marked dead right after.
            qzEntity::AddChild(m_env->GetRootEntity(), blast);
            m_flags |= kEntityFlag_Dead;
            break;
        }
        default: break;
    }
}

void PlagueVat::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateForming:
            // The "form" sequence is played once, so its end is the signal to go on.
            if (!m_pAnim->IsPlaying()) RequestState(kStateIdle);
            break;
        case kStateIdle:
            if (t >= kHoldTime) RequestState(kStateHeld);
            break;
        case kStateHeld:
            if (t >= kShakeTime) {
                m_pAnim->m_localOffset = m_shakeBase;
                RequestState(kStateFalling);
            } else if (t >= kShakeStart) {
                const int32_t updates = m_stateMachine.m_framesInState;
                // Five updates right, then five left: count 3 gives +0.1, count 7 gives -0.1. The
                // rhythm follows updates, not seconds.
                m_pAnim->m_localOffset.x = m_shakeBase.x + (updates % 10 > 4 ? -kShakeOffset : kShakeOffset);
            }
            break;
        case kStateFalling: {
            // At an acceleration of -32 the cap of 14 is reached after about 0.44 s.
            if (m_pBody->m_velocity.y < -kMaxFallSpeed) m_pBody->m_velocity.y = -kMaxFallSpeed;
            qzGameCamera* camera = m_env->m_camera;
            // Without a camera this state asks for no burst.
            if (camera && camera->IsBelowView(GetPosition() - qzVec3(0.0f, 0.1f, 0.0f), kVatViewMargin, 1.0f)) {
                RequestState(kStateBurst);
            }
            break;
        }
        default: break;
    }
}
