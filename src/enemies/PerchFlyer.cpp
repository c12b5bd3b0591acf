/*
 * Runs a flyer that swoops in above the camera, settles on a perch, breathes a stream of balls in
 * rounds, takes off and then crosses the view again and again, shooting. Arrival and take-off are
 * glides: OnStateEnter sets m_moveStart, m_moveEnd and a tween, and Glide places the body between
 * them each frame. The passes use the body's velocity instead. kStateAway and kStatePass alternate
 * until m_leave is set, and the entity then ends in kStateAway, out of sight. m_shotTimer and
 * m_shotCount serve both the stream and the passes, so a pass sets them afresh when it begins.
 */
#include "enemies/PerchFlyer.h"

#include <algorithm>

#include "combat/Debris.h"
#include "enemies/GryphonBall.h"
#include "enemies/GryphonEnemy.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kBodyHalf(0.8f, 0.8f, 1.0f);
const qzVec3 kPerchFlyerSpriteOffset(0.0f, -0.8f, -0.5f);
constexpr uint32_t kFlyerFlags = 0x401C;
constexpr uint32_t kSineIn = 16, kBackIn = 32, kBackOut = 33, kQuadIn = 0;
constexpr float kShakeIntensity = 5.0f, kShakeTime = 0.4f;
constexpr float kPassSpeed = 29.0f, kTakeOffSpeed = 48.0f, kPassReach = 24.0f;
constexpr float kSwoopDrift = 14.0f;
constexpr float kPerchedDepth = 2.1f, kFlyingDepth = -0.5f;
}  // namespace

// The base gets no spawn point, so nothing is read from a level node; the creator supplies the
// camera centre and the flyer starts kAbove over it.
PerchFlyer::PerchFlyer(tqEnv* env, const qzVec3& cameraCentre)
    : Enemy("PerchFlyer", env, nullptr, cameraCentre + qzVec3(0.0f, kAbove, 0.0f)) {
    const qzVec3 at = cameraCentre + qzVec3(0.0f, kAbove, 0.0f);
    // With both ends on the starting point, a glide before the first state has set a path would
    // leave it in place.
    m_moveStart = m_moveEnd = at;
    m_cullMode = 2;
    m_palette = GryphonEnemy::kPaletteIndex;
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kBodyHalf, at, this, 1.0f, 0, false);
    // Height comes from Glide alone, and in a pass it must stay constant, so gravity may not act
    // on the body.
    m_pBody->SetGravityScale(0.0f);
    m_pBody->SetFilter(0, 0);
    AttachPhysics(m_pBody);
    m_pBody->SetPosition(at);
    SetPosition(at);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = kPerchFlyerSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    RefreshAttackShape(true);
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlyerFlags;
    // Both tweens begin as finished; 1 is the value the swoop tests for as its end.
    m_glideTween.m_t = m_spreadTween.m_t = 1.0f;
    CreateCharacter();
    m_stateMachine.RequestState(kStateSwoop);
}

uint32_t PerchFlyer::GetHitResponse(const HitInfo& hit) { return GryphonEnemy::HitResponseOf(*this, hit); }

// Each tween runs from 0 to 1 and serves as a progress value that the users scale themselves.
void PerchFlyer::StartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}

void PerchFlyer::Glide() {
    m_glideTween.Advance(m_frameDt);
    const float v = m_glideTween.m_value;
    // Measured from the fixed ends, not from the last position, so frame times do not add up to an
    // error. The value is not clamped: a curve that leaves 0 to 1 carries the flyer past an end.
    // The entity's own z is kept.
    const qzVec3 at = m_moveStart + (m_moveEnd - m_moveStart) * v;
    SetPosition(qzVec3(at.x, at.y, GetPosition().z));
}

// Moves only the sprite's offset; the body and the entity keep their depth.
void PerchFlyer::SetDepth(float z) { m_pAnim->m_localOffset.z = z; }

qzVec3 PerchFlyer::CameraCentre() const {
    const qzGameCamera* camera = m_env->m_camera;
    return camera ? camera->GetViewRect().m_centre : qzVec3();
}

void PerchFlyer::SparkBurst() {
    const qzVec3 at = GetPosition() + m_pAnim->GetPropertyPoint("fireball_point") + FacingVector(-0.3f, 0.2f);
    Debris::SpawnRadialBurst(m_env, at);
}

GryphonBall* PerchFlyer::FireBall(int32_t kind) {
    auto* ball = new GryphonBall(kind, m_env, GetPosition() + m_pAnim->GetPropertyPoint("fireball_point"),
                                 FacingVector(1.0f, 0.0f));
    // The ball hangs from the root, not from the flyer, so it does not go when the flyer is
    // removed. The caller may still tune it through the returned pointer, as UpdateStream does.
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    return ball;
}

