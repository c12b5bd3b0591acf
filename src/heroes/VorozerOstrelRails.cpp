// The reaper on rails and walls: the contact hooks that put it on a rail (97) or a wall (82), the grind and
// the Rail attire's slide along the ground (98), the climb, the hop over the top (83) and the let-go (102),
// the launch those moves leave behind and its air control, and the jump off a rail or a wall.
#include <algorithm>
#include <cmath>

#include "combat/HitSpark.h"
#include "heroes/VorozerOstrel.h"
#include "heroes/VorozerOstrelShared.h"
#include "objects/GrindRail.h"
#include "player/PlayerConstants.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

using vorozer::Bit;
using vorozer::NameCode;

namespace {
// At the end of a rail UpdateRailGrind still counts the hero as riding while m_timeOnRail is
// within this time, two frames at 60 a second, so boarding right at an end does not drop it at
// once.
constexpr float kRideKeepTime = 0.033333335f;
constexpr float kDashRailSpeed = 12.5f;
constexpr float kRailSparkDelay = 0.25f;
// The slide runs at the run speed plus 7, and holding forward adds up to 5 more at 13 a second, so
// the full boost takes about 0.38 s to build and as long to drain.
constexpr float kSlideExtraSpeed = 7.0f, kSlideBoostMax = 5.0f, kSlideBoostRate = 13.0f;
constexpr float kSlideBrakeHold = 0.1f, kSlideBrakeSpeed = 11.0f, kSlideBrakeTime = 0.33333334f;
// A touched body counts as a wall when it has at least one bit of kWallCategories and no bit of
// kWallRefused. The first mask includes both the spike bit 0x80 and the metal bit 0x200, so such
// walls can be grabbed too.
constexpr uint32_t kWallCategories = 0x8285, kWallRefused = 0x10800, kMetalWall = 0x200;
// A ghost platform's passable sides, and a spiked wall's category bit and side-damage bits.
constexpr uint32_t kGhostBlocksRight = 0x400000, kGhostBlocksLeft = 0x800000;
constexpr uint32_t kSpikeCategory = 0x80, kSpikeSideRight = 0x2000, kSpikeSideLeft = 0x4000;
constexpr int32_t kKickOffPeriod = 9;  // frames between two kick-off puffs of a wall slide
constexpr float kWallKick = 15.0f;
constexpr float kWallJumpSpeed = 29.5f;
constexpr float kClimbSpeed = 7.0f;
constexpr float kWallSlideSpeed = 4.0f, kWallSlideLetGo = 0.1f;
constexpr float kHopTime = 0.4f;
constexpr float kEarlyWallEnd = 0.13333334f;
constexpr uint32_t kAchievementRailTricks = 82;
constexpr uint32_t kNameCodeClimbFast = 161, kNameCodeClimbFaster = 162;
constexpr uint32_t kNameCodeHighJump = 157, kNameCodeHigherJump = 158;
constexpr uint32_t kNameCodeWallSlide = 244;
constexpr int32_t kSoundGrindLoop = 711, kSoundRailSlash = 691, kSoundRailSlashRegen = 697,
                  kSoundChargedRailSlash = 663, kSoundRailJump = 677, kSoundRailTrick = 678;
constexpr int32_t kSoundGrab = 370, kSoundClimbLoop = 692, kSoundKickOff = 689, kSoundHop = 690,
                  kSoundLetGo = 313, kSoundWallJumpMetal = 325;

// The push rates of the rider, and the giant battle's.
struct RailPush {
    // forward and back are rates per second applied to the listener's m_speedBonus; the two Max
    // values are the limits it is clamped to in each direction.
    float forward, forwardMax, back, backMax;
};
constexpr RailPush kRailPush{4.0f, 4.0f, 5.0f, 5.0f};
constexpr RailPush kGiantRailPush{4.9f, 4.65f, 5.2f, 5.2f};

// Zero counts as positive, so callers that need to tell a standing speed from a moving one test
// for zero themselves.
float SignOf(float v) { return v < 0.0f ? -1.0f : 1.0f; }

bool PlayingAny(const VorozerOstrel& r, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (r.Playing(n)) return true;
    }
    return false;
}

// The rail trick of the held direction: down trick 2, up trick 1 (each with its sound); with neither, trick 3
// when asked for a default.
void PlayHeldRailTrick(VorozerOstrel& r, bool orDefault) {
    // Down is tested first and wins when both directions are held. The default trick 3 plays
    // without the trick sound.
    if (r.IsDownHeld()) {
        r.PlayAnim("railGrindTrick2", -1, 1.0f, true);
        r.PlaySound(kSoundRailTrick);
    } else if (r.IsUpHeld()) {
        r.PlayAnim("railGrindTrick1", -1, 1.0f, true);
        r.PlaySound(kSoundRailTrick);
    } else if (orDefault) {
        r.PlayAnim("railGrindTrick3", -1, 1.0f, true);
    }
}

// The two name codes multiply: either alone gives 1.33 or 2, both together 2.66.
float JumpScale() {
    float scale = NameCode(kNameCodeHighJump) ? 1.33f : 1.0f;
    if (NameCode(kNameCodeHigherJump)) scale *= 2.0f;
    return scale;
}
}  // namespace

const char* VorozerOstrel::RailAnim(int32_t row, int32_t column, bool downHeld) {
    static const char* const kTable[3][3] = {{"railGrind", "railGrindFWD", "railGrindBack"},
                                             {"railGrindUp", "railGrindUpFWD", "railGrindUpBack"},
                                             {"railGrindDown", "railGrindDownFWD", "railGrindDownBack"}};
    // Row is the slope (0 flat, 1 rising, 2 falling) and column the push (0 none, 1 forward, 2
    // back), so row 2 with column 1 gives "railGrindDownFWD". The down press has its own pose only
    // in the flat, unpushed cell, and must be tested before the table is read.
    if (row == 0 && column == 0 && downHeld) return "railGrindDownPress";
    return kTable[std::clamp(row, 0, 2)][std::clamp(column, 0, 2)];
}

// Frames between two sparks: 6 when pushing forward, 12 when pushing back, 8 otherwise. Both rail
// updates use the result as a divisor, so it must not become zero.
int32_t VorozerOstrel::SparkPeriod(int32_t column) { return column == 1 ? 6 : column == 2 ? 12 : 8; }

// ---------------------------------------------------------------------------------------------------------------
// The contact step's hooks.

