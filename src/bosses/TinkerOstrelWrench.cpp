/*
 * Moves a thrown wrench by its own velocity and acceleration and ends it when it is caught or out
 * of view. Update stores the frame time before the base update, because OnStateUpdate steps the
 * motion with it. The mode picks the path: a boomerang becomes a returning wrench that steers at
 * the boss, while a lobbed one keeps its constant pull. Both endings request the gone state, which
 * hides the sprite, clears the combat masks and shortly afterwards flags the entity dead.
 */
#include "bosses/TinkerOstrelWrench.h"

#include <cmath>

#include "bosses/TinkerOstrelBoss.h"
#include "enemies/HalfStepMotion.h"
#include "player/PlayerSave.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"

namespace tinker_wrench {
constexpr float kDepth = -0.75f;
constexpr float kSpinRate = 3.0f;
constexpr float kLobGravity = -64.0f, kLightLobGravity = -48.0f;
}  // namespace tinker_wrench

const HitDesc TinkerOstrelWrench::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.0f, 0);

TinkerOstrelWrench::TinkerOstrelWrench(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t mode)
    : qzEntity(env, nullptr), m_mode(mode), m_stateMachine(this), m_core(this), m_velocity(velocity) {
    m_stateMachine.RequestState(kStateFlying);
    m_cullMode = 0;
    const char* bank = BodySwap::GetAnimBankPath(0, TinkerOstrelBoss::kBankRow);
    if (!bank || !qzFileReader::IsInData(bank)) bank = TinkerOstrelBoss::kBank;
    m_pAnim = TinkerOstrelBoss::PropAnim(this, bank, "wrench", tinker_wrench::kSpinRate, tinker_wrench::kDepth);
    TinkerOstrelBoss::InitPropCore(m_core, env, m_pAnim);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_core, false);
    SetPosition(position);
    // The launch speed is kept because homing rewrites the velocity from an angle: a throw of (3,
    // 4, 0) gives 5, and the wrench returns at 5 whatever its direction.
    m_speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    if (mode == kModeLobbed) m_acceleration = qzVec3(0.0f, tinker_wrench::kLobGravity, 0.0f);
    else if (mode == kModeLobbedLight) m_acceleration = qzVec3(0.0f, tinker_wrench::kLightLobGravity, 0.0f);
}

TinkerOstrelWrench::~TinkerOstrelWrench() {
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void TinkerOstrelWrench::Update(float dt) {
    m_dt = dt;
    m_age += dt;
    qzEntity::Update(dt);
}

uint32_t TinkerOstrelWrench::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case 28:
        case 5:
        case 11: return 0;
        case 4: return PlayerSave::ActiveSlot().uPlayerType == 3 ? 2 : 0;
        default: return 2;  // blocked: the wrench flies on
    }
}

void TinkerOstrelWrench::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: TinkerOstrelBoss::ArmProp(m_core, kHit); break;
        case kStateGone:
            m_pAnim->SetVisible(false);
            m_core.SetAttackMask(0);
            m_core.SetDefenseMask(0);
            break;
        default: break;
    }
}

void TinkerOstrelWrench::OnStateUpdate() {
    // The step comes first, so the catch and view tests below use the new position. It also runs
    // in the gone state.
    StepHalfSteps(this, m_velocity, m_acceleration, m_dt);
    if (GetState() == kStateGone) {
        if (m_stateMachine.GetStateTime() > kGoneTime) m_flags |= kEntityFlag_Dead;
        return;
    }
    if (m_mode == kModeBoomerang) {
        if (m_age > kTurnTime) m_mode = kModeReturning;
    } else if (m_mode == kModeReturning) {
        // With no boss left the returning wrench keeps its last velocity.
        if (const TinkerOstrelBoss* boss = TinkerOstrelBoss::s_pInstance) {
            const qzVec3 to = boss->GetPosition() - GetPosition();
            const float angle = std::atan2(to.y, to.x);
            m_velocity.x = std::cos(angle) * m_speed;
            m_velocity.y = std::sin(angle) * m_speed;
            // The distance is flat and squared, so depth plays no part and no root is needed.
            if (to.x * to.x + to.y * to.y < kCatchDistanceSq) {
                m_sound.Play(0, kSoundCaught);
                m_stateMachine.RequestState(kStateGone);
            }
        }
    } else if (m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), kViewMargin)) {
        m_stateMachine.RequestState(kStateGone);
    }
}
