/*
 * Runs one small pond dweller as a state machine with its own ballistic motion. A state's entry
 * sets velocity, depth and the airborne flag; the update turns those into a pose, moves the
 * sprite, and only afterwards tests for landing or the top of a leap to pick the next state. Sent
 * to wait in its tree, a member drops into the pond, bobs until its wait runs out and jumps home.
 * In a dance it sits parked until a scheduled leap fires, either from TickScheduledJump or after a
 * further delay counted in the parked state.
 */
#include "towns/DumbrilChorus.h"

#include <cmath>

#include "combat/Debris.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzAssert.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr float kChorusQuarterTurn = 1.5707964f;
constexpr float kChorusWobbleScale = 0.04f;
constexpr float kChorusApexSpeed = 1.0f;
constexpr float kChorusNearTreeSq = 2.0f, kChorusHomeSq = 0.1f;
constexpr float kChorusTreeInset = 1.6f;
const qzVec3 kChorusHeartOffset(-1.76f, -0.25f, 0.0f);
}  // namespace

DumbrilChorus::DumbrilChorus(qzEnv* env, const qzVec3& position, float backDepth, float maxDepth)
    : qzEntity(env, nullptr), m_backDepth(backDepth), m_maxDepth(maxDepth) {
    AddComponent(&m_stateMachine, false);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    LoadBank(m_anim, kBank);
    m_anim->Play("hidden", -1, 1.0f);
    m_anim->m_localOffset = m_spriteBase;
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    m_splash = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    LoadBank(m_splash, kSplashBank);
    m_splash->SetSequence("splash");
    m_splash->m_localOffset = qzVec3(0.0f, 0.0f, 0.1f);
    m_splash->SetVisible(false);
    AddComponent(m_splash, true);
    AddComponent(&m_emitter, false);
    m_wobble.SetIntensity(1.0f);
    SetPosition(position);
    m_home = position;
    m_objectType = OBJECTTYPE_DUMBRIL_FISH;
    const float depth = qzRandomRange(maxDepth * 0.5f, maxDepth);
    SetDrawDepth(depth);
    m_stateMachine.RequestState(kState_Hidden);
}

DumbrilChorus::~DumbrilChorus() {
    // The emitter and state machine are members, destroyed before the base class is, so they must
    // leave the entity's component list here.
    m_emitter.StopAll();
    RemoveComponent(&m_emitter);
    RemoveComponent(&m_stateMachine);
}

void DumbrilChorus::LoadBank(qzAnimComponent* anim, const char* bank, qzTexture* palette) {
    if (qzFileReader::IsInData(bank)) anim->SetAnb(bank, palette);
    else qzLog("the pond's bank \"%s\" is not in the data; it has no look\n", bank);
}

float DumbrilChorus::GetDrawDepth() const { return m_anim->m_sprite.m_depthBias; }
void DumbrilChorus::SetDrawDepth(float depth) { m_anim->m_sprite.m_depthBias = depth; }

// Reads m_room and m_perched, so both must be set first. A room floor at y 0 gives a water line of
// 0.32, where members rest, and a surface at 1.92, where the splash shows.
void DumbrilChorus::SetLines() {
    const float bottom = m_room.m_centre.y - m_room.m_halfExtents.y;
    m_waterLine = bottom + kWaterAboveBottom;
    m_surfaceLine = bottom + kSurfaceAboveBottom;
    if (!m_perched) Park();
}

void DumbrilChorus::Park() {
    m_stateMachine.RequestState(kState_Parked);
    SetPosition(qzVec3(GetPosition().x, m_waterLine, GetPosition().z));
}

// Only stores the leap; TickScheduledJump counts delay in calls and fires it. m_delayTime is
// cleared here, so a caller who wants an extra wait in seconds has to set it after this call.
void DumbrilChorus::ScheduleJump(int32_t delay, float takeOffX, const qzVec3& velocity, float takeOffDepth,
                                 float depthVelocity, float hold) {
    m_scheduledDelay = delay;
    m_takeOffX = takeOffX;
    m_scheduledVelocity = velocity;
    m_scheduledTakeOffDepth = takeOffDepth;
    m_scheduledDepthVelocity = depthVelocity;
    m_hold = hold;
    m_launched = 0;
    m_delayTime = 0.0f;
}

