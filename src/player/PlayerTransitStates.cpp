// The states that move the player under the stage's control: the launch to a point and its landing (50, 51),
// the catapult flings and drop-ins (52-58), the campfire and scene holds (59-61), the held hurt pose (62), the
// thrown poses (65, 66), the fishing hook (67), the room-change hide (69), the cinema move (70) and a
// follower's room transit (71).
#include <cmath>

#include "cards/ChallengeRunner.h"
#include "player/PlayerConstants.h"
#include "tables/GameState.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "objects/MovingPlatform.h"
#include "objects/PlayerMarkerComponent.h"
#include "player/Player.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzStateMachine.h"

namespace {
// Launch (50, 51).
constexpr float kLaunchSpeed = 42.0f;
// Sideways distance to the target up to which the launch goes straight up or down instead of
// sideways.
constexpr float kLaunchVerticalReach = 4.8f;
constexpr float kLaunchDepth = 4.0f;
constexpr float kPlainDepth = 1.0f;
constexpr uint32_t kLandingTestMask = 0x82c7;
constexpr float kLandingStun = 0.2f;
constexpr float kLandingShake = 10.0f;
constexpr float kLandingShakeTime = 0.3f;
constexpr float kLandingPushX = -4.0f;
constexpr float kLandingPushY = 15.0f;
// Catapult (52-58).
constexpr float kFlingUpSpeed = 40.0f;
constexpr float kFallDrift = -5.0f;
constexpr float kSlamSpeed = 0.85f;
constexpr int32_t kSlamSound = 306;
constexpr int32_t kSlamSoundWall = 346;
constexpr float kFlingFarSpeed = 100.0f;
constexpr float kDropSpeed = -70.0f;
constexpr float kDropViews = 4.0f;
constexpr float kDropFilterHeight = 3.2f;
constexpr float kDropShake = 9.0f;
constexpr float kDropShakeTime = 0.3f;
constexpr int32_t kDropSound = 339;
// How far below the entry point state 57 puts its landing mark, unless the arrival value is
// kCartArrival.
constexpr float kAltDropDepth = 64.0f;
constexpr float kAltDropSpriteY = -3.2f;
constexpr float kAltDropSpriteDepth = 15.0f;
constexpr int32_t kCartArrival = 5;
constexpr float kExitFlingX = 80.0f;
constexpr float kExitFlingY = 120.0f;
constexpr uint32_t kOnGroundFlags = kStateFlagJump;
// Shake on input (55, 58, 60).
constexpr float kShakeTime = 0.075f;
constexpr float kShakeReach = 0.1f;
// Thrown (65, 66).
constexpr float kThrownDepth = -0.75f;
// Hook (67).
constexpr float kHookHang = 1.6f;
constexpr int32_t kLineDoneState = 5;
constexpr float kHookReleaseSpeed = 24.0f;
constexpr float kHookDropSpeed = 16.0f;
constexpr float kHookRecoil = -12.5f;
constexpr float kHookRiseTime = 0.5f;
// Hidden (69) and transit (71).
constexpr float kRoomShowTime = 0.4f;
constexpr int32_t kHiddenFrames = 3;
constexpr float kTransitExitFall = -10.0f;

int32_t Arrival() { return SessionManager::Get()->m_arrivalValue; }

// The fishing line registers its state machine with its entity; its state 5 means done.
int32_t LineState(const qzEntity* line) {
    const qzComponent* found = line->FindComponent(qzStateMachine::StaticTypeId());
    // Without a state machine the answer is -1, which differs from kLineDoneState, so UpdateHooked
    // still counts such a line as holding the player.
    return found ? static_cast<const qzStateMachine*>(found)->m_state : -1;
}
}  // namespace

