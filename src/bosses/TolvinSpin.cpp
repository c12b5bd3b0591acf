/*
 * Throws a spinning sprite with a physics body from a given position and velocity and lets it come
 * to rest. The constructor builds the look, the body and the first state; OnStateUpdate watches
 * for ground contact and requests the landed state, whose entry freezes the animation and sets up
 * the shake that later updates play out. Update has to store the frame time before the base
 * update, since the state callbacks take no argument. The entity marks itself dead once it is out
 * of view.
 */
#include "bosses/TolvinSpin.h"

#include "bosses/PolarOstrelBoss.h"
#include "save/BodySwap.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace tolvin_spin {
constexpr float kSpinRate = 3.0f;
constexpr float kGravityScale = 2.5f;
constexpr float kFlyingDepth = -1.5f, kLandedDepth = 1.8f;
constexpr uint32_t kLandedFrame = 12;
constexpr float kShakeIntensity = 20.0f, kShakeTime = 0.5f, kShakeScale = 0.03f;
constexpr float kViewHalf = 5.0f, kBelowView = 3.0f;
const qzVec3 kFallbackHalf(0.8f, 0.8f, 0.5f);
constexpr int32_t kSoundLand = NamedSoundEvents::Id("EFFECT_POLAROSTREL_TOLVIN_LAND");
static_assert(kSoundLand > 0, "the spade's landing is a named event");
}  // namespace tolvin_spin

TolvinSpin::TolvinSpin(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this) {
    m_stateMachine.RequestState(kStateFlying);
    m_cullMode = 0;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const char* bank = BodySwap::GetAnimBankPath(0, PolarOstrelBoss::kBankRow);
    // Without the bank the entity still flies and lands, only with no animation; the body then
    // takes the fixed fallback size.
    if (bank && qzFileReader::IsInData(bank)) {
        m_pAnim->SetAnb(bank);
        m_pAnim->Play("tolvinSpin", -1, tolvin_spin::kSpinRate);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, 0.75f);
    m_pAnim->m_sprite.m_depthBias = tolvin_spin::kFlyingDepth;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    qzPhysicsWorld* world = env->m_physicsWorld;
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision")) {
        m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, world, nullptr,
                                                     tolvin_spin::kGravityScale, 0);
    } else {
        m_pBody = qzPhysicsUtils::CreateCharacter(world, position, tolvin_spin::kFallbackHalf, this,
                                                  tolvin_spin::kGravityScale, 0, true);
    }
    m_pBody->SetFilter(0, kMask);
    m_pBody->SetVelocity(velocity.x, velocity.y, velocity.z);
    AttachPhysics(m_pBody);
    SetPosition(position);
    FaceDirection(velocity.x);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
}

TolvinSpin::~TolvinSpin() {
    // Both are members held by value, so they are taken off the entity before they are destroyed;
    // the base destructor runs after that.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void TolvinSpin::Update(float dt) {
    m_dt = dt;
    qzEntity::Update(dt);
}

void TolvinSpin::OnStateEnter() {
    if (GetState() != kStateLanded) return;
    m_pAnim->SetFrame(tolvin_spin::kLandedFrame);
    m_pAnim->m_speed = 0.0f;
    m_shake.SetIntensity(tolvin_spin::kShakeIntensity);
    m_shake.SetDuration(tolvin_spin::kShakeTime);
    m_sound.Play(0, tolvin_spin::kSoundLand);
    m_pAnim->m_sprite.m_depthBias = 0.0f;
    m_pAnim->m_localOffset.z = tolvin_spin::kLandedDepth;
    // Saved after the depth change, so the shake moves around the landed offset and ends on it.
    m_savedOffset = m_pAnim->m_localOffset;
}

void TolvinSpin::OnStateUpdate() {
    const qzGameCamera* camera = m_env->m_camera;
    if (GetState() == kStateFlying) {
        if (m_pBody->IsGrounded()) {
            const qzVec3 v = m_pBody->GetVelocity();
            m_pBody->SetVelocity(0.0f, 0.0f, v.z);
            m_stateMachine.RequestState(kStateLanded);
        }
        // In flight, leaving the view on any side removes it; once landed, only dropping below the
        // view does.
        if (camera && !camera->IsRectInView(GetPosition(), tolvin_spin::kViewHalf, tolvin_spin::kViewHalf)) {
            m_flags |= kEntityFlag_Dead;
        }
        m_lastVelocity = m_pBody->GetVelocity();
        return;
    }
    const qzVec3 v = m_pBody->GetVelocity();
    m_pBody->SetVelocity(0.0f, 0.0f, v.z);
    if (m_stateMachine.GetStateTime() <= tolvin_spin::kShakeTime) {
        m_shake.Update(m_dt);
        // Added to the saved offset and not to the current one, so shakes don't pile up: a shake
        // of 10 moves the sprite 0.3.
        m_pAnim->m_localOffset = m_savedOffset + qzVec3(m_shake.GetOffset().x, m_shake.GetOffset().y, 0.0f) * tolvin_spin::kShakeScale;
    } else {
        m_pAnim->m_localOffset = m_savedOffset;
    }
    if (camera) {
        const qzBox view = camera->GetViewRect();
        // With the view centred on y = 0 and a half height of 9, it goes at y below -12.
        if (GetPosition().y < view.m_centre.y - view.m_halfExtents.y - tolvin_spin::kBelowView) m_flags |= kEntityFlag_Dead;
    }
}
