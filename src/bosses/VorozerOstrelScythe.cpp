/*
 * Drives a thrown scythe as its own entity, built hidden and harmless in the held state. Launch
 * loads the curve parameters and requests flight, Catch requests the held state again, and a
 * fly-off state carries the scythe out of view and flags it dead. The state hooks do the work: on
 * entry they set visibility and the attack switch, and on each tick they turn m_angle and let Move
 * convert it into displacement, using the time step that Update stored.
 */
#include "bosses/VorozerOstrelScythe.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "save/BodySwap.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace reaper_scythe {
constexpr uint32_t kBankRow = 37;  // the boss's own bank
constexpr uint16_t kPalette = 58;
constexpr float kDepth = -5.0f;
constexpr uint32_t kAttackTeam = 13;
constexpr float kDegrees = 0.017453292f;
constexpr float kOffSpeed = 20.0f, kOffAngle = 0.7853982f;  // (14.14, 14.14) up and right
constexpr float kOffRotation = -2.0f, kOffSpin = 5.0f;
constexpr float kViewHalf = 5.0f;
constexpr uint32_t kSilhouetteFlags = 0x1000000;
}  // namespace reaper_scythe
namespace rs = reaper_scythe;

const HitDesc VorozerOstrelScythe::kScytheHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0);

VorozerOstrelScythe::VorozerOstrelScythe(qzEnv* env, const qzVec3& position, qzEntity* owner)
    : qzEntity(env, nullptr), m_stateMachine(this), m_core(this), m_pOwner(owner) {
    m_objectType = kObjectType;
    m_stateMachine.RequestState(kStateHeld);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const char* bank = BodySwap::GetAnimBankPath(0, rs::kBankRow);
    if (bank && qzFileReader::IsInData(bank)) {
        m_pAnim->SetAnb(bank);
        m_pAnim->Play("scytheSpin", -1, 1.0f);
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(rs::kPalette, true);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, rs::kDepth);
    // Rotation is left out of the sync, so the fly-off state can spin the sprite through
    // m_rotation without turning the entity.
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->SetVisible(false);
    AddComponent(m_pAnim, true);

    m_core.Init(env, m_pAnim, 1.0f, 0, 0);
    m_core.SetAttackMask(rs::kAttackTeam);
    m_core.SetAttack(kScytheHit);
    m_core.SyncAttackToOwner();
    m_core.SetDefenseMask(0);
    m_core.SetAttackActive(false);
    m_core.m_pHitSource = this;
    AddComponent(&m_core, false);

    SetPosition(position);
    m_cullMode = 0;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
}

VorozerOstrelScythe::~VorozerOstrelScythe() {
    // These four components are members of this object, so they are detached before their storage
    // goes away, in the reverse of the order they were added. m_pAnim is heap-allocated, was added
    // with true, and is not removed here.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void VorozerOstrelScythe::Update(float dt) {
    // Must be stored before the base update, because the state hooks and Move take no time
    // argument and read m_dt.
    m_dt = dt;
    qzEntity::Update(dt);
}

uint32_t VorozerOstrelScythe::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == kBlockedHitType ? 2u : 0u;
}

// Angles arrive in degrees and are stored in radians, but turnRate is kept as passed, so it must
// already be in radians per second. A negative radii.x mirrors the path and also picks the facing.
// The attack is not enabled here; that waits for kHarmlessTime in the flying state.
void VorozerOstrelScythe::Launch(const qzVec3& radii, float startDegrees, float endDegrees, float turnRate) {
    m_angle = startDegrees * rs::kDegrees;
    m_endAngle = endDegrees * rs::kDegrees;
    m_turnRate = turnRate;
    m_radii = radii;
    m_pAnim->SetVisible(true);
    // The constructor sets a bank only when its file is found, so there may be nothing to play.
    if (m_pAnim->GetBank()) m_pAnim->Play("scytheSpin", -1, 1.0f, true);
    m_pAnim->Update(m_dt);
    m_stateMachine.RequestState(kStateFlying);
    m_pauseLength = m_pauseTimer = m_holdTimer = 0.0f;
    if (radii.x < 0.0f) FaceLeft();
    else FaceRight();
}

void VorozerOstrelScythe::Catch() {
    m_pAnim->SetVisible(false);
    m_stateMachine.RequestState(kStateHeld);
}

void VorozerOstrelScythe::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: m_pAnim->SetVisible(true); break;
        case kStateFlyingOff:
            m_pAnim->m_speed = 1.0f;
            // Coming from held there may be no usable curve, so a default heading is set. Coming
            // from flight, the current radii and angle stay and the scythe leaves in a straight
            // line.
            if (m_stateMachine.GetPreviousState() == kStateHeld) {
                m_radii = qzVec3(rs::kOffSpeed, rs::kOffSpeed, 0.0f);
                m_angle = rs::kOffAngle;
            }
            m_pAnim->m_rotation = rs::kOffRotation;
            m_pAnim->SetVisible(true);
            m_core.SetAttackActive(false);
            break;
        case kStateHeld:
            m_pAnim->m_speed = 0.0f;
            m_pAnim->SetVisible(false);
            m_core.SetAttackActive(false);
            break;
        default: break;
    }
}

void VorozerOstrelScythe::Move() {
    qzVec3 at = GetPosition();
    at.x += m_radii.x * std::sin(m_angle) * m_dt;
    at.y += m_radii.y * std::cos(m_angle) * m_dt;
    SetPosition(at);
}

void VorozerOstrelScythe::OnStateUpdate() {
    switch (GetState()) {
        case kStateFlying:
            if (m_stateMachine.HasStateTimeCrossed(kHarmlessTime)) m_core.SetAttackActive(true);
            if (m_pauseTimer <= 0.0f) {
                ApproachValue(m_endAngle, m_angle, m_turnRate * m_dt);
                // Once the timer drops below zero this block is skipped, so a hold leads to one
                // pause at most. Launch zeroes the timers, so by default the first tick sets a
                // zero-length pause.
                if (m_holdTimer >= 0.0f) {
                    m_holdTimer -= m_dt;
                    if (m_holdTimer <= 0.0f) m_pauseTimer = m_pauseLength * kPauseShare;
                }
            } else {
                m_pauseTimer -= m_dt;
            }
            // Runs during a pause too: only the turning stops, and the scythe keeps going
            // straight.
            Move();
            break;
        case kStateFlyingOff: {
            m_pAnim->m_rotation -= rs::kOffSpin * m_dt;
            Move();
            const qzGameCamera* camera = m_env->m_camera;
            // Without a camera the scythe is not flagged and keeps flying.
            if (camera && !camera->IsRectInView(GetPosition(), rs::kViewHalf, rs::kViewHalf)) m_flags |= kEntityFlag_Dead;
            break;
        }
        default: break;
    }
}