// A press rearms the timer, and while it runs each call gives the sprite a new random x; y and z
// are kept. With dt 0.02 and no further press, 0.075 goes to 0.055, 0.035, 0.015 and then below
// zero, so three calls shake and the fourth recentres.
void Player::ShakeSpriteOnInput(float dt) {
    if (IsLeftPressed() || IsRightPressed() || IsUpPressed() || IsDownPressed()) m_shakeTimer = kShakeTime;
    qzVec3 offset = m_pAnim->m_localOffset;
    if (m_shakeTimer > 0.0f) {
        offset.x = qzRandomRange(-kShakeReach, kShakeReach);
        m_shakeTimer -= dt;
        // The last step puts x back to zero, or the sprite would stay at its last random place.
        if (m_shakeTimer <= 0.0f) {
            m_shakeTimer = 0.0f;
            offset.x = 0.0f;
        }
    }
    m_pAnim->StoreOffset(offset);
}

void Player::AddCameraShake(float intensity, float duration) {
    tqEnv* env = GetGameEnv();
    if (env && env->m_camera) env->m_camera->AddShake(intensity, duration);
}

// The drop-ins start four unzoomed view heights above the landing point, at the same depth.
void Player::PlaceAboveView(const qzVec3& from) {
    // With a view height of 10 the player starts 40 above the point. Without a camera the height
    // is 0 and the player stays at the point itself.
    tqEnv* env = GetGameEnv();
    const float height = env && env->m_camera ? env->m_camera->GetViewHeight() : 0.0f;
    SetPosition(from.x, from.y + kDropViews * height, m_transform.m_position.z, true);
}

MovingPlatformRider* Player::FindPlatformRider() const {
    return static_cast<MovingPlatformRider*>(FindComponent(MovingPlatformRider::StaticTypeId()));
}

void Player::ReleaseHookLine() { qzEntityRef::Set(&m_hookLine, nullptr); }

