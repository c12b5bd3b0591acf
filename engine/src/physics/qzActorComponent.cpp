#include "qzActorComponent.h"

#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEntity.h"
#include "qzPhysicsCharacter.h"

namespace {
qzPhysicsCharacter* AsCharacter(qzComponent* component) {
    return component && component->GetTypeId() == qzPhysicsCharacter::StaticTypeId()
               ? static_cast<qzPhysicsCharacter*>(component)
               : nullptr;
}
}  // namespace

uint32_t qzActorComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzActorComponent::qzActorComponent(qzEntity* owner, qzAnimComponent* anim) : m_ownerEntity(owner), m_anim(anim) {
    m_start = m_target = GetOwnerPosition();
}

qzVec3 qzActorComponent::GetOwnerPosition() const { return m_ownerEntity->GetPosition(); }

void qzActorComponent::MoveTo(float x, float y, float z) {
    m_start = GetOwnerPosition();
    m_target = qzVec3(x, y, z);
    m_ownerEntity->FaceTowardX(x);
    m_velocity.x = m_ownerEntity->m_transform.m_scale.x >= 0.0f ? m_speed : -m_speed;
    m_velocity.y = 0.0f;
    m_arrived = 0;
}

void qzActorComponent::Play(const char* name, int32_t loops, float speed) {
    QZ_ASSERT_TEXT(m_anim, "m_anim");
    m_anim->Play(name, loops, speed, false);
}

void qzActorComponent::Update(float dt) {
    if (m_arrived || dt == 0.0f) return;
    LandOnGround();
    const float g = m_controller ? m_gravity : 0.0f;
    // Half the gravity before the move and half after: exact for constant gravity.
    m_velocity.y += 0.5f * g * dt;
    qzVec3 position = GetOwnerPosition() + m_velocity * (m_speedScale * dt);
    if (m_stopAtTarget && ((m_velocity.x > 0.0f && m_target.x <= position.x) ||
                           (m_velocity.x < 0.0f && m_target.x >= position.x))) {
        position.x = m_target.x;
        m_arrived = 1;
    }
    m_velocity.y += 0.5f * g * dt;

    if (m_controller) {
        DriveController(position, dt);
    } else {
        m_ownerEntity->SetPosition(position);
    }
}

// The controller takes the step as a velocity for its next move only, so the body goes where the actor
// wants it through the sweeps and stops when the actor stops.
void qzActorComponent::DriveController(const qzVec3& position, float dt) {
    qzPhysicsCharacter* character = AsCharacter(m_controller);
    if (!character) return;
    const qzVec3 step = position - character->GetPosition();
    character->m_extraVelocity += qzVec3(step.x / dt, step.y / dt, step.z / dt);
}

// A controller standing on the ground ends the fall, as its own landing does; otherwise the fall speed
// would grow for as long as the actor walks and throw it off the next ledge.
void qzActorComponent::LandOnGround() {
    const qzPhysicsCharacter* character = AsCharacter(m_controller);
    if (character && character->IsGrounded() && m_velocity.y < 0.0f) m_velocity.y = 0.0f;
}