// Copies the stored leap into the live motion but leaves the state alone: both callers request
// kState_Leap themselves. m_launched tells that state's entry that this is a fresh take-off and
// not the return from a hold.
void DumbrilChorus::Launch() {
    m_launched = 1;
    SetPosition(qzVec3(m_takeOffX, GetPosition().y, GetPosition().z));
    m_velocity = m_scheduledVelocity;
    m_airborne = 1;
    m_acceleration.y = kGravity;
    m_depthVelocity = m_scheduledDepthVelocity;
}

void DumbrilChorus::TickScheduledJump() {
    // Zero or less means nothing is scheduled. A delay of 3 fires on the third call, and 1 on the
    // next one.
    if (m_scheduledDelay <= 0) return;
    if (--m_scheduledDelay >= 1) return;
    // With a delay time set, the leap is not started here; kState_Parked counts m_delayCountdown
    // down in seconds and launches then.
    m_delayCountdown = m_delayTime;
    if (m_delayTime <= 0.0f) {
        Launch();
        m_stateMachine.RequestState(kState_Leap);
        SetDrawDepth(m_scheduledTakeOffDepth);
    }
    m_scheduledDelay = -1;
    m_holdCountdown = m_hold;
}

void DumbrilChorus::SnapToWater() { SetPosition(qzVec3(GetPosition().x, m_waterLine, GetPosition().z)); }

void DumbrilChorus::Move(float dt) {
    const qzVec3 before = GetPosition();
    // Half the acceleration goes in before the step and half after, which is exact for constant
    // gravity: dt of 0.1 from rest at -64 moves -0.32, the same as half of a times t squared.
    m_velocity += m_acceleration * (dt * 0.5f);
    qzVec3 after = before + m_velocity * dt;
    after.z = before.z;
    SetPosition(after);
    m_velocity += m_acceleration * (dt * 0.5f);
    // The sound starts 0.8 below the surface and only on the way up, so it leads the splash
    // sprite; that one shows on crossing the surface in either direction.
    const float outLine = m_surfaceLine - kSplashOutBelowSurface;
    if (before.y < outLine && after.y > outLine && !m_emitter.IsPlaying(kSoundSplashOut)) {
        if (qzSoundEventHandle sound = m_emitter.Play(0, kSoundSplashOut)) sound->SetVolume(m_splashVolume);
    }
    if ((before.y < m_surfaceLine) != (after.y < m_surfaceLine)) {
        m_splash->m_position = qzVec3(after.x, m_surfaceLine, 1.0f);
        m_splash->SetVisible(true);
        m_splash->Play("splash", 1, 1.0f, true);
    }
}