// Sets up the pose, speed, gravity and collision once on entry; UpdateTransitState then runs the
// state per frame and ExitTransitState undoes what must not last. False means the state is not one
// of this group.
bool Player::EnterTransitState(int32_t state) {
    tqEnv* env = GetGameEnv();
    switch (state) {
    case 50: {
        PlayAnim("jumpRise", 1, 1.0f, false);
        m_pAnim->m_localOffset.z = kLaunchDepth;
        // An empty filter lets the launch pass through walls. State 51 inherits it and reads the
        // zero mask as "still to be freed".
        m_pPhysics->SetFilter(0, 0);
        SetGravityY(0.0f);
        const qzVec3 here = GetPosition();
        const float dx = m_walkTarget.x - here.x;
        qzVec3 direction;
        // The launch runs along one axis, never diagonally. A target 3 to the side and above gives
        // (0, 42), one 10 to the right gives (42, 0); a target at the same height within reach
        // counts as above.
        if (std::fabs(dx) <= kLaunchVerticalReach) {
            direction.y = here.y <= m_walkTarget.y ? 1.0f : -1.0f;
        } else {
            direction.x = dx > 0.0f ? 1.0f : -1.0f;
            FaceDirection(direction.x);
        }
        SetVelocity(direction * kLaunchSpeed);
        m_wind.SetEnabled(false);
        return true;
    }
    case 51:
        // Zero means "not landed yet" to UpdateLaunchLanding, so a timer left over from earlier
        // would skip the wall and touch tests.
        m_stunTimer = 0.0f;
        m_stateFlags |= kStateFlagNoFallCap;
        return true;
    case 52:
        PlayAnim("catapultFling", -1, 1.0f, false);
        // The fling starts with no sideways speed, which is also the condition UpdateCatapultUp
        // tests before it takes over the partner's velocity.
        SetVelocity(qzVec3(ApplyFacing(0.0f), kFlingUpSpeed, 0.0f));
        SetGravityY(0.5f * m_gravity);
        m_pPhysics->SetFilter(0, 0);
        return true;
    case 53:
        PlayAnim("catapultFling", -1, 1.0f, false);
        SetVelocity(qzVec3(ApplyFacing(kFlingFarSpeed), kFlingFarSpeed, 0.0f));
        m_pPhysics->SetFilter(0, 0);
        return true;
    case 54:
        PlayAnim("catapultFall", -1, 1.0f, false);
        // Has to come before PlaceAboveView, since afterwards GetPosition would give the raised
        // start point instead of the landing point.
        SetRespawnPositions(GetPosition());
        PlaceAboveView(GetPosition());
        // Without gravity the drop keeps its constant speed; UpdateTransitState restores gravity
        // on touchdown.
        m_pPhysics->m_gravity = qzVec3();
        m_pPhysics->SetFilter(0, 0);
        SetVelocityY(kDropSpeed);
        PlaySound(kDropSound);
        StartLevelMusicIfSilent();
        return true;
    case 55:
    case 58:
        PlayAnim("catapultLand", 1, 1.0f, false);
        RestoreGravity();
        m_shakeTimer = 0.0f;
        // Gives back the depth that 57 took from the sprite on entry. The lowered y stays until 58
        // is left.
        if (state == 58) m_pAnim->m_localOffset.z += kAltDropSpriteDepth;
        return true;
    case 56:
        PlayAnim("catapultFling", -1, 1.0f, false);
        // Facing comes first because ApplyFacing turns the x speed by it: this fling goes right
        // whichever way the player faced.
        FaceRight();
        SetVelocity(qzVec3(ApplyFacing(kExitFlingX), kExitFlingY, 0.0f));
        m_pPhysics->SetFilter(0, 0);
        SetInputEnabled(true);
        return true;
    case 57: {
        PlayAnim("catapultFall", -1, 1.0f, false);
        // Here m_deathPos serves as the landing mark for 57, so it is taken before the player is
        // raised. Entering at y 100 gives a mark of 36 and collision from below 39.2; with
        // kCartArrival the mark stays at 100.
        m_deathPos = GetPosition();
        if (Arrival() != kCartArrival) m_deathPos.y -= kAltDropDepth;
        PlaceAboveView(GetPosition());
        m_pPhysics->m_gravity = qzVec3();
        m_pPhysics->SetFilter(0, 0);
        SetVelocity(qzVec3(0.0f, kDropSpeed, 0.0f));
        const qzVec3 offset = m_pAnim->m_localOffset;
        m_pAnim->StoreOffset(qzVec3(offset.x, kAltDropSpriteY, offset.z - kAltDropSpriteDepth));
        PlaySound(kDropSound);
        StartLevelMusicIfSilent();
        return true;
    }
    case 59:
    case 60:
    case 61:
        // State 61 starts no animation of its own, so the current one goes on.
        if (state == 59) PlayAnim("campfireSit", -1, 1.0f, false);
        if (state == 60) PlayAnim("campfireSleep", -1, 1.0f, false);
        RestoreGravity();
        LeaveDisplacerList();
        UpdateHitMask();
        UpdateDefenseMask();
        if (state != 60) SetAfterImageOn(false);
        if (state == 60) {
            m_shakeTimer = 0.0f;
            ClearInvincibility();
        }
        return true;
    case 62: PlayAnim("getHit", -1, 1.0f, false); return true;
    case 65:
        PlayAnim("getHit", -1, 1.0f, false);
        // The throw uses m_hurtVelocity, with x relative to the facing, so both must be set before
        // this state is entered.
        SetVelocity(qzVec3(ApplyFacing(m_hurtVelocity.x), m_hurtVelocity.y, m_hurtVelocity.z));
        m_pPhysics->SetFilter(0, 0);
        m_pAnim->m_localOffset.z = kThrownDepth;
        return true;
    case 66:
        // A fall clip that is already running is not restarted, and upward speed is cut so that
        // the player does not rise in the falling pose.
        if (!m_pAnim->IsSequence("fall")) PlayAnim("fall", -1, 1.0f, false);
        if (GetVelocity().y > 0.0f) SetVelocityY(0.0f);
        m_pPhysics->SetFilter(0, 0);
        m_pAnim->m_localOffset.z = kThrownDepth;
        return true;
    case 67:
        PlayAnim("getHit", 1, 1.0f, false);
        // Run speed, boost, wind and dash are stopped because UpdateHooked places the body from
        // the line's position, and leftover movement would work against it.
        m_runSpeed = 0.0f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_speedBoost = 0.0f;
        m_wind.SetEnabled(false);
        m_dashing = 0;
        SetVelocity(qzVec3());
        LeaveDisplacerList();
        // Assumes a release by a living line; UpdateHooked clears this if the line is gone
        // instead.
        m_hookRecoil = 1;
        return true;
    case 69:
        m_pAnim->SetVisible(false);
        m_hiddenFrames = 0;
        SetAfterImageOn(false);
        return true;
    case 70:
        Deactivate();
        m_pAnim->SetVisible(false);
        // Must run before SetPosition, as it needs the old position as its start. Despite its
        // name, m_cinemaWalkSpeed acts as a time: UpdateTransitState ends the state once the time
        // in it exceeds this value.
        StartWarpTransition(GetPosition(), m_cinemaWalkTarget, 0, m_cinemaWalkSpeed);
        SetPosition(m_cinemaWalkTarget.x, m_cinemaWalkTarget.y, m_cinemaWalkTarget.z, true);
        m_forcedState = 0;
        SetAfterImageOn(false);
        return true;
    case 71: {
        PlayAnim("fall", -1, 1.0f, true);
        m_pAnim->SetVisible(true);
        m_pPhysics->SetFilter(0, 0);
        SetGravityY(0.0f);
        SetVelocity(qzVec3());
        // The follower is moved from outside during the transit, so its own speed, outside pushes,
        // wind and rail are switched off; the exit turns wind and rail on again.
        m_runSpeed = 0.0f;
        ResetExternalVelocity();
        ResetExternalVelocity();
        m_wind.SetEnabled(false);
        m_rail.SetEnabled(false);
        m_rail.Reset();
        ResetRunFlag();
        m_scrollEdgePusher.m_enabled = 0;
        if (env) env->DestroyOverlay();
        if (m_pFootSensor) m_pFootSensor->SetFilter(0, kFootSensorMask);
        if (!IsActive()) Activate();
        if (env && env->m_mode == kGameStateMode_Challenge) {
            ChallengeRunner* runner = tqEnv::FindChallengeRunner(env);
            if (runner) runner->m_holdValue = 0;
        }
        if (m_combat.m_health <= 0.0f) {
            m_combat.m_bIgnoreHits = 0;
            SetWorldPlayerReady(true);
            StartLevelMusicIfSilent();
        }
        // The rider and the marker are created on the first transit that lacks them. The exit only
        // deactivates and hides them, so later transits find and reuse the same components.
        MovingPlatformRider* rider = FindPlatformRider();
        if (!rider) {
            rider = new MovingPlatformRider();
            AddComponent(rider, true);
        }
        rider->m_active = 1;
        PlayerMarkerComponent* marker = FindComponent<PlayerMarkerComponent>();
        if (!marker) {
            marker = new PlayerMarkerComponent(this);
            AddComponent(marker, true);
        }
        marker->m_active = true;
        return true;
    }
    default: return false;
    }
}

