#include "bosses/HatOstrelJavelin.h"

#include "combat/HitSpark.h"
#include "enemies/HalfStepMotion.h"
#include "player/PlayerUtil.h"
#include "player/Player.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace hat_javelin {
constexpr float kDepth = 0.7f;
constexpr float kQuiverIntensity = 20.0f, kQuiverTime = 0.25f, kQuiverScale = 0.04f;
constexpr float kSpringTime = 0.5f, kHoverTime = 0.2f, kSpinPeriod = 0.032f;
constexpr float kViewMargin = 3.0f;
constexpr uint32_t kSpringCurve = 1;
constexpr int32_t kSoundStick = NamedSoundEvents::Id("EFFECT_MOLEOSTREL_WALLHIT");
constexpr int32_t kSoundKnockUp = NamedSoundEvents::Id("EFFECT_HATOSTREL_JAVELIN_KNOCKUP");
constexpr int32_t kSoundLaunch = NamedSoundEvents::Id("EFFECT_HATOSTREL_JAVELIN_LAUNCH");
static_assert(kSoundStick > 0 && kSoundKnockUp > 0 && kSoundLaunch > 0, "the javelin's sounds are named events");

}  // namespace hat_javelin

qzAnimComponent* HatOstrelJavelin::BuildAnim(qzEntity* owner, const char* bank, const char* sequence) {
    using namespace hat_javelin;
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(bank)) {
        anim->SetAnb(bank);
        anim->Play(sequence, -1, 1.0f);
    }
    anim->m_localOffset = qzVec3(0.0f, 0.0f, kDepth);
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    return anim;
}

qzBox HatOstrelJavelin::RoomAt(qzEnv* env, const qzVec3& position) {
    return env->m_camera ? env->m_camera->GetBoundsAt(position, true) : qzBox();
}

bool HatOstrelJavelin::InsideBands(const qzBox& room, const qzVec3& at, bool rightInclusive) {
    const float left = room.m_centre.x - room.m_halfExtents.x + kBand;
    const float right = room.m_centre.x + room.m_halfExtents.x - kBand;
    return at.x > left && (rightInclusive ? at.x <= right : at.x < right);
}

float HatOstrelJavelin::FloorBand(const qzBox& room) { return room.m_centre.y - room.m_halfExtents.y + kFloorBand; }

const HitDesc HatOstrelJavelin::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 1.5f, 0);

HatOstrelJavelin::HatOstrelJavelin(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr),
      m_quiver(hat_javelin::kQuiverIntensity, 0.0f),
      m_velocity(velocity),
      m_accel(0.0f, kGravity, 0.0f),
      m_stateMachine(this),
      m_combat(this) {
    m_transform.m_position = position;
    m_roomBox = RoomAt(env, position);
    m_riseTween.m_start = 0.0f;
    m_riseTween.m_change = 1.0f;
    m_riseTween.Init(hat_javelin::kSpringCurve, hat_javelin::kSpringTime);
    m_pAnim = BuildAnim(this, kBank, "javelin");
    if (m_pAnim->GetBank()) m_pAnim->SetFrame(1);
    m_stateMachine.RequestState(kStateFlying);
    AddComponent(&m_stateMachine, false);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(kHit);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

HatOstrelJavelin::~HatOstrelJavelin() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

void HatOstrelJavelin::Update(float dt) {
    m_dt = dt;
    qzEntity::Update(dt);
}

void HatOstrelJavelin::Move(float dt) { StepHalfSteps(this, m_velocity, m_accel, dt); }

void HatOstrelJavelin::SetPose(int32_t frame, float rotation) {
    m_pAnim->m_rotation = rotation;
    if (m_pAnim->GetBank()) m_pAnim->SetFrame(uint32_t(frame));
}

void HatOstrelJavelin::PoseByVelocity() {
    const float vx = m_velocity.x, vy = m_velocity.y;
    if (vx > 2.0f) {
        if (vy > 5.0f) SetPose(1, 0.0f);
        else if (vy < -5.0f) SetPose(1, kPi / 2.0f);
        else SetPose(0, kPi / 2.0f);
    } else if (vx < -2.0f) {
        if (vy > 5.0f) SetPose(1, kPi / 2.0f);
        else if (vy < -5.0f) SetPose(1, 0.0f);
        else SetPose(0, kPi / 2.0f);
    } else {
        SetPose(0, 0.0f);
    }
}

void HatOstrelJavelin::Spin(float dt) {
    m_spinTimer -= dt;
    if (m_spinTimer > 0.0f) return;
    m_spinTimer = hat_javelin::kSpinPeriod;
    m_spinStep += m_velocity.x >= -1.0f ? 1 : -1;
    const int32_t pose = m_spinStep & 3;
    SetPose(pose & 1, pose >= 2 ? kPi / 2.0f : 0.0f);
}

bool HatOstrelJavelin::OutOfView() const {
    return m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), hat_javelin::kViewMargin);
}

void HatOstrelJavelin::Arm(uint32_t attackMask, uint32_t defenseMask) {
    m_combat.SetAttack(kHit);
    m_combat.SetAttackMask(attackMask);
    m_combat.SetDefenseMask(defenseMask);
}

uint32_t HatOstrelJavelin::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateGone || hit.desc.attackKind == 4) return 0;
    return 1;
}

