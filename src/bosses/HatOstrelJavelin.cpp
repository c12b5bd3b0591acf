/*
 * Drives the javelin as a state machine: OnStateEnter sets up the motion, masks, sound and pose of
 * a state, and OnStateUpdate moves the javelin and picks the next state. A throw flies until it
 * sticks; a release or a strike by the boss then takes it through spring-up and hover to the
 * launch. Strikes come in through OnKilled, which writes m_velocity before it requests a state, so
 * the entry code of the two struck states must leave that velocity alone. Entering kStateGone
 * flags the entity as dead.
 */
#include "bosses/HatOstrelJavelin.h"

#include "combat/HitSpark.h"
#include "player/PlayerUtil.h"
#include "player/Player.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzMath.h"

namespace hat_javelin {
constexpr float kQuiverIntensity = 20.0f, kQuiverTime = 0.25f, kQuiverScale = 0.04f;
constexpr float kSpringTime = 0.5f, kHoverTime = 0.2f, kSpinPeriod = 0.032f;
constexpr float kViewMargin = 3.0f;
constexpr uint32_t kSpringCurve = 1;
constexpr int32_t kSoundStick = NamedSoundEvents::Id("EFFECT_MOLEOSTREL_WALLHIT");
constexpr int32_t kSoundKnockUp = NamedSoundEvents::Id("EFFECT_HATOSTREL_JAVELIN_KNOCKUP");
constexpr int32_t kSoundLaunch = NamedSoundEvents::Id("EFFECT_HATOSTREL_JAVELIN_LAUNCH");
// A sound name that resolves to zero or below stops the build here.
static_assert(kSoundStick > 0 && kSoundKnockUp > 0 && kSoundLaunch > 0, "the javelin's sounds are named events");

}  // namespace hat_javelin

HatOstrelJavelin::HatOstrelJavelin(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : HatOstrelProjectile(env, position, velocity, qzVec3(0.0f, kGravity, 0.0f), kBank, "javelin"),
      m_quiver(hat_javelin::kQuiverIntensity, 0.0f) {
    // The tween runs from 0 to 1, so its value serves directly as the lerp fraction between
    // m_riseFrom and m_riseTo. Entering kStateSpringUp only calls Init again and relies on these
    // two fields.
    m_riseTween.m_start = 0.0f;
    m_riseTween.m_change = 1.0f;
    m_riseTween.Init(hat_javelin::kSpringCurve, hat_javelin::kSpringTime);
    if (m_pAnim->GetBank()) m_pAnim->SetFrame(1);
}

void HatOstrelJavelin::SetPose(int32_t frame, float rotation) {
    m_pAnim->m_rotation = rotation;
    if (m_pAnim->GetBank()) m_pAnim->SetFrame(uint32_t(frame));
}

// Picks frame 1 when both velocity components are large and frame 0 otherwise. Velocity (10, -20)
// gives frame 1 at a quarter turn, and so does the opposite (-10, 20); (10, 3) gives frame 0 at a
// quarter turn.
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
    // The mask wraps in both directions: a step of -1 gives pose 3, which is frame 1 at a quarter
    // turn.
    const int32_t pose = m_spinStep & 3;
    SetPose(pose & 1, pose >= 2 ? kPi / 2.0f : 0.0f);
}

// Without a camera this is false, so the javelin is not removed for leaving the view.
bool HatOstrelJavelin::OutOfView() const {
    return m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), hat_javelin::kViewMargin);
}

uint32_t HatOstrelJavelin::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateGone || hit.desc.attackKind == 4) return 0;
    return 1;
}

// Damage that does not kill also lands here, through OnDamaged in the base class, so the reaction
// depends on the state and the kind of strike, not on health.
void HatOstrelJavelin::OnKilled(HitInfo& hit) {
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    if (hit.desc.attackKind == 5 && (state == kStateFlying || state == kStateLaunch)) {
        // Too early in the flight a strike does not turn it.
        if (!(t > kKnockGrace)) return;
        qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, GetPosition(), 1.0f, 0, 0.0f));
        m_velocity.x = hit.desc.direction.x >= 0.0f ? kKnockSpeedX : -kKnockSpeedX;
        // A launched javelin diving at -22 rebounds at 13.2. The gravity that bends this path is
        // set on entering kStateKnockedAway.
        m_velocity.y *= -0.6f;
        RequestState(kStateKnockedAway);
    } else if (hit.desc.attackKind == 5 && state == kStateStuck) {
        m_velocity = qzVec3(hit.desc.direction.x > 0.0f ? kPopSpeedX : -kPopSpeedX, kPopSpeedY, 0.0f);
        // Sticking cleared the acceleration and entering kStatePoppedOut does not set it, so
        // gravity has to be restored here.
        m_accel = qzVec3(0.0f, kGravity, 0.0f);
        RequestState(kStatePoppedOut);
    } else if (state == kStateStuck && hit.desc.source && hit.desc.source->m_objectType == OBJECTTYPE_HAT_BOSS) {
        RequestState(kStateSpringUp);
    }
}

void HatOstrelJavelin::OnAttackLanded(CombatCore* /*victim*/, uint32_t /*flags*/) {
    // Only a knocked-away javelin is used up by its hit; in the other states it carries on.
    if (GetState() == kStateKnockedAway) RequestState(kStateGone);
}

void HatOstrelJavelin::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying:
            // These masks stay in force through sticking, spring-up, hover and launch, as only the
            // two struck states arm it anew.
            Arm(1, 4);
            if (m_pAnim->GetBank()) m_pAnim->Play("javelin", -1, 0.0f);
            break;
        case kStateStuck:
            SetPose(0, 0.0f);
            m_velocity = qzVec3();
            m_accel = qzVec3();
            // Kept so that each quiver offset is added to a fixed base instead of piling up on
            // earlier ones.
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
            // With no active player the shot goes left; a player at exactly the same x counts as
            // right.
            const bool right = nearest && nearest->GetPosition().x >= GetPosition().x;
            // Equal speeds across and down give a 45 degree dive. The acceleration is still zero
            // from kStateStuck, so the path is straight.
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
    // Spring-up takes its position from the tween instead. Hover does call Move, but velocity and
    // acceleration are still zero, so it holds its place.
    if (state != kStateSpringUp) Move();
    switch (state) {
        case kStateFlying: {
            PoseByVelocity();
            const qzVec3 at = GetPosition();
            // A javelin that comes down outside the side bands falls on until it leaves the view.
            // The direction of travel is not tested, so a throw has to start above the floor band
            // or it can stick on its first update.
            if (at.y <= FloorBand(m_roomBox) && InsideBands(m_roomBox, at, true)) {
                RequestState(kStateStuck);
            } else if (OutOfView()) {
                RequestState(kStateGone);
            }
            break;
        }
        case kStateStuck:
            // Read only while stuck, so a flag set during flight takes effect after landing.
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
            // There is no floor test from here on: the dive ends by leaving the view or by a
            // kind-5 strike.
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