// States with nothing to do per frame still answer true, because false is kept for states outside
// this group.
bool Player::UpdateTransitState(int32_t state, float dt) {
    tqEnv* env = GetGameEnv();
    switch (state) {
    case 51:
        UpdateLaunchLanding(dt);
        return true;
    case 52:
        UpdateCatapultUp();
        return true;
    case 53: m_viewEdgeStopper.m_reserved = 0; return true;
    case 54:
    case 57: {
        // Both drops pass through whatever lies above the mark: collision stays off until the
        // player is less than 3.2 over it. With a mark of 10 it comes back below 13.2, and the
        // landing then waits for real ground contact.
        const float landing = state == 54 ? m_lastGroundPos.y : m_deathPos.y;
        if (!IsGrounded()) {
            if (GetPosition().y - landing < kDropFilterHeight) SetPlayerCollisionFilter();
            return true;
        }
        AddCameraShake(kDropShake, kDropShakeTime);
        RequestState(state == 54 ? 55 : 58);
        SetVelocityY(0.0f);
        // Only 57 clears x as well; 54 stops just the fall.
        if (state == 57) m_pPhysics->m_velocity.x = 0.0f;
        RestoreGravity();
        PlaySound(kSlamSound);
        return true;
    }
    case 55:
    case 58:
        // The landing clip plays once and then gives way to the ground loop. Shaking and the jump
        // request wait for that loop, so input during the landing clip has no effect here.
        if (m_pAnim->IsSequence("catapultLand") && Finished(m_pAnim)) {
            // State 55 replaces the whole flag word with the jump flag, while 58 leaves the flags
            // alone and requests the jump itself, for kCartArrival only.
            if (state == 55) m_stateFlags = kOnGroundFlags;
            PlayAnim("catapultOnGround", -1, 1.0f, false);
        }
        if (m_pAnim->IsSequence("catapultOnGround")) {
            if (state == 58 && Arrival() == kCartArrival && IsButtonAPressed()) RequestState(kStateJump);
            ShakeSpriteOnInput(dt);
        }
        return true;
    case 60: ShakeSpriteOnInput(dt); return true;
    case 67:
        UpdateHooked();
        return true;
    case 69:
        // Without an environment, or until the room has run for more than 0.4 s, the player stays
        // hidden and no frames are counted.
        if (!env || !(env->m_roomTime > kRoomShowTime)) return true;
        m_hiddenFrames += 1;
        // Testing for exactly the third frame makes the restore below run once, even if the
        // requested state change takes effect later.
        if (m_hiddenFrames != kHiddenFrames) return true;
        SetVelocity(qzVec3());
        m_runSpeed = 0.0f;
        m_pAnim->SetVisible(true);
        RequestState(m_resumeState);
        m_savedVelocity = qzVec3();
        // The ladder case below overrides this with zero, since a climbing player must not be
        // pulled down.
        m_savedGravity = qzVec3(0.0f, m_gravity, 0.0f);
        if (m_resumeState == kStateRun) PlayAnim("runLoop", -1, 1.0f, false);
        else if (m_resumeState == kStateLadder) m_savedGravity = qzVec3();
        else PlayAnim("fall", -1, 1.0f, true);
        SetAfterImageOn(true);
        return true;
    case 70:
        m_pAnim->SetVisible(false);
        m_stateFlags = 0;
        if (GetTimeInState() > m_cinemaWalkSpeed) {
            TakeOverPartnerInput();
            if (m_cinemaWalkFlag) FaceLeft();
            else FaceRight();
            RequestState(kStateIdle);
            m_pAnim->SetVisible(true);
            Activate();
            SetAfterImageOn(true);
        }
        return true;
    case 71:
        // Repeated each frame as well as on entry, so a pusher switched on in mid-transit does not
        // stay on.
        m_scrollEdgePusher.m_enabled = 0;
        m_forceHits = 0;
        return true;
    case 50:
    case 56:
    case 59:
    case 61:
    case 62:
    case 65:
    case 66: return true;
    default: return false;
    }
}