void VorozerOstrel::UpdatePhysicsContacts(float dt) {
    // The base step runs first, then three things follow in order: a rail the listener has caught
    // takes the hero, the kick speed decays, and a wall may be grabbed. A caught rail returns
    // early, so it wins over a wall touched in the same step.
    Player::UpdatePhysicsContacts(dt);
    qzPhysicsCharacter* body = GetBody();
    if (!body) return;
    const int32_t state = GetState();
    if (m_rail.GetRail() && state != kStateRailGrind) {
        // Speed from the air is dropped here because on the rail the listener moves the hero; what
        // should carry over travels in m_launchSpeed or m_dashBounceFacing, which EnterRail reads.
        SetVelocity(qzVec3());
        body->ClearExtraVelocity();
        m_stateFlags &= kKeptStateFlags;
        RequestState(kStateRailGrind);
        return;
    }
    const uint8_t touching = body->m_touchingFlags;
    // The kick decays, unless it is held against the wall it pushes toward.
    if (m_kickSpeed > 0.0f && !((touching & kTouching_Right) && IsRightHeld())) {
        // The decay goes by calls and not by dt, and anything down to 0.7 is cut to zero: 0.75
        // becomes 0.65 and so 0. The negative side mirrors this.
        m_kickSpeed -= 0.1f;
        if (m_kickSpeed <= 0.7f) m_kickSpeed = 0.0f;
    } else if (m_kickSpeed < 0.0f && !((touching & kTouching_Left) && IsLeftHeld())) {
        m_kickSpeed += 0.1f;
        if (m_kickSpeed >= -0.7f) m_kickSpeed = 0.0f;
    }
    // Bit 31 is the permission to grab a wall. EnterLaunchFall, the launched jumps and the later
    // part of the hop set it; without it the rest of this hook does nothing.
    if (!(m_stateFlags & Bit(31))) return;
    float direction = 0.0f;
    auto wall = [](uint32_t categories) { return (categories & kWallCategories) && !(categories & kWallRefused); };
    // A grab needs the facing, the touched side and the held or just pressed direction to agree,
    // so brushing a wall while steering elsewhere does not start a climb.
    if (IsFacingRight() && (touching & kTouching_Right) && (IsRightHeld() || IsRightPressed()) &&
        wall(body->m_touchedCategoriesRight)) {
        direction = 1.0f;
    } else if (IsFacingLeft() && (touching & kTouching_Left) && (IsLeftHeld() || IsLeftPressed()) &&
               wall(body->m_touchedCategoriesLeft)) {
        direction = -1.0f;
    }
    if (direction == 0.0f) return;
    const qzVec3 half = body->GetHalfExtents();
    const qzVec3 at = GetPosition();
    tqEnv* env = GetGameEnv();
    if (env && env->m_physicsWorld) {
        qzBox probe;
        // The probe sits 0.2 ahead and near the top of the body. When it meets nothing the body
        // collides with, only the lower part touches, and there is nothing for the hands to hold.
        probe.Set(qzVec3(at.x + 0.2f * direction, at.y + half.y - 0.4f, 0.0f), half.x, 0.7f, 1.0f);
        if (!env->m_physicsWorld->TestAABB(probe, body->GetMaskBits())) return;
    }
    // A climb may not start when the point 2 units above the hero is already above the camera's
    // view.
    if (env && env->m_camera && env->m_camera->IsAboveView(at + qzVec3(0.0f, 2.0f, 0.0f), 0.0f, 1.0f)) return;
    m_runSpeed = 0.0f;
    // The mask drops bits 0 to 6, 10, 11, 16 and 31, and bit 19 is added. With bit 31 gone this
    // hook cannot ask for the climb a second time until a state grants it again.
    m_stateFlags = (m_stateFlags & 0x7ffef380u) | Bit(19);
    SetVelocity(qzVec3());
    body->ClearExtraVelocity();
    RequestState(kStateWallClimb);
}