void HatOstrelJavelin::OnKilled(HitInfo& hit) {
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    if (hit.desc.attackKind == 5 && (state == kStateFlying || state == kStateLaunch)) {
        // Too early in the flight a strike does not turn it.
        if (!(t > kKnockGrace)) return;
        qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f));
        m_velocity.x = hit.desc.direction.x >= 0.0f ? kKnockSpeedX : -kKnockSpeedX;
        m_velocity.y *= -0.6f;
        RequestState(kStateKnockedAway);
    } else if (hit.desc.attackKind == 5 && state == kStateStuck) {
        m_velocity = qzVec3(hit.desc.direction.x > 0.0f ? kPopSpeedX : -kPopSpeedX, kPopSpeedY, 0.0f);
        m_accel = qzVec3(0.0f, kGravity, 0.0f);
        RequestState(kStatePoppedOut);
    } else if (state == kStateStuck && hit.desc.source && hit.desc.source->m_objectType == OBJECTTYPE_HAT_BOSS) {
        RequestState(kStateSpringUp);
    }
}

void HatOstrelJavelin::OnAttackLanded(CombatCore* /*victim*/, uint32_t /*flags*/) {
    if (GetState() == kStateKnockedAway) RequestState(kStateGone);
}

void HatOstrelJavelin::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            Arm(1, 4);
            if (m_pAnim->GetBank()) m_pAnim->Play("javelin", -1, 0.0f);
            break;
        case kStateStuck:
            SetPose(0, 0.0f);
            m_velocity = qzVec3();
            m_accel = qzVec3();
            m_offsetBase = m_pAnim->m_localOffset;
            m_quiver.SetIntensity(hat_javelin::kQuiverIntensity);
            m_quiver.SetDuration(hat_javelin::kQuiverTime);
            m_sound.Play(0, hat_javelin::kSoundStick);
            if (m_pAnim->GetBank()) m_pAnim->Play("straight", -1, 1.0f);
            break;
        case kStateSpringUp:
            m_riseFrom = GetPosition();
            m_riseTo = m_riseFrom + qzVec3(0.0f, kSpringHeight, 0.0f);
            m_riseTween.Init(hat_javelin::kSpringCurve, hat_javelin::kSpringTime);
            m_sound.Play(0, hat_javelin::kSoundKnockUp);
            if (m_pAnim->GetBank()) m_pAnim->Play("javelin", -1, 0.0f);
            break;
        case kStateHover:
            if (m_pAnim->GetBank()) m_pAnim->Play("javelin", -1, 0.0f);
            break;
        case kStateLaunch: {
            const Player* nearest = PlayerUtil::GetNearestActivePlayerX(GetPosition().x);
            const bool right = nearest && nearest->GetPosition().x >= GetPosition().x;
            m_velocity = qzVec3(right ? kLaunchSpeed : -kLaunchSpeed, -kLaunchSpeed, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("javelin", -1, 0.0f);
            SetPose(1, right ? kPi : kPi / 2.0f);
            FaceLeft();
            m_sound.Play(0, hat_javelin::kSoundLaunch);
            break;
        }
        case kStatePoppedOut:
            Arm(2, 0);
            m_sound.Play(0, hat_javelin::kSoundKnockUp);
            if (m_pAnim->GetBank()) m_pAnim->Play("javelin", -1, 0.0f);
            break;
        case kStateKnockedAway:
            Arm(2, 0);
            m_accel = qzVec3(0.0f, kGravity, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("javelin", -1, 0.0f);
            break;
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}

void HatOstrelJavelin::OnStateUpdate() {
    const float dt = m_dt;
    const int32_t state = GetState();
    if (state != kStateSpringUp) Move(dt);
    switch (state) {
        case kStateFlying: {
            PoseByVelocity();
            const qzVec3 at = GetPosition();
            if (at.y <= FloorBand(m_roomBox) && InsideBands(m_roomBox, at, true)) {
                RequestState(kStateStuck);
            } else if (OutOfView()) {
                RequestState(kStateGone);
            }
            break;
        }
        case kStateStuck:
            if (m_bRelease) {
                RequestState(kStateSpringUp);
                break;
            }
            if (m_quiver.GetTimeLeft() > 0.0f) {
                m_quiver.Update(dt);
                m_pAnim->m_localOffset = m_offsetBase + m_quiver.GetOffset() * hat_javelin::kQuiverScale;
            } else {
                m_pAnim->m_localOffset = m_offsetBase;
            }
            break;
        case kStateSpringUp:
            Spin(dt);
            m_riseTween.Advance(dt);
            SetPosition(qzVec3Lerp(m_riseFrom, m_riseTo, m_riseTween.m_value));
            if (m_riseTween.IsDone()) RequestState(kStateHover);
            break;
        case kStateHover:
            Spin(dt);
            if (m_stateMachine.GetStateTime() > hat_javelin::kHoverTime) RequestState(kStateLaunch);
            break;
        case kStateLaunch:
            if (OutOfView()) RequestState(kStateGone);
            break;
        case kStatePoppedOut:
            Spin(dt);
            if (OutOfView()) RequestState(kStateGone);
            break;
        case kStateKnockedAway:
            PoseByVelocity();
            if (OutOfView()) RequestState(kStateGone);
            break;
        default: break;
    }
}