// Each call handles one phase. With the timer at zero and an empty mask the body waits to be clear
// of walls; with collision back it flies on until it touches something; with the timer running it
// is stunned and then pushed off.
void Player::UpdateLaunchLanding(float dt) {
    if (m_stunTimer == 0.0f) {
        if (m_pPhysics->GetMaskBits() == 0) {
            // Still inside a wall after the room change: collide again only once the body's box is free.
            tqEnv* env = GetGameEnv();
            const qzVec3 half = m_pPhysics->GetHalfExtents();
            qzBox box;
            box.Set(GetPosition(), half.x, half.y, half.z);
            // Without a physics world nothing counts as blocking, so collision returns at once.
            const bool blocked = env && env->m_physicsWorld && env->m_physicsWorld->TestAABB(box, kLandingTestMask);
            if (!blocked) SetPlayerCollisionFilter();
        } else if (m_pPhysics->m_touchingFlags != 0) {
            m_stunTimer = kLandingStun;
            SetVelocity(qzVec3());
            AddCameraShake(kLandingShake, kLandingShakeTime);
        }
        return;
    }
    // With dt 0.06 the stun goes from 0.2 to 0.14, 0.08, 0.02 and then below zero, so the push
    // comes on the fourth call after the touch.
    m_stunTimer -= dt;
    if (m_stunTimer > 0.0f) return;
    // Set to exactly zero because the test at the top compares with 0.0f; a negative rest would
    // count as a running stun.
    m_stunTimer = 0.0f;
    // The negative x sends the player backwards: facing right gives (-4, 15).
    SetVelocity(qzVec3(ApplyFacing(kLandingPushX), kLandingPushY, 0.0f));
    RequestState(kStatePushed);
}