// Carries the launch left by a wall (kind 0), a grind (1) or a slide (2), with kind 3 steered
// freely. Each call ages m_launchSpeed by drag and steering, then adds it to the body's extra
// velocity, until it is no faster than the run and its window is over. Bit 16, cleared when a
// launched jump or fall starts, comes back once the launch is spent.
void VorozerOstrel::UpdateLaunchAirControl(float dt) {
    if (m_launchKind == 1 || m_launchKind == 2) {
        const float played = m_pAnim ? m_pAnim->GetSequenceTime() : 0.0f;
        // A trick is credited after 0.4 s of its animation. Trick 3 is the filler, so a held
        // direction may replace it at any moment, and its credit must be taken before that swap.
        if (Playing("railGrindTrick3")) {
            if (played >= 0.4f) m_railTrickBits |= Bit(4);
            PlayHeldRailTrick(*this, false);
        } else if (Playing("railGrindTrick2") && played >= 0.4f) {
            m_railTrickBits |= Bit(2);
        } else if (Playing("railGrindTrick1") && played >= 0.4f) {
            m_railTrickBits |= Bit(1);
        }
        // The bits gather over several jumps, as nothing here clears them; the unlock is asked for
        // on each call while all three are set.
        if ((m_railTrickBits & (Bit(1) | Bit(2) | Bit(4))) == (Bit(1) | Bit(2) | Bit(4))) {
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
                queue->UnlockAchievement(kAchievementRailTricks, 0.0f);
            }
        }
    }
    if (m_launchSpeed == 0.0f) {
        m_stateFlags |= Bit(16);
        return;
    }
    m_launchTime += dt;
    // EnterLaunchJump sets this timer to 0 to start a wall jump's boost, which holds the upward
    // speed for the first twelfth of a second. A negative timer means no boost.
    if (m_boostTimer >= 0.0f) {
        m_boostTimer += dt;
        if (m_boostTimer <= 1.0f / 12.0f) SetVelocityY(kWallJumpSpeed);
    }
    struct Kind {
        // drag and steer are speed lost or gained per second, dragAfter is when drag begins, and
        // window is how long the launch lasts even when it is slower than the run.
        float drag, steer, dragAfter, window;
    };
    // Take kind 1 launched at 12 with a run speed of 9 and nothing held: it keeps 12 until 0.75 s,
    // then loses 6.5 a second and reaches 9 about 0.46 s later. As the 0.733 s window is over by
    // then, the launch ends there.
    static const Kind kKinds[4] = {{6.5f, 2.0f, 0.0f, 0.0f},
                                   {6.5f, 13.0f, 0.75f, 0.73333335f},
                                   {13.0f, 42.0f, 0.2f, 0.36666667f},
                                   {6.5f, 42.0f, 0.36666667f, 0.73333335f}};
    const int32_t kind = std::clamp(m_launchKind, 0, 3);
    Kind k = kKinds[kind];
    if (kind == 0 && NameCode(kNameCodeWallSlide)) k.steer = 25.0f;
    const float sign = SignOf(m_launchSpeed);
    const bool heldWith = (sign > 0.0f && IsRightHeld()) || (sign < 0.0f && IsLeftHeld());
    const bool heldAgainst = (sign > 0.0f && IsLeftHeld()) || (sign < 0.0f && IsRightHeld());
    // Kind 3 is spared its drag while the launch's own direction is held; the other kinds drag
    // whatever is held.
    const bool drags = kind == 3 ? m_launchTime > k.dragAfter && !heldWith : m_launchTime >= k.dragAfter;
    auto towardZero = [&](float amount) {
        // The speed stops at zero and does not cross it: 0.05 less 0.1 would be -0.05, whose sign
        // differs, so the result is 0.
        const float next = m_launchSpeed - sign * amount;
        m_launchSpeed = SignOf(next) == sign ? next : 0.0f;
    };
    if (drags) towardZero(k.drag * dt);
    const float run = m_tuning[0];
    if (kind == 3) {
        // Kind 3 may be steered through zero and back the other way, within the run speed. The
        // other kinds can only be slowed by holding against them.
        if (IsRightHeld()) m_launchSpeed += k.steer * dt;
        if (IsLeftHeld()) m_launchSpeed -= k.steer * dt;
        m_launchSpeed = std::clamp(m_launchSpeed, -run, run);
    } else if (heldAgainst && m_launchSpeed != 0.0f) {
        towardZero(k.steer * dt);
    }
    float window = k.window;
    // Kind 0 normally has no window, so a launch no faster than the run ends on its first call. A
    // jump under either climbing name code gets 0.367 s instead.
    if (kind == 0 && GetState() == kStateJump && (NameCode(kNameCodeClimbFast) || NameCode(kNameCodeClimbFaster))) {
        window = 0.36666667f;
    }
    qzPhysicsCharacter* body = GetBody();
    if (m_launchSpeed != 0.0f && (std::fabs(m_launchSpeed) > run || m_launchTime < window)) {
        // Against a wall the push is skipped but the launch is kept, so it goes on if the wall
        // ends while time or speed remains.
        const bool blocked = body && body->IsTouchingX(m_launchSpeed);
        if (!blocked && body) {
            float speed = m_launchSpeed;
            if (m_stateMachine.m_prevState == kStateWallClimb) {
                // Straight after a climb the climbing name codes speed up the push without
                // touching m_launchSpeed, so drag and the end test still work on the plain value.
                // Both codes together give a factor of 4.5.
                if (NameCode(kNameCodeClimbFast)) speed *= 1.5f;
                if (NameCode(kNameCodeClimbFaster)) speed *= 3.0f;
            }
            body->m_extraVelocity.x += speed;
        }
        return;
    }
    // The last push hands over at run speed in the facing direction, so the hero does not stall
    // for a frame between launch and ordinary air control.
    if (body) body->m_extraVelocity.x += kind == 3 ? m_launchSpeed : ApplyFacing(run);
    m_launchSpeed = 0.0f;
    m_stateFlags |= Bit(16);
    // A slide's launch drops its kind here and with it the trick poses; a grind's kind 1 stays, so
    // its tricks still count after the speed is spent.
    if (kind == 2) {
        m_launchKind = 0;
        m_launchTime = 0.0f;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The grind (97) and the slide (98).

namespace {
void RailSpark(VorozerOstrel& r, float depth, const qzVec3& offset) {
    tqEnv* env = r.GetGameEnv();
    // The burst counter goes up even when no spark can be spawned, so it counts calls and not
    // sparks on screen.
    ++r.m_sparkBurst;
    if (!env || !env->GetRootEntity()) return;
    qzVec3 at = r.GetPosition() + offset;
    if (qzAnimComponent* anim = r.GetAnim()) at = at + qzVec3(anim->m_localOffset.x, anim->m_localOffset.y, 0.0f);
    at.z = depth + 0.2f;
    // The spark's direction is opposite to the facing, so it trails behind the hero.
    qzEntity::AddChild(env->GetRootEntity(), new HitSpark(env, at, r.IsFacingRight() ? -1.0f : 1.0f, 1, 0.0f));
}
}  // namespace

// Shared entry of the grind and the slide. The facing has to be settled before RailSpark, which
// reads it, and the listener's ride speed before its next update.
static void EnterRail(VorozerOstrel& r, int32_t state) {
    r.m_stateFlags = 0x400080;
    // A slash already under way, or the forward pose, carries on across the change of state;
    // anything else is replaced by the plain grind pose.
    if (!PlayingAny(r, {"slashStanding", "slashRail", "chargeSlashStanding", "chargeSlashRail", "railGrindFWD"})) {
        r.PlayAnim("railGrind", 1, 1.0f, false);
    }
    if (!r.m_sound.IsPlaying(kSoundGrindLoop)) r.PlaySound(kSoundGrindLoop);
    r.SetVelocity(qzVec3());
    if (qzPhysicsCharacter* body = r.GetBody()) body->ClearExtraVelocity();
    RailListener& rail = r.m_rail;
    if (state == VorozerOstrel::kStateRailGrind) {
        if (rail.IsRidingReversed()) r.FaceLeft();
        else r.FaceRight();
        if (r.m_stateMachine.m_prevState == VorozerOstrel::kStateDashSlash) {
            const float railSpeed = rail.GetSignedSpeed();
            const float dash = r.m_dashBounceFacing.x;
            // A dash along the rail's own direction keeps the rail's speed; against it, the dash
            // replaces the speed. With a rail speed of 14, a dash facing of 1 keeps 14, while -1
            // gives -12.5.
            rail.m_rideVelocity.x = SignOf(railSpeed) == SignOf(dash) ? railSpeed : dash * kDashRailSpeed;
        } else if (r.m_launchSpeed != 0.0f) {
            // A launch from an earlier rail or wall becomes the new ride speed, so jumping from
            // rail to rail keeps its pace.
            rail.m_rideVelocity.x = r.m_launchSpeed;
        }
    }
    const float depth = rail.GetRailDepth();
    if (qzAnimComponent* anim = r.GetAnim()) {
        // The depth offset follows the rail while the state lasts; ExitRail sets it back to 1.
        anim->m_localOffset.z = depth - 0.1f;
        anim->Update(0.0f);
    }
    RailSpark(r, depth, qzVec3());
    // Touching a rail renews what a landing would: among others the climb count, which
    // EnterLaunchJump reads to choose its jump.
    r.ResetRunFlag();
    r.m_kickSpeed = 0.0f;
    r.m_airCurioUsed = 0;
    r.m_wallClimbCount = 0;
    r.m_railColumn = 0;
    if (r.IsAttire(VorozerOstrel::kAttireRail)) r.RefreshPalette();
    // Only a grind outside the giant battle moves the last safe position; a slide leaves it alone.
    if (state == VorozerOstrel::kStateRailGrind && !r.m_giantBattle) r.m_lastSafePos = r.GetPosition();
}

namespace {
// A slash on the rail or the slide: buffers, cancel, the slash wave at frame 1.
bool RailSlashPlaying(VorozerOstrel& r, bool slideOnly) {
    // Answers whether a slash is still running and, if so, does its work for this frame: it opens
    // the jump and attack buffers, and bit 3, as the animation's properties allow. The slide knows
    // only the plain slash.
    const bool playing = slideOnly ? r.Playing("slashRail")
                                   : PlayingAny(r, {"slashRail", "slashStanding", "chargeSlashStanding",
                                                    "chargeSlashRail"});
    if (!playing) return false;
    r.m_stateFlags &= ~Bit(3);
    qzAnimComponent* anim = r.GetAnim();
    if (anim->GetPropertyBool("buffer")) r.CapJumpBuffer();
    if (anim->GetPropertyBool("bufferAttack")) r.CapAttackBuffer();
    if (anim->GetPropertyBool("cancel")) r.m_stateFlags |= Bit(3);
    // A frame can last several updates, so the new-frame test keeps the wave to one per slash.
    if ((r.m_attireFlags & VorozerOstrel::kAttireRegenerates) && anim->IsNewFrame() && anim->GetFrameIndex() == 1) {
        r.SpawnSlashProjectile(true);
    }
    return true;
}

// The hit is filled in completely before SetupAttackShape takes it, and the extra mask bit is
// added after that call to what it has set up. A scale of 2 doubles only the damage; the
// regenerating attire adds hit flags and replaces only the plain slash's sound.
void RailSlash(VorozerOstrel& r, const char* anim, float scale, int32_t sound, uint32_t extraShapeFlag) {
    r.UpdateHitMask();
    HitDesc hit = HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 3, 0.1333f, 1.0f, 0);
    hit.damage *= scale;
    hit.flags |= 0x200000;
    if (r.m_attireFlags & VorozerOstrel::kAttireRegenerates) {
        hit.flags |= 0x2000400;
        sound = sound == kSoundRailSlash ? kSoundRailSlashRegen : sound;
    }
    r.SetupAttackShape(hit, false);
    if (extraShapeFlag) r.m_combat.AddAttackMask(extraShapeFlag);
    r.PlayAnim(anim, 1, 1.0f, true);
    r.PlaySound(sound);
}
}  // namespace