void PerchFlyer::OnStateEnter() {
    switch (GetState()) {
        case kStateSwoop:
            m_pAnim->Play("flap", -1, 1.0f);
            StartTween(m_glideTween, kBackOut, 2.0f);
            StartTween(m_spreadTween, kSineIn, 0.5f);
            m_moveStart = GetPosition();
            m_moveEnd = CameraCentre() + qzVec3(0.0f, 1.6f, 0.0f);
            break;
        case kStateSettle:
            m_pAnim->Play("perch", -1, 1.0f);
            StartTween(m_glideTween, kBackIn, 1.25f);
            m_moveStart = GetPosition();
            // Read once as settling begins, so m_perchPoint has to be set by then and a later
            // change does not bend the glide.
            m_moveEnd = m_perchPoint;
            break;
        case kStateWindUp:
            m_sound.Play(0, kSoundMouth);
            m_pAnim->Play("mouthOpen", -1, 1.0f);
            m_shotTimer = 0.0f;
            SparkBurst();
            break;
        case kStateStream:
            m_sound.Play(0, kSoundMouth);
            m_pAnim->Play("mouthOpen", -1, 1.0f);
            m_shotTimer = 0.0f;
            ++m_streamCount;
            // The first round starts half a second into its clock, since the wind-up has already
            // led up to it; a restarted round begins at 0.
            m_streamClock = 0.5f;
            StartTween(m_spreadTween, kSineIn, 2.0f);
            if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kShakeIntensity, kShakeTime);
            break;
        case kStateTakeOff:
            m_pAnim->Play("flap", -1, 1.0f);
            StartTween(m_glideTween, kQuadIn, 0.8f);
            m_moveStart = GetPosition();
            // Draws back 3.2 against its facing and rises 1.6 before the dash: facing left, it
            // first moves right.
            m_moveEnd = GetPosition() + qzVec3(ApplyFacing(-3.2f), 1.6f, 0.0f);
            m_shotCount = 0;
            m_shotTimer = 0.0f;
            break;
        case kStateAway:
            m_pAnim->SetVisible(false);
            m_pBody->SetVelocityX(0.0f);
            break;
        case kStatePass: {
            const qzVec3 centre = CameraCentre();
            // Turning towards the camera has to come first, because the starting side and the
            // velocity's sign both follow from the facing.
            if (centre.x >= GetPosition().x) FaceRight();
            else FaceLeft();
            // It starts 24 units behind the centre as seen along its flight: facing left, at
            // centre.x + 24. At 29 units a second it passes the centre after about 0.83 seconds.
            const float x = IsFacingLeft() ? centre.x + kPassReach : centre.x - kPassReach;
            SetPosition(qzVec3(x, GetPosition().y, centre.z));
            m_pBody->SetVelocityX(ApplyFacing(kPassSpeed));
            m_pAnim->SetVisible(true);
            m_pAnim->Play("fly", -1, 1.0f);
            m_shotTimer = kPassFirstShot;
            m_shotCount = 0;
            break;
        }
        case kStateDying: GryphonEnemy::StartDying(*this); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void PerchFlyer::OnStateUpdate() {
    const float time = m_stateMachine.GetStateTime();
    // Told to go before it has taken off (its boss beaten while it arrives or breathes), it takes off at once:
    // waiting out its perch would keep it breathing fire on heroes who have already won.
    if (m_leave && GetState() >= kStateSwoop && GetState() <= kStateStream) {
        // The range test above relies on the states from kStateSwoop to kStateStream being
        // numbered in a row.
        RequestState(kStateTakeOff);
        return;
    }
    switch (GetState()) {
        case kStateSwoop:
            Glide();
            if (m_glideTween.m_value >= 0.9f) {
                m_spreadTween.Advance(m_frameDt);
                SetPosition(GetPosition() + qzVec3(ApplyFacing(-m_spreadTween.m_value * kSwoopDrift * m_frameDt), 0, 0));
            }
            if (m_glideTween.m_t == 1.0f) RequestState(kStateSettle);
            break;
        case kStateSettle:
            Glide();
            // The depth changes halfway along the glide, so the flyer is already at its perched
            // depth when it arrives.
            if (m_glideTween.m_value > 0.5f) SetDepth(kPerchedDepth);
            if (m_glideTween.IsDone()) RequestState(kStateWindUp);
            break;
        case kStateWindUp:
            // With the burst on entry this makes three in half a second; a long frame that crosses
            // both times gives only one.
            if (m_stateMachine.HasStateTimeCrossed(0.25f) || m_stateMachine.HasStateTimeCrossed(0.45f)) SparkBurst();
            if (time > 0.5f) RequestState(kStateStream);
            break;
        case kStateStream: UpdateStream(); break;
        case kStateTakeOff:
            if (!m_glideTween.IsDone()) {
                Glide();
                if (m_glideTween.m_value >= 0.1f) SetDepth(kFlyingDepth);
                // Can be true only in the frame that finishes the glide, because the outer test
                // shuts the block afterwards, so the dash speed is set once.
                if (m_glideTween.IsDone()) {
                    m_pAnim->Play("flap", -1, 1.0f);
                    m_pBody->SetVelocityX(ApplyFacing(kTakeOffSpeed));
                }
            }
            if (time > 4.0f) {
                RequestState(kStateAway);
                // Fixes the height of the later passes: a take-off from y 10 glides to 11.6 and
                // ends at 14.8.
                SetPosition(GetPosition() + qzVec3(0.0f, 3.2f, 0.0f));
            }
            break;
        case kStateAway:
            // Removal waits for this state, where the sprite is hidden, so the flyer does not
            // vanish in view.
            if (m_leave) m_flags |= kEntityFlag_Dead;
            else if (time > 3.0f) RequestState(kStatePass);
            break;
        case kStatePass:
            // Once told to leave it stops shooting but finishes the crossing.
            if (!m_leave) UpdatePass();
            if (time >= 2.75f) RequestState(kStateAway);
            break;
        case kStateDying:
            // The entity stays until m_hurtTimer has run out, and only then is it marked for
            // removal.
            if (m_hurtTimer <= 0.0f) m_flags |= kEntityFlag_Dead;
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void PerchFlyer::UpdateStream() {
    const float dt = m_frameDt;
    m_streamClock += dt;
    if (m_streamClock > kStreamStart && m_streamClock < kStreamEnd) {
        // At most one ball leaves per update, and the clamp to 0 drops what a very long frame
        // would still owe, so no burst follows a stall.
        m_shotTimer -= dt;
        if (m_shotTimer <= 0.0f) {
            // Carrying the overshoot keeps the stream at 15 balls a second whatever the frame time.
            m_shotTimer = std::max(m_shotTimer + kStreamInterval, 0.0f);
            if (m_shotCount == 0 || m_shotCount == 5) m_sound.Play(0, kSoundShot);
            ++m_shotCount;
            // The swing widens with the clock: 4 at 1.1 seconds, and the limit of 6.5 just after
            // 2.
            const float amplitude = std::min(m_streamClock / 0.36666667f + 1.0f, 6.5f);
            float speed = 15.0f, frequency = 6.0f;
            if (m_streamClock >= 2.0f) {
                m_spreadTween.Advance(dt);
                // Late in a round the balls slow from 15 to 12 while their frequency rises from 6
                // to 8; at half spread they have 13.5 and 7.
                speed = 15.0f - 3.0f * m_spreadTween.m_value;
                frequency = 6.0f + 2.0f * m_spreadTween.m_value;
            }
            GryphonBall* ball = FireBall(kStreamBallKind);
            ball->m_amplitude = amplitude;
            ball->m_frequency = frequency;
            ball->m_speed = speed;
        }
    }
    if (m_streamClock >= 2.0f) m_spreadTween.Advance(dt);
    // m_streamCount goes up on entry and on each restart, so a round that finds it at 2 or more
    // ends in take-off. This must be tested before the restart, or another round would begin.
    if (m_streamClock >= kStreamEnd && m_streamCount >= 2) {
        RequestState(kStateTakeOff);
    } else if (m_streamClock >= kStreamRestart) {
        m_streamClock = 0.0f;
        StartTween(m_spreadTween, kSineIn, 3.0f);
        ++m_streamCount;
        if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kShakeIntensity, kShakeTime);
        SparkBurst();
    }
}

void PerchFlyer::UpdatePass() {
    m_shotTimer -= m_frameDt;
    // Three balls a pass at most. After the third the timer still counts down, which lets the
    // branch below close the shooting pose.
    if (m_shotTimer <= 0.0f && m_shotCount < 3) {
        m_pAnim->SetSequence("flyShoot");
        FireBall(kPassBallKind);
        ++m_shotCount;
        m_shotTimer = kPassInterval;
    } else if ((m_shotTimer <= 1.0f / 12.0f && m_shotCount < 3) ||
               (m_shotTimer <= 0.2f && m_pAnim->IsSequence("flyShoot"))) {
        // The shooting pose ends when 0.2 seconds or less remain on the timer, so each new shot
        // starts from "fly".
        m_pAnim->SetSequence("fly");
    }
}