// The playing sequence is the sub-state: fling, wall slam, then in a challenge fall and celebrate.
// The steps are tested in order within one call, so a sequence started by one step can be picked
// up by a later one at once.
void Player::UpdateCatapultUp() {
    tqEnv* env = GetGameEnv();
    // 1. After a room change the fling carries on at the partner's speed.
    if (m_pAnim->IsSequence("catapultFling") && m_enterPrevState == kStateHidden && GetVelocity().x == 0.0f) {
        const Player* partner = FirstOtherActivePlayer();
        if (partner) SetVelocity(partner->GetVelocity());
    }
    // 2.
    if (m_pAnim->IsSequence("fall")) {
        m_pPhysics->m_velocity.x = kFallDrift;
        if (IsGrounded()) {
            m_pPhysics->m_velocity.x = 0.0f;
            PlayAnim("celebrate", -1, 1.0f, false);
        }
    }
    // 3.
    if (!m_pAnim->IsSequence("fall") && !m_pAnim->IsSequence("meteorSlam")) {
        // A player touching both sides is treated as hitting the left one. The side then sets the
        // facing, a quarter turn of the sprite and its shift towards that wall.
        const bool left = m_pPhysics->IsTouchingSide(true);
        const bool right = m_pPhysics->IsTouchingSide(false);
        if (left || right) {
            AddCameraShake(kSlamShake, kSlamShakeTime);
            PlayAnim("meteorSlam", 1, kSlamSpeed, true);
            PlaySound(kSlamSound);
            PlaySound(kSlamSoundWall);
            const float side = left ? -1.0f : 1.0f;
            FaceDirection(side);
            m_pAnim->m_rotation = side * kPi * 0.5f;
            const qzVec3 offset = m_pAnim->m_localOffset;
            m_pAnim->StoreOffset(qzVec3(side * kSlamOffset, offset.y, offset.z));
            SetVelocityY(0.0f);
        }
    }
    // 4.
    if (m_pAnim->IsSequence("meteorSlam")) {
        // The halved gravity set on entry still acts, so the vertical speed is cleared on each
        // call to hold the player at the wall until the clip ends.
        SetVelocityY(0.0f);
        if (Finished(m_pAnim)) {
            ResetSpriteOffset();
            m_pAnim->m_localOffset.z = kPlainDepth;
            FaceLeft();
            m_pAnim->m_rotation = 0.0f;
            SetVelocity(qzVec3());
            // A challenge stays in this state: the player drops under full gravity with input off,
            // and step 2 ends it with the celebration. Elsewhere the normal fall state takes over.
            if (env && env->m_mode == kGameStateMode_Challenge) {
                PlayAnim("fall", -1, 1.0f, true);
                SetGravityY(m_gravity);
                m_runSpeed = 0.0f;
                SetInputEnabled(false);
            } else {
                RequestState(kStateFall);
            }
        }
    }
}