// One frame of the grind: leave the rail if it has ended, then walls, slashes, the launch kept for
// a jump, the rider's push, pose and sparks. The early returns matter, as each has already asked
// for another state.
static void UpdateRailGrind(VorozerOstrel& r, float dt) {
    RailListener& rail = r.m_rail;
    qzPhysicsCharacter* body = r.GetBody();
    const float facing = r.IsFacingLeft() ? -1.0f : 1.0f;
    const bool onRail = rail.GetRail() && (!rail.IsAtRailEnd() || rail.m_timeOnRail <= kRideKeepTime);
    if (!onRail) {
        // The launch stored by SetLaunch on an earlier frame is applied at once here, so the speed
        // does not drop out on the frame the rail is left.
        r.UpdateLaunchAirControl(dt);
        // Just off a slide's take-off the listener may still catch a rail it overlaps: wait one frame for it.
        if (rail.m_attachOnOverlap) {
            rail.m_attachOnOverlap = 0;
            return;
        }
        if (!r.IsGrounded()) {
            // The coyote time still allows a jump just past the end. The rail's last slope sets
            // the vertical speed: 18 off a rising rail, -5 off a falling one, 5 off a flat one.
            r.m_coyoteTimer = Player::kCoyoteTime;
            const float slope = rail.m_rideDirection.y;
            r.SetVelocityY(slope > 0.0f ? 18.0f : slope < 0.0f ? -5.0f : 5.0f);
            r.RequestState(r.Playing("slashRail")         ? int32_t(VorozerOstrel::kStateAirSlash)
                           : r.Playing("chargeSlashRail") ? int32_t(VorozerOstrel::kStateChargeSlashGround)
                                                          : int32_t(Player::kStateFall));
        } else if (r.IsAttire(VorozerOstrel::kAttireRail)) {
            r.RequestState(VorozerOstrel::kStateRailSlide);
        } else {
            const float ride = rail.m_rideVelocity.x;
            // Landing straight into a run, the leftover launch speed comes first and the ride
            // speed second. The launch is then cleared so it is not added on top of the run.
            if (r.m_launchSpeed != 0.0f) r.m_runSpeed = r.m_launchSpeed;
            else if (ride != 0.0f) r.m_runSpeed = ride;
            r.m_launchSpeed = 0.0f;
            if (r.Playing("slashRail")) r.RequestState(VorozerOstrel::kStateSlash);
            else if (r.Playing("chargeSlashRail")) r.RequestState(VorozerOstrel::kStateChargeSlashGround);
            else r.RequestState(Player::kStateRun);
        }
        return;
    }
    // 1-2. Walls.
    if (body && body->IsTouchingX(facing)) {
        // A wall ahead throws the hero off, 14 back and 24 up. The listener is reset as well,
        // since a rail still attached would make UpdatePhysicsContacts ask for the grind again.
        r.m_launchSpeed = 0.0f;
        rail.Reset();
        r.ClearLaunch();
        r.SetVelocity(qzVec3(facing * -14.0f, 24.0f, 0.0f));
        r.RequestState(Player::kStatePushed);
        return;
    }
    // A wall behind only stops a ride that is going backwards into it; the hero stays on the rail.
    if (body && body->IsTouchingX(-facing) && SignOf(rail.m_rideVelocity.x) != facing) rail.m_rideVelocity.x = 0.0f;
    // 3-4. Slashes.
    bool slashStarted = false;
    const bool slashing = RailSlashPlaying(r, false);
    if (!slashing && !(r.m_disableFlags & 1u)) {
        // The charged slash comes on release after 1.33 s of holding, and is tested before the
        // buffered one. Clearing the attack buffer keeps the same press from also starting a plain
        // slash.
        if (r.IsAttire(VorozerOstrel::kAttireStriker) && !r.IsButtonBHeld() && r.m_inputEnabled &&
            r.m_chargeHeld >= 1.3333334f) {
            r.m_attackBuffer = 0;
            r.m_chargeHeld = 0.0f;
            RailSlash(r, "chargeSlashRail", 2.0f, kSoundChargedRailSlash, 0);
            slashStarted = true;
        } else if (r.m_attackBuffer > 0 && r.m_inputEnabled) {
            r.m_attackBuffer = 0;
            // With the soul lantern out the attack belongs to its shots.
            if (r.m_soulShotLauncher.IsBusy()) {
                r.FireSoulShots();
            } else {
                RailSlash(r, "slashRail", 1.0f, kSoundRailSlash, 0);
                slashStarted = true;
            }
        }
    }
    // 5. The grind may be cancelled by a jump once it has run four frames.
    if (r.GetTimeInState() <= 4.0f * (1.0f / 60.0f) + 1e-4f || slashStarted) r.CapJumpBuffer();
    else r.m_stateFlags |= Bit(3);
    // 6. The speed a jump keeps: the ride's, never below the run with the rail, the run the rail's way against
    // it. The ride itself is the listener's.
    const float run = r.m_tuning[0];
    const float railSpeed = rail.GetSignedSpeed();
    float speed = rail.m_rideVelocity.x;
    // With a run of 9 and the rail going right: a ride of 12 is kept, a ride of 6 is raised to 9,
    // and a ride of -4 or 0 becomes 9. This is stored on each frame, so a jump finds it ready.
    if (SignOf(speed) == SignOf(railSpeed) && speed != 0.0f) {
        if (std::fabs(speed) < run) speed = SignOf(speed) * run;
    } else {
        speed = SignOf(railSpeed) * run;
    }
    r.SetLaunch(1, speed);
    // 7. The rider's push.
    const RailPush push = r.m_giantBattle ? kGiantRailPush : kRailPush;
    float& p = rail.m_speedBonus;
    // Right raises the bonus and left lowers it whichever way the hero rides; only the pose's
    // column is turned round for a reversed ride.
    const bool reversed = rail.IsRidingReversed();
    int32_t column = 0;
    if (r.IsRightHeld()) {
        column = reversed ? 2 : 1;
        float f = push.forward;
        if (r.m_giantBattle && p < 1.0f) f += 2.0f;
        // Changing direction drops the old bonus at once: from -3, one frame of right at 4 a
        // second gives about -2.93, which the max lifts to 0. In the giant battle the first unit
        // builds faster, at 6.9 a second.
        p = std::max(0.0f, p + dt * f);
    } else if (r.IsLeftHeld()) {
        column = reversed ? 1 : 2;
        p = std::min(0.0f, p - dt * push.back);
    } else {
        // With nothing held the bonus returns to zero at four times the forward rate, 16 a second,
        // so a full 4 is gone in a quarter of a second.
        const float step = dt * push.forward * 4.0f;
        p = p > 0.0f ? std::max(0.0f, p - step) : std::min(0.0f, p + step);
    }
    p = std::clamp(p, -push.backMax, push.forwardMax);
    r.m_railColumn = column;
    // 8-9. Facing and the animation.
    if (reversed) r.FaceLeft();
    else r.FaceRight();
    const float slope = rail.m_rideDirection.y;
    const int32_t row = slope > 0.0f ? 1 : slope < 0.0f ? 2 : 0;
    const float sparkY = row == 1 ? 0.4f : row == 2 ? -0.4f : 0.0f;
    // A slash keeps its own animation; the pose is chosen again once it is over.
    if (!slashStarted && !slashing) {
        const char* anim = VorozerOstrel::RailAnim(row, column, r.IsDownHeld());
        if (!r.Playing(anim)) r.PlayAnim(anim, -1, 1.0f, false);
        if (r.GetAnim()) r.GetAnim()->Update(0.0f);
    }
    // 10. Sparks.
    tqEnv* env = r.GetGameEnv();
    // Sparks follow the environment's frame count, with the hero's own counter, advanced in
    // UpdateRailWallOrScripted, as the fallback.
    const uint64_t frame = env ? env->m_frameCount : uint64_t(r.m_frameCounter);
    if (r.GetTimeInState() > kRailSparkDelay && frame % uint64_t(VorozerOstrel::SparkPeriod(column)) == 0) {
        RailSpark(r, rail.GetRailDepth(), qzVec3(r.ApplyFacing(1.6f), sparkY, 0.0f));
    }
}