void DumbrilChorus::OnStateEnter() {
    switch (GetState()) {
        case kState_Hidden:
            m_anim->SetVisible(true);
            m_anim->Play("hidden", -1, 1.0f);
            m_airborne = 0;
            SetDrawDepth(m_backDepth);
            break;
        case kState_TreeIdle:
            m_anim->Play("treeIdle", -1, 1.0f);
            m_airborne = 0;
            SetPosition(m_home);
            m_velocity = qzVec3();
            m_depthVelocity = 0.0f;
            FaceRight();
            SetDrawDepth(m_backDepth);
            break;
        case kState_TreeWait: m_waitTime = qzRandomRange(1.0f, 2.0f); break;
        case kState_DropDown:
        case kState_DanceDrop: {
            m_anim->SetVisible(true);
            m_airborne = 1;
            const float vx = qzRandomRange(-8.0f, -2.0f);
            const float vy = qzRandomRange(0.0f, 2.0f);
            m_velocity = qzVec3(vx, vy, 0.0f);
            const float low = GetState() == kState_DropDown ? 0.5f : 0.25f;
            const float depth = qzRandomRange(m_maxDepth * low, m_maxDepth);
            SetDrawDepth(depth);
            break;
        }
        case kState_PondWait:
            m_airborne = 0;
            m_velocity = qzVec3();
            m_depthVelocity = 0.0f;
            break;
        case kState_Bob: {
            m_airborne = 1;
            const float vx = qzRandomRange(-12.0f, 12.0f);
            // Against gravity of 64 these speeds rise 3.1 to 12.5 units and land after 0.6 to 1.25
            // seconds.
            const float vy = qzRandomRange(20.0f, 40.0f);
            m_velocity = qzVec3(vx, vy, 0.0f);
            break;
        }
        case kState_ReturnToTree: {
            m_airborne = 1;
            m_acceleration.y = kGravity;
            const float right = m_room.m_centre.x + m_room.m_halfExtents.x - kChorusTreeInset;
            const float x = qzRandomRange(m_room.m_centre.x, right);
            // The new spot comes first because the launch velocity is worked out from the current
            // position to home.
            SetPosition(qzVec3(x, m_waterLine, GetPosition().z));
            m_velocity = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), m_home, kGravity, 0.0f, true);
            m_launchDepth = GetDrawDepth();
            break;
        }
        case kState_Parked:
            m_anim->SetVisible(true);
            m_airborne = 0;
            m_velocity = qzVec3();
            m_depthVelocity = 0.0f;
            break;
        case kState_Leap:
            m_anim->SetVisible(true);
            m_airborne = 1;
            // Only a fresh launch starts from the water line. Coming back from kState_Hold the
            // flag is clear, so the member goes on from where it hung.
            if (m_launched) {
                SnapToWater();
                m_launched = 0;
            }
            break;
        case kState_Hold:
            // Not airborne means no gravity in the update, so the member hangs still. The velocity
            // saved for a tree dance lets it leave the way it came.
            m_airborne = 0;
            if (m_danceInTree) {
                Debris::SpawnHeart(GetEnv(), GetPosition() + qzVec3(ApplyFacing(kChorusHeartOffset.x), kChorusHeartOffset.y, 0.0f),
                                   0.0f);
                m_anim->Play("treeDance", -1, 1.0f);
                m_savedVelocity = m_velocity;
                m_velocity = qzVec3();
                if (qzSoundEventHandle sound = m_emitter.Play(0, kSoundHeart)) sound->SetVolume(kHeartVolume);
            } else {
                m_velocity = qzVec3();
                m_anim->Play("treeIdle", -1, 8.0f);
            }
            break;
        default: break;
    }
}

