/*
 * Supplies the shared body of the boss's thrown objects: look, state machine, combat core, sound
 * and room tests. Update stores the frame time and then runs the components; a derived class's
 * state code calls Move and Arm from there. The room box is taken once, at the starting position,
 * and the band tests work on whichever box they are given.
 */
#include "bosses/HatOstrelProjectile.h"

#include "enemies/HalfStepMotion.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace hat_projectile {
constexpr float kDepth = 0.7f;
}  // namespace hat_projectile

const HitDesc HatOstrelProjectile::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 1.5f, 0);

HatOstrelProjectile::HatOstrelProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity,
                                         const qzVec3& accel, const char* bank, const char* sequence)
    : qzEntity(env, nullptr), m_velocity(velocity), m_accel(accel), m_stateMachine(this), m_combat(this) {
    m_transform.m_position = position;
    m_roomBox = RoomAt(env, position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Without the bank no animation is set, which is why derived code tests GetBank before it
    // plays or picks a frame.
    if (qzFileReader::IsInData(bank)) {
        m_pAnim->SetAnb(bank);
        m_pAnim->Play(sequence, -1, 1.0f);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, hat_projectile::kDepth);
    // Rotation is not synced, which leaves m_rotation on the component free for posing.
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_stateMachine.RequestState(kStateFlying);
    AddComponent(&m_stateMachine, false);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(kHit);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

// Members are destroyed before the qzEntity base, so they are detached first, or the entity would
// still list dead components.
HatOstrelProjectile::~HatOstrelProjectile() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void HatOstrelProjectile::Update(float dt) {
    // Must come before the base update, since the state callbacks take no time argument and read
    // m_dt.
    m_dt = dt;
    qzEntity::Update(dt);
}

void HatOstrelProjectile::Move() { StepHalfSteps(this, m_velocity, m_accel, m_dt); }

void HatOstrelProjectile::Arm(uint32_t attackMask, uint32_t defenseMask) {
    m_combat.SetAttack(kHit);
    m_combat.SetAttackMask(attackMask);
    m_combat.SetDefenseMask(defenseMask);
}

qzBox HatOstrelProjectile::RoomAt(qzEnv* env, const qzVec3& position) {
    return env->m_camera ? env->m_camera->GetBoundsAt(position, true) : qzBox();
}

// For a room centred at 0 with half width 10 the limits are -8.4 and 8.4; x = -8.4 is outside, and
// x = 8.4 is inside only with rightInclusive.
bool HatOstrelProjectile::InsideBands(const qzBox& room, const qzVec3& at, bool rightInclusive) {
    const float left = room.m_centre.x - room.m_halfExtents.x + kBand;
    const float right = room.m_centre.x + room.m_halfExtents.x - kBand;
    return at.x > left && (rightInclusive ? at.x <= right : at.x < right);
}

float HatOstrelProjectile::FloorBand(const qzBox& room) { return room.m_centre.y - room.m_halfExtents.y + kFloorBand; }