// One frame of the Rail attire's slide: catch a rail or fall when the ground ends, then braking,
// walls, slash or boost, and last the speed. The speed is also stored as launch kind 2 for a jump
// to use.
static void UpdateRailSlide(VorozerOstrel& r, float dt) {
    RailListener& rail = r.m_rail;
    qzPhysicsCharacter* body = r.GetBody();
    if (!r.IsGrounded()) {
        r.UpdateLaunchAirControl(dt);
        r.m_coyoteTimer = Player::kCoyoteTime;
        // The listener is updated right here with no delay and no elapsed time, so a rail that
        // begins where the ground ends is caught in the same frame, before a fall is asked for.
        rail.m_reattachDelay = 0.0f;
        rail.m_attachOnOverlap = 1;  // the left-rail byte: any rail overlapping the feet catches the hero
        rail.Update(0.0f);
        if (rail.GetRail()) {
            r.RequestState(VorozerOstrel::kStateRailGrind);
            return;
        }
        r.SetVelocityY(5.0f);
        r.RequestState(r.Playing("slashRail") ? int32_t(VorozerOstrel::kStateAirSlash) : int32_t(Player::kStateFall));
        return;
    }
    const float facing = r.IsFacingLeft() ? -1.0f : 1.0f;
    // 1. Braking.
    if (r.Playing("railGrindUp")) {
        // The "railGrindUp" animation itself marks braking; no other flag does. The tween eases
        // the speed from 11 to 0 over a third of a second, and the launch is cleared so a jump out
        // of the brake carries none.
        r.m_stateTween.Advance(dt);
        const float speed = (1.0f - r.m_stateTween.m_value) * kSlideBrakeSpeed * facing;
        if (body) body->m_extraVelocity.x += speed;
        r.m_runSpeed = speed;
        r.m_stateFlags |= Bit(4) | Bit(10);
        r.ClearLaunch();
        if (r.m_stateTween.IsDone()) r.RequestState(Player::kStateIdle);
        return;
    }
    // 2. A wall ahead.
    if (body && body->IsTouchingX(facing)) {
        // A milder throw than on the rail, 8 back and 20 up; the boost is lost too, so the next
        // slide builds it anew.
        r.m_launchSpeed = 0.0f;
        r.m_slideBoost = 0.0f;
        r.ClearLaunch();
        r.SetVelocity(qzVec3(facing * -8.0f, 20.0f, 0.0f));
        r.RequestState(Player::kStatePushed);
        return;
    }
    const bool backHeld = facing > 0.0f ? r.IsLeftHeld() : r.IsRightHeld();
    const bool forwardHeld = facing > 0.0f ? r.IsRightHeld() : r.IsLeftHeld();
    // Letting go for one frame starts the count again, so short taps back do not add up to a
    // brake.
    if (backHeld) r.m_awayHoldTime += dt;
    else r.m_awayHoldTime = 0.0f;
    int32_t column = 0;
    if (RailSlashPlaying(r, true)) {
        // 3. The slash runs on.
    } else if (r.m_inputEnabled && r.m_attackBuffer > 0 && !(r.m_disableFlags & 1u)) {
        r.m_attackBuffer = 0;
        RailSlash(r, "slashRail", 1.0f, kSoundRailSlash, 0x10);
    } else if (backHeld && r.m_awayHoldTime >= kSlideBrakeHold - 1e-5f) {
        // 4. Braking starts after a tenth of a second of holding back.
        r.PlayAnim("railGrindUp", -1, 1.0f, true);
        r.m_stateTween.m_start = 0.0f;
        r.m_stateTween.m_change = 1.0f;
        r.m_stateTween.Init(qzTween::kSine * 4 + qzTween::kOut, kSlideBrakeTime);
        column = 2;
    } else {
        // 5. The boost.
        const char* anim;
        if (forwardHeld) {
            // Only forward builds the boost; every frame without it, even in neutral, drains it at
            // the same rate.
            r.m_slideBoost += dt * kSlideBoostRate;
            anim = "railGrindFWD";
            column = 1;
        } else {
            r.m_slideBoost -= dt * kSlideBoostRate;
            anim = r.IsDownHeld() ? "railGrindDownPress" : "railGrind";
        }
        r.m_slideBoost = std::clamp(r.m_slideBoost, 0.0f, kSlideBoostMax);
        if (!r.Playing(anim)) r.PlayAnim(anim, -1, 1.0f, false);
        r.UpdateHitMask();
    }
    r.m_railColumn = column;
    // 6.
    if (r.GetTimeInState() <= 4.0f * (1.0f / 60.0f) + 1e-4f) r.CapJumpBuffer();
    else r.m_stateFlags |= Bit(3);
    // 7. The slide's speed.
    float speed = (r.m_tuning[0] + kSlideExtraSpeed + r.m_slideBoost) * facing;
    if (NameCode(VorozerOstrel::kNameCodeFastRails) && r.m_inputEnabled) speed *= 2.0f;
    // With a run of 9 and a full boost the speed is 9 + 7 + 5 = 21, or 42 with the fast rails name
    // code. The same value moves the body now and is kept for the jump.
    r.SetLaunch(2, speed);
    if (body) body->m_extraVelocity.x += speed;
    // 8.
    tqEnv* env = r.GetGameEnv();
    const uint64_t frame = env ? env->m_frameCount : uint64_t(r.m_frameCounter);
    if (r.GetTimeInState() > kRailSparkDelay && frame % uint64_t(VorozerOstrel::SparkPeriod(column)) == 0) {
        RailSpark(r, rail.GetRailDepth(), qzVec3(r.ApplyFacing(1.6f), 0.0f, 0.0f));
    }
}

static void ExitRail(VorozerOstrel& r, int32_t left) {
    // Only the grind lets go of its rail here. A slide may be ending because UpdateRailSlide has
    // just caught a rail, and a reset would lose it before the grind begins.
    if (left == VorozerOstrel::kStateRailGrind) r.m_rail.Reset();
    r.m_sound.StopByKey(kSoundGrindLoop, false);
    if (qzAnimComponent* anim = r.GetAnim()) anim->m_localOffset.z = 1.0f;
}

// ---------------------------------------------------------------------------------------------------------------
// The wall: climb (82), hop (83), let go (102), and the jumps off a rail or a wall.

static float ClimbRate() {
    // The faster code replaces the fast one here, so the rate is at most 3.
    return NameCode(kNameCodeClimbFaster) ? 3.0f : NameCode(kNameCodeClimbFast) ? 1.5f : 1.0f;
}

// Sets up everything the climb borrows: gravity off, two extra collision mask bits and a launch
// away from the wall held ready. ExitWallClimb gives these back, so a change to one needs the same
// in the other.
static void EnterWallClimb(VorozerOstrel& r) {
    ++r.m_wallClimbCount;
    r.m_stateFlags = 0x400048;
    r.PlayAnim("wallClimb", 1, ClimbRate(), true);
    // Facing right this stores -15. It does nothing while climbing; if a jump follows,
    // ExitWallClimb keeps it and EnterLaunchJump turns the hero to match it.
    r.SetLaunch(0, r.ApplyFacing(-kWallKick));
    r.SetVelocityY(0.0f);
    r.SetGravityY(0.0f);
    r.PlaySound(kSoundGrab);
    r.m_combat.SetAttackMask(0);
    r.m_stateTimer = 0.0f;
    r.m_slideBoost = 0.0f;
    r.m_kickSoundPlayed = 0;
    r.m_awayHoldTime = 0.0f;
    r.m_wallRise = 0.0f;
    r.m_stateTween.m_start = 0.0f;
    r.m_stateTween.m_change = 1.0f;
    r.m_stateTween.Init(qzTween::kSine * 4 + qzTween::kOut, 0.25f);
    if (qzPhysicsCharacter* body = r.GetBody()) body->AddMaskBits(0x80000 | 0x20000);
    r.m_curioReady = 0;
    ++SaveManager::Get()->GetActiveRecord().rStats[VorozerOstrel::kWallClimbStatistic];
    if (NameCode(kNameCodeWallSlide)) {
        if (qzAnimComponent* anim = r.GetAnim()) {
            // Under this name code the hero slides down in one held pose: with the animation's
            // speed at 0 it stays on frame 7, and UpdateWallClimb skips its climbing branches.
            anim->SetFrame(7);
            anim->m_speed = 0.0f;
        }
        r.m_stateFlags |= Bit(4);
    }
}