// Runs in three stages: held by the line, released once, then flying free. The jumpRise sequence
// marks that the release has been done.
void Player::UpdateHooked() {
    // The link reads null once the line is destroyed.
    qzEntity* line = m_hookLine.Get();
    const bool hooked = line && LineState(line) != kLineDoneState;
    if (hooked) {
        const qzVec3 at = line->GetPosition();
        const qzVec3 here = GetPosition();
        const bool hanging = here.y >= at.y && here.y - at.y <= kHookHang;
        if (!hanging) PlaceAt(qzVec3(at.x, at.y - kHookHang, at.z));
        return;
    }
    if (!m_pAnim->IsSequence("jumpRise")) {
        // Released once: the line let go or is gone.
        PlayAnim("jumpRise", -1, 1.0f, false);
        // A line that let go throws the player up at 24 and passes on its facing; a vanished line
        // gives only 16 and no recoil.
        if (line) {
            SetVelocityY(kHookReleaseSpeed);
            if (line->IsFacingLeft()) FaceLeft();
            else FaceRight();
        } else {
            m_hookRecoil = 0;
            SetVelocityY(kHookDropSpeed);
        }
        // Dropped only after the line's facing has been read. From here on the link is empty, so
        // later calls go straight to the free flight below.
        ReleaseHookLine();
        return;
    }
    // The recoil goes against the facing: -12.5 when the player faces right.
    if (m_hookRecoil) m_pPhysics->m_extraVelocity.x += ApplyFacing(kHookRecoil);
    if (IsGrounded()) UpdateRunInput();
    else if (m_pAnim->GetSequenceTime() > kHookRiseTime) RequestState(kStateFall);
}

// What is undone depends on the state that follows, because some pairs hand their setup on. False
// again means a state outside this group.
bool Player::ExitTransitState(int32_t left, int32_t entered) {
    switch (left) {
    case 50:
    case 51:
        // The landing needs the launch's zero gravity and empty collision mask, so nothing is
        // restored between the two.
        if (entered == 51) return true;
        SetGravityY(m_gravity);
        ResetSpriteOffset();
        SetPlayerCollisionFilter();
        m_wind.SetEnabled(true);
        m_pAnim->m_localOffset.z = kPlainDepth;
        m_pAnim->m_rotation = 0.0f;
        return true;
    case 55:
    case 62: ResetSpriteOffset(); return true;
    case 58:
        if (Arrival() != kCartArrival) ResetHardLayerFilters(this);
        ResetSpriteOffset();
        return true;
    case 59:
    case 60:
        // The overlay is taken off the entity before it is deleted, so the entity keeps no pointer
        // to freed memory; the null keeps a second exit from deleting it again.
        if (left == 60 && m_pOverlayAnim) {
            RemoveComponent(m_pOverlayAnim);
            delete m_pOverlayAnim;
            m_pOverlayAnim = nullptr;
        }
        ResetSpriteOffset();
        RejoinDisplacerList();
        SetAfterImageOn(true);
        return true;
    case 67:
        RejoinDisplacerList();
        // Entering 67 again keeps the link, since the new hold still needs its line.
        if (entered != 67) ReleaseHookLine();
        m_wind.SetEnabled(true);
        // State 8 and the pushed state keep the sideways speed; elsewhere it would carry the
        // player on.
        if (entered != 8 && entered != kStatePushed) m_pPhysics->m_velocity.x = 0.0f;
        return true;
    case 71: {
        // Entry and update held the pusher off; this flag asks for its return instead of enabling
        // it directly.
        m_scrollEdgePusher.m_resumePending = 1;
        ClearInvincibility();
        m_pAnim->SetVisible(true);
        SetPlayerCollisionFilter();
        SetGravityY(m_gravity);
        // The follower leaves the transit already falling at 10, with no sideways speed.
        SetVelocity(qzVec3(0.0f, kTransitExitFall, 0.0f));
        m_wind.SetEnabled(true);
        m_rail.SetEnabled(true);
        MovingPlatformRider* rider = FindPlatformRider();
        if (rider) {
            rider->m_active = 0;
            rider->Hide();
        }
        if (PlayerMarkerComponent* marker = FindComponent<PlayerMarkerComponent>()) {
            marker->m_active = false;
            marker->Hide();
        }
        return true;
    }
    // Nothing is undone for these, so their settings carry over; 58, for one, builds on the sprite
    // offset that 57 leaves.
    case 52:
    case 53:
    case 54:
    case 56:
    case 57:
    case 61:
    case 65:
    case 66:
    case 69:
    case 70: return true;
    default: return false;
    }
}