void DumbrilChorus::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const int32_t state = GetState();
    // The pose of the frame: flat and in front unless turned below.
    m_anim->m_sprite.m_flags &= ~kRenderFlagTurned;
    // Undoes last frame's sign before the drift works on the depth; the sign is set again below if
    // the pose is still turned.
    SetDrawDepth(std::fabs(GetDrawDepth()));
    if (m_airborne) {
        m_acceleration.y = kGravity;
        if (!m_wasAirborne) m_anim->Play("jump", -1, 0.0f, true);
        FaceDirection(-m_velocity.x);
        m_anim->m_rotation = 0.0f;
        const float vy = m_velocity.y;
        // Frame 1 shows near the top, 2 while rising and 0 while falling: speeds of 0.5, 12 and
        // -12 give 1, 2 and 0.
        m_anim->SetFrame(std::fabs(vy) < kChorusApexSpeed ? 1u : vy >= 0.0f ? 2u : 0u);
        if (m_holdCountdown > 0.0f && !m_danceInTree) {
            if (GetPosition().x < m_room.m_centre.x) FaceLeft();
            else FaceRight();
            // Facing left the turn is negative on the rise and positive on the fall, facing right
            // the reverse. The rotation test further down then negates the depth on the rise and
            // not on the fall.
            const float sign = (IsFacingLeft() ? -1.0f : 1.0f) * (vy >= 0.0f ? 1.0f : -1.0f);
            m_anim->m_rotation = sign * kChorusQuarterTurn;
            m_anim->SetFrame(1u);
        }
    } else {
        m_acceleration.y = 0.0f;
    }
    if (m_depthDrift && state != kState_Hold) {
        float depth = GetDrawDepth() + dt * m_depthVelocity;
        if (depth <= 0.0f || depth >= m_maxDepth) {
            depth = depth <= 0.0f ? 0.0f : m_maxDepth;
            m_depthVelocity = 0.0f;
        }
        SetDrawDepth(depth);
    }
    const float rotation = m_anim->m_rotation;
    if (rotation != 0.0f) {
        m_anim->m_sprite.m_flags |= kRenderFlagTurned;
        if ((rotation < 0.0f && IsFacingLeft()) || (rotation > 0.0f && IsFacingRight())) SetDrawDepth(-GetDrawDepth());
    }
    // Kept so that kState_Leap can see the frame in which rising turns into falling.
    const float vyBefore = m_velocity.y;
    Move(dt);
    if (m_splash->m_visible && !m_splash->IsPlaying()) m_splash->SetVisible(false);
    m_wasAirborne = m_airborne;

    // Falling is part of the test because a leap starts on the water line, where ReachedWater
    // already holds.
    const bool landing = m_velocity.y < 0.0f && ReachedWater();
    switch (state) {
        case kState_TreeWait:
            m_wobble.Update(dt);
            m_anim->m_localOffset = m_spriteBase + m_wobble.GetOffset() * kChorusWobbleScale;
            if (m_stateMachine.GetStateTime() > m_waitTime) {
                m_anim->m_localOffset = m_spriteBase;
                RequestState(kState_DropDown);
            }
            break;
        case kState_DropDown:
            if (landing) {
                SnapToWater();
                m_waitTime = qzRandomRange(2.0f, 3.0f);
                RequestState(kState_PondWait);
            }
            break;
        case kState_PondWait:
            // The wait runs on through kState_Bob too, so bobs repeat until it is used up. The
            // king clears it to send members home: minus one dt is already below the state time,
            // and the jump is requested on the first update.
            m_waitTime -= dt;
            if (m_stateMachine.GetStateTime() > 0.25f) RequestState(kState_Bob);
            if (m_stateMachine.GetStateTime() > m_waitTime) RequestState(kState_ReturnToTree);
            break;
        case kState_Bob:
            m_waitTime -= dt;
            if (landing) {
                SnapToWater();
                RequestState(kState_PondWait);
            }
            break;
        case kState_ReturnToTree: {
            const qzVec3 d = GetPosition() - m_home;
            const float distSq = d.x * d.x + d.y * d.y;
            if (distSq < kChorusNearTreeSq) SetDrawDepth(m_backDepth);
            // A fast arc can step over the small home circle: coming down past the tree ends the flight too.
            if (distSq < kChorusHomeSq || (m_velocity.y < 0.0f && GetPosition().y <= m_home.y)) RequestState(kState_TreeIdle);
            break;
        }
        case kState_DanceDrop:
            if (landing) {
                SnapToWater();
                RequestState(kState_Parked);
            }
            break;
        case kState_Parked:
            m_holdCountdown = 0.0f;
            if (m_delayCountdown > 0.0f) {
                m_delayCountdown -= dt;
                if (m_delayCountdown <= 0.0f) {
                    Launch();
                    m_holdCountdown = m_hold;
                    if (m_depthDrift) SetDrawDepth(m_scheduledTakeOffDepth);
                    m_delayCountdown = 0.0f;
                    m_delayTime = 0.0f;
                    RequestState(kState_Leap);
                }
            }
            break;
        case kState_Leap:
            // Leaving a hold sets the upward speed to zero, so the rising test fails afterwards
            // and one leap hangs once at most.
            if (m_holdCountdown != 0.0f && vyBefore > 0.0f && m_velocity.y <= 0.0f) {
                RequestState(kState_Hold);
            } else if (landing) {
                SnapToWater();
                RequestState(kState_Parked);
                if (m_oneShot) Kill();
            }
            break;
        case kState_Hold:
            if (m_stateMachine.GetStateTime() > m_holdCountdown) {
                // The sideways speed is mirrored, so the member falls back toward the side it
                // leapt from.
                if (m_danceInTree) m_velocity = qzVec3(-m_savedVelocity.x, 0.0f, 0.0f);
                RequestState(kState_Leap);
            }
            break;
        default: break;
    }
}