// The bodies of a wall in a box 0.1 ahead of the hero (or behind it), up by upOffset. A ghost platform whose
// passable side faces the hero is no wall; with touchGhosts every other ghost platform hears of the touch (it
// shows itself).
struct WallBodies {
    qzPhysicsComponent* found[qzAabbQueryResult::kMaxFound] = {};
    uint32_t count = 0;
};

// Returns an empty result when the environment, its physics world or the body is absent, so
// callers read that as no wall.
static WallBodies WallAt(VorozerOstrel& r, float aheadX, float upOffset, float halfHeight, uint32_t categories,
                         bool touchGhosts) {
    WallBodies wall;
    tqEnv* env = r.GetGameEnv();
    qzPhysicsCharacter* body = r.GetBody();
    if (!env || !env->m_physicsWorld || !body) return wall;
    const qzVec3 half = body->GetHalfExtents();
    qzBox box;
    // The box is 0.1 narrower on each side than the body, so with aheadX 0.1 its front edge lies
    // level with the body's own front and its back edge 0.2 inside.
    box.Set(r.GetPosition() + qzVec3(r.ApplyFacing(aheadX), upOffset, 0.0f), half.x - 0.1f, halfHeight, 1.0f);
    qzAabbQueryResult found;
    env->m_physicsWorld->QueryAABB(box, categories, found, true);
    const uint32_t blocking = r.IsFacingRight() ? kGhostBlocksRight : kGhostBlocksLeft;
    for (uint32_t i = 0; i < std::min(found.m_count, qzAabbQueryResult::kMaxFound); ++i) {
        qzPhysicsComponent* other = found.m_found[i];
        if (!other) continue;
        const qzEntity* owner = other->m_pOwnerEntity;
        if (owner && owner->m_objectType == OBJECTTYPE_GHOST_PLATFORM) {
            if (other->m_behaviourFlags & blocking) continue;
            if (touchGhosts && other->m_pContactListener) {
                // A contact is made up by hand, with the platform as m_pThis and the hero as
                // m_pOther. The climb repeats this query on later frames, so the listener can hear
                // of the same touch more than once.
                qzContactInfo touch;
                touch.m_pOther = body;
                touch.m_pThis = other;
                other->m_pContactListener->OnContactBegin(touch);
            }
        }
        wall.found[wall.count++] = other;
    }
    return wall;
}

static bool WallAhead(VorozerOstrel& r, float upOffset, float halfHeight, uint32_t categories) {
    return WallAt(r, 0.1f, upOffset, halfHeight, categories, false).count > 0;
}

// A spiked wall under the hands hurts a vulnerable climber: spikes (category bit 7) with the side-damage bit of
// the side faced, unless something solid stands between.
static bool HurtBySpikes(VorozerOstrel& r, const WallBodies& wall) {
    if (wall.count == 0 || !r.IsVulnerable()) return false;
    tqEnv* env = r.GetGameEnv();
    const qzVec3 at = r.GetPosition();
    // Anything the ray meets within 0.8 ahead shields the climber, even when the box has also
    // found spikes.
    if (env && env->m_physicsWorld && env->m_physicsWorld->RayCastAny(at, at + qzVec3(r.ApplyFacing(0.8f), 0.0f, 0.0f), 5)) {
        return false;
    }
    const uint32_t side = r.IsFacingRight() ? kSpikeSideRight : kSpikeSideLeft;
    for (uint32_t i = 0; i < wall.count; ++i) {
        const uint32_t category = wall.found[i]->GetCategoryBits();
        // Both bits must be on the same body: facing right, 0x2080 hurts while 0x4080 does not.
        if ((category & kSpikeCategory) && (category & side)) return true;
    }
    return false;
}

// The animation's properties drive the climb: "climb" frames rise, "offWall" frames push away and
// fall, and other frames hold still. Once the movement is set, the wall is looked up again and
// decides between going on, being hurt, finishing over the top and falling.
static void UpdateWallClimb(VorozerOstrel& r, float dt) {
    qzAnimComponent* anim = r.GetAnim();
    qzPhysicsCharacter* body = r.GetBody();
    const bool wallSlide = NameCode(kNameCodeWallSlide);
    const bool climbFrame = anim->GetPropertyBool("climb");
    if (anim->GetPropertyBool("aerial")) r.m_stateFlags &= ~Bit(3);
    const bool climbing = r.Playing("wallClimb") && !wallSlide;
    const uint8_t touching = body ? body->m_touchingFlags : 0;
    if (wallSlide) r.SetVelocityY(r.m_rail.m_speedScale * -kWallSlideSpeed);
    if (climbing && anim->IsPlaying()) {
        r.m_stateTimer += dt;
        if (anim->GetPropertyBool("offWall")) {
            // Still at rest with neither floor nor ceiling touched, the hero gets a small lift
            // before gravity takes over, so it leaves the wall in an arc.
            if (r.GetVelocity().y == 0.0f && !(touching & (kTouching_Down | kTouching_Up))) {
                r.SetVelocityY(r.m_modifierBits & 1u ? 2.0f : 8.0f);
            }
            r.m_stateTween.Advance(dt);
            // The push away starts at 12 and eases to nothing over the quarter second set in
            // EnterWallClimb.
            if (body) body->m_extraVelocity.x += r.ApplyFacing(-12.0f) * (1.0f - r.m_stateTween.m_value);
            r.SetGravityY(r.m_gravity);
            if (!r.m_kickSoundPlayed) {
                r.m_kickSoundPlayed = 1;
                r.PlaySound(kSoundKickOff);
            }
            r.m_sound.StopByKey(kSoundClimbLoop, false);
            if (r.IsGrounded()) {
                r.m_launchSpeed = 0.0f;
                r.UpdateRunInput();
            }
        } else if (climbFrame) {
            r.SetVelocityY(kClimbSpeed * r.m_rail.m_speedScale);
            r.m_stateFlags |= Bit(4);
            if (!r.m_sound.IsPlaying(kSoundClimbLoop)) r.PlaySound(kSoundClimbLoop);
        } else {
            r.SetVelocityY(0.0f);
        }
        // A ceiling stops the climb at its top frame; "down" lets go.
        if ((touching & kTouching_Up) && anim->GetFrameIndex() < 6) anim->SetFrame(6);
        // Down jumps ahead to frame 8 and uses up its time, so the letting-go part starts without
        // waiting. From frame 9 on it has begun already, and the press is ignored.
        if (r.IsDownPressed() && anim->GetFrameIndex() < 9) {
            anim->SetFrame(8);
            anim->SetFrameTimeLeft(0.0f);
            anim->Update(0.0f);
        }
    }
    if (r.Playing("wallClimbEnd")) {
        if (r.IsGrounded()) {
            // The top may end on solid ground, where the run takes over; otherwise the finished
            // animation leads into the hop.
            r.UpdateRunInput();
        } else if (Finished(anim)) {
            r.ClearLaunch();
            r.RequestState(VorozerOstrel::kStateWallClimbHop);
        }
        return;
    }
    if (!wallSlide && Finished(anim)) {
        r.ClearLaunch();
        r.RequestState(Player::kStateFall);
        return;
    }
    // The wall under the hands (a ghost platform blocking the facing side gives no hold).
    const qzVec3 half = body ? body->GetHalfExtents() : qzVec3(0.5f, 0.5f, 0.5f);
    // A climb looks only around the hands, near the top of the body; the wall slide looks along
    // its full height and so holds on while any part still has wall.
    const WallBodies bodies =
        WallAt(r, 0.1f, wallSlide ? 0.0f : half.y - 0.2f, wallSlide ? half.y : 0.5f, kWallCategories, true);
    const bool wall = bodies.count > 0;
    // How fast the wall under the hands rises; the last wall held keeps it for a hop over its top.
    if (wall) r.m_wallRise = 0.0f;
    // The fastest riser wins and sinking walls count as 0: speeds of 3 and -2 give 3. When no wall
    // is found the earlier value stays, which is what EnterWallHop reads.
    for (uint32_t i = 0; i < bodies.count; ++i) {
        r.m_wallRise = std::max(r.m_wallRise, bodies.found[i]->GetLinearVelocity().y);
    }
    if (HurtBySpikes(r, bodies)) {
        // Spikes send a climber with no health left, or one marked for an instant kill, to the
        // death launch, and others to the hurt state.
        r.m_stateFlags &= Player::kKeptStateFlags;
        r.m_sound.StopByKey(kSoundClimbLoop, false);
        r.RequestState(r.m_combat.m_health <= 0.0f || r.m_instantKill ? int32_t(Player::kStateDeathLaunch)
                                                                      : int32_t(Player::kStateSpikeHurt));
        return;
    }
    if (wallSlide) {
        if (!wall) {
            r.RequestState(Player::kStateFall);
            return;
        }
        const bool towardHeld = r.IsFacingLeft() ? r.IsLeftHeld() : r.IsRightHeld();
        // The slide down needs the wall's direction held; more than 0.1 s without it turns the
        // hero round and pushes it off at 4.
        if (towardHeld) r.m_awayHoldTime = 0.0f;
        else r.m_awayHoldTime += dt;
        if (r.m_awayHoldTime > kWallSlideLetGo) {
            r.FlipFacing();
            r.AddExternalVelocity(r.ApplyFacing(4.0f), 0.0f);
            r.RequestState(Player::kStateFall);
            return;
        }
        tqEnv* env = r.GetGameEnv();
        const uint64_t frame = env ? env->m_frameCount : uint64_t(r.m_frameCounter);
        if (frame % kKickOffPeriod == 0) r.SpawnKickOff(1.3f, -1.5f);
        if (r.IsGrounded()) r.UpdateRunInput();
        return;
    }
    if (climbing && climbFrame) {
        if (!wall) {
            r.m_sound.StopByKey(kSoundClimbLoop, false);
            // Losing the wall within 0.133 s means it was grabbed near its top, so the hop comes
            // at once. Later the closing animation plays first and asks for the hop when it ends.
            if (r.m_stateTimer <= kEarlyWallEnd) {
                r.ClearLaunch();
                r.RequestState(VorozerOstrel::kStateWallClimbHop);
            } else {
                r.m_stateFlags &= ~Bit(3);
                r.PlayAnim("wallClimbEnd", 1, 1.0f, true);
                r.PlaySound(kSoundKickOff);
            }
            return;
        }
        // A body of a refused category at the hands stops the climb: the animation is held on
        // frame 6.
        if (WallAhead(r, 0.3f, 1.1f, kWallRefused)) {
            anim->SetFrame(6);
            anim->m_speed = 0.0f;
        }
    }
    if (r.m_jumpBuffer > 0) r.m_combat.SetAttackMask(0xc);
}

static void ExitWallClimb(VorozerOstrel& r, int32_t entered) {
    // Only a jump may use the stored launch. With it kept, a fall or a hop would be pushed off the
    // wall too.
    if (entered != Player::kStateJump) r.ClearLaunch();
    r.SetGravityY(r.m_gravity);
    if (qzPhysicsCharacter* body = r.GetBody()) body->RemoveMaskBits(0x80000 | 0x20000);
    r.m_curioReady = 1;
    r.m_sound.StopByKey(kSoundClimbLoop, false);
}

static void EnterWallHop(VorozerOstrel& r, float dt) {
    r.m_stateFlags = 0x4004c0;
    r.PlaySound(kSoundHop);
    r.PlayAnim("spin", -1, 2.0f, true);
    r.ClearLaunch();
    // A press buffered during the climb would otherwise turn the hop into a jump.
    r.m_jumpBuffer = 0;
    r.m_stateTween.m_start = 0.0f;
    r.m_stateTween.m_change = 1.0f;
    r.m_stateTween.Init(qzTween::kSine * 4 + qzTween::kOut, r.m_modifierBits & 1u ? 0.41666666f : 0.3f);
    r.SetVelocityY(18.0f * JumpScale());
    // Off a wall that rises, the hop rises with it.
    r.m_hopLift = r.m_stateMachine.m_prevState == VorozerOstrel::kStateWallClimb ? r.m_wallRise : 0.0f;
    (void)dt;
    r.SetGravityY(r.m_gravity);
    r.m_stateTimer = 0.0f;
}

// For the first 0.4 s the tween sets the rise; after that gravity has it. Wall grabs come back
// when the tween ends, a ceiling is hit or the rise has slowed to 4.
static void UpdateWallHop(VorozerOstrel& r, float dt) {
    r.m_stateTimer += dt;
    if (r.m_stateTimer >= 0.06666667f) r.m_stateFlags |= Bit(4) | Bit(16);
    qzPhysicsCharacter* body = r.GetBody();
    const bool ceiling = body && (body->m_touchingFlags & kTouching_Up);
    if (ceiling && r.GetVelocity().y > 0.0f) {
        // Moving the timer past the hop's 0.4 s keeps the rising branch from setting an upward
        // speed again under the ceiling.
        r.m_stateTimer = 1.0f;
        r.m_stateTween.m_t = 1.0f;
        if (r.GetAnim()) r.GetAnim()->m_speed = 1.0f;
        r.m_stateFlags |= Bit(31);
    } else if (r.m_stateTimer <= kHopTime) {
        r.m_stateTween.Advance(dt);
        const float peak = (r.m_modifierBits & 1u ? 32.0f : 30.0f) * JumpScale();
        // With a peak of 30 and a still wall the speed eases from 30.8 to 0.8. The usual tween
        // lasts 0.3 s, so the last tenth of a second floats at 0.8; a rising wall's speed is added
        // throughout.
        r.SetVelocityY((1.0f - r.m_stateTween.m_value) * peak + r.m_hopLift + 0.8f);
        if (r.m_stateTween.IsDone()) r.m_stateFlags |= Bit(31);
    } else if (r.GetVelocity().y <= 4.0f) {
        r.m_stateFlags |= Bit(31);
        if (r.GetAnim()) r.GetAnim()->m_speed = 1.0f;
    }
    if (r.IsGrounded()) {
        r.UpdateRunInput();
        return;
    }
    if (r.GetVelocity().y <= -24.0f) {
        // A fall this fast ends the hop, and with the count at zero later climbs are counted
        // afresh.
        r.m_wallClimbCount = 0;
        r.m_stateFlags |= Bit(31);
        r.RequestState(Player::kStateFall);
    }
}

static void EnterWallLetGo(VorozerOstrel& r) {
    r.m_stateFlags = 0x1080;
    r.PlayAnim("wallClimb", 1, 1.0f, true);
    // The letting-go part of the climb animation starts at frame 8, the same frame a press of down
    // skips to.
    if (r.GetAnim()) r.GetAnim()->SetFrame(8);
    r.SetVelocityY(18.0f);
    // The drift is away from the wall and shrinks with the climb rate: a run of 9 facing right
    // gives -9, or -6 at a rate of 1.5.
    r.m_runSpeed = r.ApplyFacing(-r.m_tuning[0]) / ClimbRate();
    r.PlaySound(kSoundLetGo);
}

static void UpdateWallLetGo(VorozerOstrel& r, float dt) {
    if (!r.IsGrounded()) {
        if (qzPhysicsCharacter* body = r.GetBody()) body->m_extraVelocity.x += r.m_runSpeed;
        return;
    }
    // A grounded reading in the first thirtieth of a second is ignored, as the hero may still be
    // touching the floor it lets go over.
    if (r.GetTimeInState() < 0.033333335f) return;
    if (r.Playing("dashSlashLand")) {
        // The factor comes to 1 for a run of 9 at 60 frames a second, and grows with a longer
        // frame or a faster run.
        r.ApplyConveyorSpeed(r.m_tuning[0] / 9.0f * 60.0f * dt);
        if (r.GetAnim()->GetSequenceTime() >= 0.16666667f) r.RequestState(Player::kStateIdle);
    } else {
        r.PlayAnim("dashSlashLand", 1, 1.0f, true);
        r.PlaySound(r.m_landSound);
    }
}

// Dresses a fall according to the launch behind it: rail kinds get a trick pose and their own
// flags, kind 4 keeps spinning, the rest take the ordinary air animation. UpdateLaunchAirControl
// then carries the speed.
void VorozerOstrel::EnterLaunchFall() {
    if ((m_launchKind == 1 || m_launchKind == 2) &&
        !PlayingAny(*this, {"railGrindTrick1", "railGrindTrick2", "railGrindTrick3"})) {
        PlayAnim("railGrindTrick3", -1, 1.0f, true);
    }
    if (m_launchKind == 1 || m_launchKind == 2) {
        m_stateFlags = 0x4104f0;
        SetGravityY(m_gravity);
        m_runSpeed = 0.0f;
    }
    m_stateFlags |= Bit(31);
    // A spin jump's fall keeps spinning.
    if (m_launchKind == 4) PlayAnim("spin", -1, 1.0f, false);
    else PlayAirAnim(1);
    // Within the coyote time bit 3 is set, so a jump is still possible from this fall.
    if (m_coyoteTimer > 0.0f) m_stateFlags |= Bit(3);
    if (m_launchSpeed != 0.0f) {
        if (m_launchKind == 3) {
            if (IsLeftHeld() && IsFacingRight()) FaceLeft();
            else if (IsRightHeld() && IsFacingLeft()) FaceRight();
        }
        // While launch speed remains, bits 16 and 19 are held off, even though the rail flags
        // above have just set bit 16. UpdateLaunchAirControl sets bit 16 again when the launch is
        // over.
        m_stateFlags &= ~(Bit(16) | Bit(19));
    }
}

// Three jumps share this entry: off a rail or slide (kinds 1 and 2), from anything else but a
// wall, and from a wall climb. The rail test comes first, so what follows deals only with the
// other kinds.
void VorozerOstrel::EnterLaunchJump() {
    const int32_t prev = m_stateMachine.m_prevState;
    if (m_launchKind == 1 || m_launchKind == 2) {
        if (m_launchSpeed != 0.0f) {
            if ((m_launchSpeed < 0.0f) != IsFacingLeft()) FlipFacing();
        }
        m_sound.StopByKey(m_jumpSound, false);
        PlaySound(kSoundRailJump);
        PlayHeldRailTrick(*this, true);
        m_stateFlags &= ~(Bit(16) | Bit(19));
        m_stateFlags |= Bit(31);
        return;
    }
    if (prev != kStateWallClimb) {
        // An ordinary jump tries to break the ground below only when no launch is running.
        if (m_launchSpeed == 0.0f) BreakGroundUnderfoot();
        return;
    }
    m_stateFlags &= ~(Bit(16) | Bit(17) | Bit(19));
    m_stateFlags |= Bit(31);
    qzPhysicsCharacter* body = GetBody();
    if (m_launchSpeed != 0.0f) {
        // The launch points away from the wall, so the hero turns its back to it. The query below
        // relies on this turn, looking 0.1 behind to find the wall just left.
        if ((m_launchSpeed < 0.0f) != IsFacingLeft()) FlipFacing();
        // Zero starts the boost that UpdateLaunchAirControl keeps up for a twelfth of a second.
        m_boostTimer = 0.0f;
        SetVelocityY(kWallJumpSpeed * (NameCode(kNameCodeHighJump) ? 1.33f : 1.0f) *
                     (NameCode(kNameCodeHigherJump) ? 2.0f : 1.0f));
        // The wall kicked off is behind the hero now.
        const WallBodies behind =
            WallAt(*this, -0.1f, 0.5f, body ? body->GetHalfExtents().y : 0.5f, kWallCategories, false);
        for (uint32_t i = 0; i < behind.count; ++i) {
            // One metal body is enough; stopping there keeps the sound from playing once for each
            // body found.
            if (behind.found[i]->GetCategoryBits() & kMetalWall) {
                PlaySound(kSoundWallJumpMetal);
                break;
            }
        }
        SpawnKickOff(-0.6f, -1.4f);
        m_kickSpeed = 0.0f;
        m_wallClimbCount = 0;
        m_airJumpHoldTime = 1.0f;
        return;
    }
    // With no launch left but a climb counted, the jump is a spin almost straight up, at 22 and
    // with a slight push back from the facing side.
    if (m_wallClimbCount > 0) {
        PlayAnim("spin", -1, 1.0f, true);
        SetVelocityY(22.0f * JumpScale());
        if (body) body->m_extraVelocity.x += ApplyFacing(-1.0f);
    } else {
        BreakGroundUnderfoot();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The families' frame hooks.

bool VorozerOstrel::IsRailWallOrScriptedState(int32_t state) {
    return state == kStateWallClimb || state == kStateWallClimbHop || state == kStateWallLetGo ||
           (state >= kStateRailGrind && state <= kLastHeroState);
}

bool VorozerOstrel::EnterRailWallOrScripted(int32_t state) {
    switch (state) {
    case kStateRailGrind:
    case kStateRailSlide: EnterRail(*this, state); return true;
    case kStateWallClimb: EnterWallClimb(*this); return true;
    case kStateWallClimbHop: EnterWallHop(*this, m_stateMachine.m_lastDt); return true;
    case kStateWallLetGo: EnterWallLetGo(*this); return true;
    // False means the state belongs to none of these families or the scripted handler refused it.
    // The three hooks share this rule.
    default: return IsRailWallOrScriptedState(state) && EnterScripted(state);
    }
}

bool VorozerOstrel::UpdateRailWallOrScripted(int32_t state, float dt) {
    // Counts every call, even for a state this hook then refuses; the spark and puff timing falls
    // back on it when there is no environment.
    ++m_frameCounter;
    switch (state) {
    case kStateRailGrind: UpdateRailGrind(*this, dt); return true;
    case kStateRailSlide: UpdateRailSlide(*this, dt); return true;
    case kStateWallClimb: UpdateWallClimb(*this, dt); return true;
    case kStateWallClimbHop: UpdateWallHop(*this, dt); return true;
    case kStateWallLetGo: UpdateWallLetGo(*this, dt); return true;
    default: return IsRailWallOrScriptedState(state) && UpdateScripted(state, dt);
    }
}

bool VorozerOstrel::ExitRailWallOrScripted(int32_t left, int32_t entered) {
    switch (left) {
    case kStateRailGrind:
    case kStateRailSlide: ExitRail(*this, left); return true;
    case kStateWallClimb: ExitWallClimb(*this, entered); return true;
    // The hop turns gravity on for itself, and it is set once more here so the next state starts
    // with the hero's normal value.
    case kStateWallClimbHop: SetGravityY(m_gravity); return true;
    case kStateWallLetGo: return true;
    default: return IsRailWallOrScriptedState(left) && ExitScripted(left, entered);
    }
}
