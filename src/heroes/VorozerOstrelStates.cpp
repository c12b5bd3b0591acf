// The reaper's state frame: the entry flag words of its own states, the rules it adds to base states, the
// slashes (72 to 76) and the dash slash with its spin and landing (77 to 81). The curio states (84 to 96), the
// rails and walls, the rescue and the scripted states have their own files.
#include <algorithm>
#include <cmath>
#include <string>

#include "combat/AfterImage.h"
#include "combat/AnimEffect.h"
#include "heroes/VorozerOstrel.h"
#include "heroes/VorozerOstrelShared.h"
#include "media/PaletteAnimComponent.h"
#include "player/PlayerConstants.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/LuanNPC.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

using vorozer::Bit;
using vorozer::NameCode;

namespace {
constexpr int32_t kAttireRegenerates = VorozerOstrel::kAttireRegenerates;
constexpr uint32_t kRegenSlashHitFlags = 0x2000400;
// Seven frames at 60 per second. The slash updates test this time with a crossing check, so a
// slash releases one projectile rather than one per frame after it.
constexpr float kSlashProjectileTime = 0.11666667f;
constexpr float kJumpCancelWindow = 0.06666667f;
constexpr float kDashStartDelay = 0.05f;
constexpr float kDashTweenTime = 0.25f;
// The dash runs at base plus extra at first and eases down to the base: 36, then 24 at half the
// tween, then 12, before the slash rate is applied.
constexpr float kDashBaseSpeed = 12.0f, kDashExtraSpeed = 24.0f;
constexpr float kDashBounceSpeed = 12.5f;
// Five frames at 60 per second.
constexpr float kDashHitPause = 1.0f / 12.0f;
constexpr float kDashShake = 0.08f;
constexpr float kCeilingCap = 2.0f;
constexpr float kJumpAttackWindow = 0.13333334f;  // a jump's first frames hold a buffered attack and the charge
constexpr int32_t kEffectHeldPose = 15;
constexpr int32_t kDashTrailPalette = 593;
constexpr float kTrailSampleTime = 0.033333335f;
constexpr float kDeathFallSpeed = 2.0f;
constexpr float kDanceStepSpeed = 6.0f, kDanceStepTime = 1.5f;
constexpr uint32_t kNameCodeRailSlide = 243;
constexpr uint32_t kNameCodeFastRails = VorozerOstrel::kNameCodeFastRails;

// The reaper's slash: the armoured hero's dig-slash row, its damage scaled by the state.
HitDesc SlashHit(float scale) {
    HitDesc d = HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 3, 0.1333f, 1.0f, 0);
    d.damage *= scale;
    return d;
}

// Entry flag words of states 72..135; -1 keeps the word.
constexpr int64_t kKeep = -1;
// Indexed by state minus 72, so rows must stay in state order: state 77 reads index 5, 0xc00000.
// The entries are 64 bits wide so that -1 cannot be mistaken for a 32-bit flag word.
constexpr int64_t kEntryFlags[] = {
    0x2c00080, 0x1c90080, 0x500080, 0x500080, 0x2c00080, 0xc00000, 0xc00000, 0xc10080,   // 72..79
    0x2c00098, kKeep,     0x400048, 0x4004c0, kKeep,     0x2400080, 0x2400080, 0x400080,  // 80..87
    0x400080,  kKeep,     kKeep,    0x400080, 0x2400000, 0x2400080, kKeep,     kKeep,     // 88..95
    kKeep,     0x400080,  0x400080, 0x3000,   0x1080,    0x480880,  0x1080,    0x3000,    // 96..103
    kKeep,     0x3000,    0x3000,   0x3000,   0x3000,    kKeep,     kKeep,     kKeep,     // 104..111
    kKeep,     kKeep,     0x3000,   0x3000,   0x3000,    0x3000,    0x3000,    kKeep,     // 112..119
    kKeep,     kKeep,     kKeep,    kKeep,    kKeep,     kKeep,     kKeep,     kKeep,     // 120..127
    kKeep,     kKeep,     0x3000,   0x3000,   0x3000,    0x403000,  kKeep,     0x4003000  // 128..135
};
static_assert(sizeof(kEntryFlags) / sizeof(kEntryFlags[0]) == 64, "one row per own state");

// The states a launch carries into from a fall or a jump.
bool KeepsLaunch(int32_t state) {
    // OnStateExit asks this when a fall or a jump ends. A state not listed here loses the launch
    // kind, speed and time, except in a giant battle, so a new air state that should carry
    // momentum needs its number added.
    switch (state) {
    case 4: case 6: case 68: case 73: case 76: case 84: case 86: case 89: case 90: case 94: case 95: case 96:
    case 97: case 98: return true;
    default: return false;
    }
}
}  // namespace

// Gives the whole flag word for one of the reaper's own states, or -1 when the number is outside
// that range or the row leaves the flags alone.
int64_t VorozerOstrel::EntryFlags(int32_t state, bool grounded) {
    if (state < kFirstHeroState || state > kLastHeroState) return kKeep;
    // In the air the charged slash takes the same word as the air slash in row 73, in place of its
    // own grounded row.
    if (state == kStateChargeSlashGround && !grounded) return 0x1c90080;
    return kEntryFlags[state - kFirstHeroState];
}

// The sign of the speed is the direction of travel, and a zero speed is read throughout as having
// no sideways launch. The time restarts here so that a new launch is not measured from the last
// one.
void VorozerOstrel::SetLaunch(int32_t kind, float speed) {
    m_launchKind = kind;
    m_launchSpeed = speed;
    m_launchTime = 0.0f;
}

void VorozerOstrel::ClearLaunch() { SetLaunch(0, 0.0f); }

// Runs at the end of OnStateUpdate, so a plain sequence started earlier in the same update is
// swapped before that update ends. The swap takes over the current playing speed.
void VorozerOstrel::ApplyFancyAnims() {
    if (!IsAttire(kAttireGarish) || !m_pAnim) return;
    for (const char* name : {"run", "idle", "idleDown"}) {
        if (!m_pAnim->IsSequence(name)) continue;
        const std::string fancy = std::string(name) + "Fancy";
        PlayAnim(fancy.c_str(), -1, m_pAnim->GetSpeed(), false);
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The frame.

void VorozerOstrel::OnStateEnter() {
    // Cleared on entry to any state; EnterSlash and EnterDashSlash set it again further down the
    // same call.
    m_attackStarted = 0;
    const int32_t state = GetState();
    const bool grounded = IsGrounded();
    if (state > kLastHeroState || state < 1) {
        Player::OnStateEnter();
        return;
    }
    if (state < kFirstHeroState) {
        // Under this attire the spike hurt is traded for the rescue, and the return keeps the
        // base's hurt entry from running first.
        if (state == kStateSpikeHurt && IsAttire(kAttireClemency)) {
            RequestState(kStateRescueHit);
            return;
        }
        if (state == kStateHurt) m_slideBoost = 0.0f;
        if (EnterIntroOrVictory(state)) return;
        if (state == kStateAttackDenied) {
            EnterHeldPose();
            return;
        }
        // A rail jump's fall keeps its trick playing: the base's fall would restart the look and its count.
        if (state == kStateFall && (m_launchKind == 1 || m_launchKind == 2)) BeginStateEnter();
        else Player::OnStateEnter();
        if (state == kStateJump) {
            // A new jump gives the air curio back, as a dash hit does in OnAttackLanded. Bit 4 is
            // taken away here and returns in OnStateUpdate once the jump is 0.133 seconds old.
            m_airCurioUsed = 0;
            m_stateFlags &= ~Bit(4);
            if (m_launchSpeed != 0.0f) {
                ResetExternalVelocity();
                // Turns the reaper to match the launch: with a speed of -12.5 while facing right
                // the two tests differ, so he flips; with the same speed while facing left he
                // stays as he is.
                if ((m_launchSpeed < 0.0f) != IsFacingLeft()) FlipFacing();
                m_stateFlags &= ~(Bit(16) | Bit(19));
                m_stateFlags |= Bit(31);
                if (!(m_modifierBits & 0x1)) m_boostTimer = -1.0f;
            }
            EnterLaunchJump();
            // The tower hub's keeper makes the next jump a spin that the fall after it keeps.
            if (m_spinJumpPending) {
                // Comes after EnterLaunchJump so that the spin and launch kind 4 replace whatever
                // that call chose. The pending flag is spent at once, so one request gives one
                // spin jump.
                PlayAnim("spin", -1, 1.0f, true);
                m_spinJumpPending = 0;
                SetLaunch(4, 0.0f);
            }
        }
        if (state == kStateFall) EnterLaunchFall();
        EnterBaseState(state);
        return;
    }
    m_enterPrevState = m_stateMachine.m_prevState;
    // The word replaces the old flags outright, so bits from the state just left do not leak in.
    // It must be written before the enter handlers below, since they adjust single bits on top of
    // it; EnterSlash, for one, may add bit 17 or drop bit 16.
    const int64_t flags = EntryFlags(state, grounded);
    if (flags != kKeep) m_stateFlags = uint32_t(flags);
    if (EnterRailWallOrScripted(state)) return;
    switch (state) {
    case kStateSlash:
    case kStateAirSlash:
    case kStateLadderSlash:
    case kStateChargeSlash:
    case kStateChargeSlashGround: EnterSlash(state); break;
    case kStateDashSlash:
    case kStateDashSlashCharged: EnterDashSlash(state); break;
    case kStateDashSlashSpin: EnterDashSpin(); break;
    case kStateDashSlashLand: EnterDashLand(); break;
    case kStateSickleThrow: case kStateScytheWheel: case kStateDeathTouch: case kStateHealingSkull:
    case kStateSoulLantern: case kStateMirror: case kStateReboundStone: case kStateFeather: case kStateBlinkSlash:
    case kStateTimeSlow: case kStateSkeletonSummon: case kStateSkeletonDismiss: case kStateCaltrops:
        EnterCurio(state);
        break;
    case kStateLuanDashHit:
        PlayAnim("spin", -1, 0.0f, true);
        SetGravityY(0.0f);
        SetVelocity(qzVec3());
        // Slot 1 is the start of the glide that OnStateUpdate plays, and slot 2, its end, was
        // filled by OnAttackLanded when it asked for this state. Gravity stays off until
        // OnStateExit restores it.
        m_stateVectors[1] = GetPosition();
        break;
    default: break;
    }
}

void VorozerOstrel::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    // Worked out afresh on each update, so the doubled rail speed ends as soon as the name code or
    // the player's input is switched off.
    m_rail.m_speedScale = NameCode(kNameCodeFastRails) && m_inputEnabled ? 2.0f : 1.0f;
    // While something touches him from above, rising faster than 2 is cut to 2. Falling speeds are
    // left alone.
    if (m_tuned && m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up)) {
        const qzVec3 v = GetVelocity();
        if (v.y > 0.0f) SetVelocityY(std::min(v.y, kCeilingCap));
    }
    const int32_t state = GetState();
    switch (state) {
    case kStateSlash:
    case kStateAirSlash: UpdateSlash(state, dt); break;
    case kStateLadderSlash:
    case kStateChargeSlash: UpdateLadderSlash(state); break;
    case kStateChargeSlashGround: UpdateChargeSlash(dt); break;
    case kStateDashSlash:
    case kStateDashSlashCharged: UpdateDashSlash(dt); break;
    case kStateDashSlashSpin: UpdateDashSpin(dt); break;
    case kStateDashSlashLand: UpdateDashLand(dt); break;
    case kStateSickleThrow: case kStateScytheWheel: case kStateDeathTouch: case kStateHealingSkull:
    case kStateSoulLantern: case kStateMirror: case kStateReboundStone: case kStateFeather: case kStateBlinkSlash:
    case kStateTimeSlow: case kStateSkeletonSummon: case kStateSkeletonDismiss: case kStateCaltrops:
        UpdateCurio(state, dt);
        break;
    case kStateLuanDashHit: {
        // The glide takes seven frames and the state lasts eight: the clamp holds him at the end
        // point for the last one before the spin begins.
        const float t = std::min(GetTimeInState() / 0.11666667f, 1.0f);
        PlaceAt(m_stateVectors[1] + (m_stateVectors[2] - m_stateVectors[1]) * t);
        if (GetTimeInState() >= 0.13333334f) RequestState(kStateDashSlashSpin);
        break;
    }
    default:
        // Each handler returns true when the state was its own, which stops the chain. What gets
        // past them and lies below 72 is run by the base, with the reaper's rules placed before
        // and after it.
        if (UpdateRailWallOrScripted(state, dt)) break;
        if (UpdateIntroOrVictory(state)) break;
        if (state >= kFirstHeroState && state <= kLastHeroState) {
            // Requested before its family exists: the enter already asked for the way back.
            if (!m_stateMachine.m_requestPending) RequestState(IsGrounded() ? kStateIdle : kStateFall);
            break;
        }
        if (state == kStateRoomTransit) {
            ClearLaunch();
            m_stateFlags |= Bit(4);
            m_dashGraceUsed = 0;
            PlayAirAnim(1);
        }
        if (state == kStateJump && GetTimeInState() < kJumpAttackWindow) {
            CapAttackBuffer();
            StartChargeTimer();
        }
        // Bit 3 outlasts the start of a fall for as long as the coyote timer runs and is dropped
        // once the timer is out.
        if (state == kStateFall && m_coyoteTimer <= 0.0f) m_stateFlags &= ~Bit(3);
        Player::OnStateUpdate();
        UpdateBaseState(state, dt);
        // A bounce lets a wall be grabbed once its push has slowed.
        if (state == kStateBounce && m_externalVelocity.GetCurrentVelocity().y <= kBounceGrabSpeed) m_stateFlags |= Bit(31);
        if ((state == kStateFall || state == kStateJump) && !IsGrounded()) UpdateLaunchAirControl(dt);
        // A wall may be grabbed once the jump has slowed, or at once on a launch.
        if (state == kStateJump && ((m_wallClimbCount == 0 && GetVelocity().y <= 5.0f) || m_launchSpeed != 0.0f)) {
            m_stateFlags |= Bit(31);
        }
        if (state == kStateFall) PlayAirAnim(-1);
        if (state == kStateJump && GetTimeInState() >= kJumpAttackWindow) {
            PlayAirAnim(-1);
            m_stateFlags |= Bit(4);
            // Inside the window the charge timer is restarted on every update. This one-time
            // crossing restarts it a last time, and from then on the jump leaves it running.
            if (m_stateMachine.HasStateTimeCrossed(kJumpAttackWindow)) StartChargeTimer();
        }
        break;
    }
    ApplyFancyAnims();
}

// Tells whether the reaper is at or beyond the view's edge on the side he is heading for. With a
// view 20 wide centred on 100, direction 1 is true from x 110 up and direction -1 from x 90 down.
// No direction or no camera gives false, so nothing is held back.
bool VorozerOstrel::PastCameraEdge(float direction) const {
    const tqEnv* env = GetGameEnv();
    if (!env || !env->m_camera || direction == 0.0f) return false;
    const float half = env->m_camera->GetViewWidth() * 0.5f;
    const float x = GetPosition().x, centre = env->m_camera->GetTarget().x;
    return direction > 0.0f ? x >= centre + half : x <= centre - half;
}

// The Garish trail keeps the hero's own colours; any other attire lets its trail run out.
void VorozerOstrel::RefreshAfterImagePalette() {
    if (!m_afterImage) return;
    if (IsAttire(kAttireGarish)) m_afterImage->SetPalette(vorozer::Palette(m_paletteId));
    else m_afterImage->StopAfter(kAfterImageStop);
}

// The reaper's additions to the base's own entries, after the base rule.
void VorozerOstrel::EnterBaseState(int32_t state) {
    switch (state) {
    case kStateDeathHit:
    case kStateDeathLaunch:
        if (!GuestSuit()) PlaySound(kSoundDeath);
        break;
    case kStateLadder:
        ClearLaunch();
        m_wallClimbCount = 0;
        break;
    case kStateBounce:
        // Drops only the speed; unlike ClearLaunch it leaves the launch kind and its time as they
        // were.
        m_launchSpeed = 0.0f;
        m_wallClimbCount = 0;
        break;
    default: break;
    }
}

// By now the state machine has already moved on: its previous state is the one being left and
// GetState gives the one entered. The cleanup can therefore depend on both.
void VorozerOstrel::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    // The curio overlay goes at the next control step, unless the state entered takes it up again.
    if (m_curioOverlay) m_overlayPendingHide = 1;
    if (m_auraOverlay) {
        m_auraOverlay->SetVisible(false);
        m_auraOverlay->m_speed = 0.0f;
    }
    if (m_pAttachedObject) m_pAttachedObject->m_linkWord = 0;
    switch (left) {
    case kStateFall:
    case kStateJump:
        Player::OnStateExit();
        // A listed state inherits the launch, which is how an air slash begun from a wall or dash
        // launch keeps its momentum. A giant battle keeps it whatever comes next.
        if (!KeepsLaunch(entered) && !m_giantBattle) ClearLaunch();
        break;
    case kStateLadderSlash:
    case kStateChargeSlash:
        SetGravityY(m_gravity);
        break;
    case kStateDashSlash:
    case kStateDashSlashCharged:
        // Going into the spin, visibility is left to the spin's own exit; any other way out of the
        // dash has to restore it and the sprite's depth here.
        if (entered != kStateDashSlashSpin) {
            SetVisible(true);
            if (m_pAnim) m_pAnim->m_localOffset.z = 1.0f;
        }
        SetGravityY(m_gravity);
        break;
    case kStateDashSlashSpin:
        m_luanSpin = 0;
        // A charged dash lends the trail its own palette, so it has to be handed back or run out
        // when the spin ends.
        RefreshAfterImagePalette();
        SetVisible(true);
        break;
    case kStateLuanDashHit: SetGravityY(m_gravity); break;
    case kStateDashSlashLand:
        // The landing can be left before ResumeGarishTrail reaches its switch-on time, and the
        // dash had hidden the trail; without this it could stay hidden.
        if (IsAttire(kAttireGarish) && m_afterImage) m_afterImage->Enable(true);
        break;
    case kStateAttackDenied:
        // Stops the palette effect only while it is still the held pose's, so another effect
        // started in the meantime plays on.
        if (m_paletteAnim && m_paletteAnim->GetEffectId() == kEffectHeldPose) m_paletteAnim->Stop();
        Player::OnStateExit();
        break;
    case kStateSickleThrow: case kStateScytheWheel: case kStateDeathTouch: case kStateHealingSkull:
    case kStateSoulLantern: case kStateMirror: case kStateReboundStone: case kStateFeather: case kStateBlinkSlash:
    case kStateTimeSlow: case kStateSkeletonSummon: case kStateSkeletonDismiss: case kStateCaltrops:
        ExitCurio(left, entered);
        break;
    case kStateLadder:
        // Leaving a ladder into the air remembers the way it was left: a wall kick may follow.
        if (entered == kStateFall) {
            // Right wins over left when both are held, and with neither held the facing decides:
            // no input while facing left gives -1.
            m_kickSpeed = IsRightHeld() ? 1.0f : IsLeftHeld() ? -1.0f : IsFacingRight() ? 1.0f : -1.0f;
        }
        Player::OnStateExit();
        break;
    default:
        if (ExitRailWallOrScripted(left, entered)) break;
        if (ExitIntroOrVictory(left, entered)) break;
        if (left < kFirstHeroState || left > kLastHeroState) Player::OnStateExit();
        break;
    }
}

// The attack-denied pose: the blink's first frame, frozen, while the curio motion carries on.
void VorozerOstrel::EnterHeldPose() {
    // The pose is played at speed 0, which freezes it on its first frame. The reaper can still
    // turn and move, as the input is applied after the pose is set.
    m_shakeTimer = 0.0f;
    m_stateFlags = 0x480880;
    if (m_pAnim) m_savedSpriteOffset = m_pAnim->m_localOffset;
    PlayAnim("blinkSlashIntro", -1, 0.0f, true);
    FaceInputAndSetMoveFlags();
    if (m_paletteAnim) m_paletteAnim->StartEffect(kEffectHeldPose, false, -1.0f);
    FireSoulShots();
}

// The reaper's additions to the base's updates, after the base rule.
void VorozerOstrel::UpdateBaseState(int32_t state, float dt) {
    switch (state) {
    case kStateIdle: UpdateSpecialIdle(dt); break;
    case kStateAttackDenied: EndCurioUse(false); break;
    case kStateDeathHit:
    case kStateDeathLaunch:
        // Falling from the hit, the cloak tears away and the reaper drops.
        if (!GuestSuit() && Playing("getHit") && GetVelocity().y <= kDeathFallSpeed) {
            if (tqEnv* env = GetGameEnv(); env && env->GetRootEntity() && m_pAnim) {
                const qzVec3 at = GetPosition() + m_pAnim->m_localOffset;
                auto* cloak = new AnimEffect(env, at, BodySwap::GetAnimBankPath(uint32_t(m_playerIndex), kBankRow),
                                             "deathCloak", nullptr);
                if (IsFacingLeft()) cloak->FaceLeft();
                // The cloak hangs from the root entity and not from the reaper, so it stays behind
                // as he drops. Without an environment, root or sprite it is skipped and the fall
                // still plays.
                qzEntity::AddChild(env->GetRootEntity(), cloak);
            }
            PlayAnim("deathFall", 1, 1.0f, true);
        }
        break;
    default: break;
    }
}

// The idle-down poses go on into their loops; the guest look's dance steps forward and back on its marked
// frames, never off a ledge.
void VorozerOstrel::UpdateSpecialIdle(float dt) {
    if (!m_pAnim || !(m_idleDownActive || m_specialDanceOn)) return;
    if (Finished(m_pAnim)) {
        // Straight on the sprite: the hero's own play ends the idle-down pose.
        if (Playing("petIntro")) m_pAnim->Play("pet", -1, 1.0f, true);
        else if (Playing("idleDownArmsCrossedIntro")) m_pAnim->Play("idleDownArmsCrossed", -1, 1.0f, true);
    }
    if (!Playing("dance") || !m_inputEnabled) return;
    const float dir = m_pAnim->GetPropertyBool("move_fwd") ? 1.0f : m_pAnim->GetPropertyBool("move_back") ? -1.0f : 0.0f;
    // On unmarked frames the tween is wound back, so the next marked step starts at full push. The
    // push fades evenly from 6 to 0 over 1.5 seconds and is 3 after 0.75.
    if (dir == 0.0f) {
        m_stateTween.m_start = 0.0f;
        m_stateTween.m_change = 1.0f;
        m_stateTween.Init(qzTween::kLinear, kDanceStepTime);
        return;
    }
    m_stateTween.Advance(dt);
    // Forward and back are relative to the facing: a forward step while facing left gives -1.
    const float way = dir * (IsFacingLeft() ? -1.0f : 1.0f);
    if (FloorAt(way) && m_pPhysics) m_pPhysics->m_extraVelocity.x += way * (1.0f - m_stateTween.m_value) * kDanceStepSpeed;
}

// Level collision within 0.3 below a point 0.2 above the feet, 1.0 to that side.
bool VorozerOstrel::FloorAt(float side) const {
    // Without physics or a body the answer is true, so the dance is not blocked. With a half
    // height of 0.9 the ray starts 0.7 below the centre and ends 1.0 below it, 0.1 under the feet;
    // a deeper drop counts as a ledge.
    const qzEnv* env = GetEnv();
    const qzPhysicsCharacter* body = GetBody();
    if (!env || !env->m_physicsWorld || !body) return true;
    const qzVec3 from = GetPosition() + qzVec3(side, 0.2f - body->GetHalfExtents().y, 0.0f);
    return env->m_physicsWorld->RayCastAny(from, from - qzVec3(0.0f, 0.3f, 0.0f), kLevelCollision);
}

// ---------------------------------------------------------------------------------------------------------------
// Slashes.

void VorozerOstrel::EnterSlash(int32_t state) {
    // Shared entry of the five slash states. The flag word is already in place, so the bits
    // changed here are corrections to it for the way the slash began.
    m_attackStarted = 1;
    // The stage records are indexed by player, so an index outside 0 to 3 must not reach them. The
    // grounded charged slash is left out of the attack count.
    if (state != kStateChargeSlashGround && SessionManager::Exists() && m_playerIndex >= 0 && m_playerIndex < 4) {
        ++SessionManager::Get()->m_stageRecords[m_playerIndex].m_attacks;
    }
    const int32_t prev = m_stateMachine.m_prevState;
    // Held input may turn the reaper as the slash starts, but not on a ladder, not for an air
    // slash in a giant battle, and not for a charged slash coming off a rail.
    const bool turn = state == kStateSlash || (state == kStateAirSlash && !m_giantBattle) ||
                      (state == kStateChargeSlashGround && prev != kStateRailGrind);
    if (turn) {
        if (IsLeftHeld() && IsFacingRight()) FaceLeft();
        else if (IsRightHeld() && IsFacingLeft()) FaceRight();
    }
    const bool charged = state == kStateChargeSlash || state == kStateChargeSlashGround;
    HitDesc hit = SlashHit(charged ? 2.0f : 1.0f);
    if (!charged && (m_attireFlags & kAttireRegenerates)) hit.flags |= kRegenSlashHitFlags;
    SetupAttackShape(hit, false);
    if (state == kStateAirSlash || (state == kStateChargeSlashGround && !IsGrounded())) {
        if (state == kStateAirSlash) {
            // Bit 17 records that the jump was still being held when the slash began. UpdateSlash
            // reads it at the end to choose between resuming the jump and falling.
            if (m_airJumpHoldTime > 0.0f && m_launchSpeed == 0.0f) m_stateFlags |= Bit(17);
            if (m_launchSpeed != 0.0f) m_stateFlags &= ~Bit(16);
        }
    } else if (state == kStateLadderSlash || state == kStateChargeSlash) {
        // On the ladder the reaper hangs still for the length of the slash; OnStateExit turns
        // gravity back on.
        SetVelocity(qzVec3());
        SetGravityY(0.0f);
    }
    PlaySound(charged ? kSoundChargedSlash : (m_attireFlags & kAttireRegenerates) ? kSoundSlashRegen : kSoundSlash);
    DrainMirror(state);
    UpdateHitMask();
    const char* anim = state == kStateLadderSlash || state == kStateChargeSlash ? "ladderSlash"
                       : state == kStateChargeSlashGround                      ? "chargeSlashStanding"
                                                                               : "slashStanding";
    PlayAnim(anim, 1, m_slashRate, true);
    // A launched charged slash is put back to the full launch speed, while the plain ground and
    // air slashes lose their sideways speed. The vertical speed is kept in each case.
    if (state == kStateChargeSlashGround && m_launchSpeed != 0.0f) SetVelocity(qzVec3(m_launchSpeed, GetVelocity().y, 0.0f));
    if (state == kStateSlash || state == kStateAirSlash) SetVelocity(qzVec3(0.0f, GetVelocity().y, 0.0f));
    // Spends the press that caused this slash, so the dash check in UpdateSlash needs a new one
    // after the first frame.
    if (state == kStateAirSlash) m_attackBuffer = 0;
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.AddAttackMask(0x10);
}

void VorozerOstrel::UpdateSlash(int32_t state, float dt) {
    if ((m_attireFlags & kAttireRegenerates) && m_stateMachine.HasStateTimeCrossed(kSlashProjectileTime)) {
        SpawnSlashProjectile(false);
    }
    // Ground or air is tested on each update and not taken from the state, so an air slash that
    // lands goes on under the ground rules without a new entry.
    if (IsGrounded()) {
        ResetRunFlag();
        ClearLaunch();
        if (m_pAnim->GetPropertyBool("buffer")) CapJumpBuffer();
        if (m_pAnim->GetPropertyBool("bufferAttack")) CapAttackBuffer();
        if (m_pAnim->GetPropertyBool("cancel")) m_stateFlags |= Bit(3);
        else m_stateFlags &= ~Bit(3);
        // A jump pressed in the first four frames is taken inside the slash state: the swing
        // restarts, and the buffer is emptied so the press cannot count twice. Bit 17 then lets
        // the airborne end of the slash go on to the resumed jump.
        if (m_jumpBuffer > 0 && GetTimeInState() < kJumpCancelWindow) {
            PlayAnim("slashStanding", 1, 1.0f, true);
            m_jumpBuffer = 0;
            m_airJumpHoldTime = 0.0f;
            m_jumpHeld = 0;
            m_stateFlags |= Bit(17) | Bit(19);
            PlaySound(m_jumpSound);
            SetVelocity(qzVec3(GetVelocity().x, 0.0f, 0.0f));
            BreakGroundUnderfoot();
        }
        // The step is the tuned speed spread over 18 frames at 60 per second. With a tuning of 9
        // and a frame of 1/60 second it is 0.5. Scaling by the frame time keeps the rate the same
        // at other frame rates.
        ApplyConveyorSpeed(m_tuning[0] / 18.0f * 60.0f * dt);
        m_stateFlags |= Bit(25);
        m_stateFlags &= ~(Bit(16) | Bit(31));
        if (Finished(m_pAnim)) {
            m_stateFlags |= Bit(0);
            RequestState(kStateIdle);
        }
        return;
    }
    if (m_pAnim->GetPropertyBool("bufferAttack")) CapAttackBuffer();
    // With a locked target the air slash becomes a dash at once while on its first frame; later it
    // takes another buffered attack and active input.
    if (state == kStateAirSlash && (m_pAnim->GetFrameIndex() == 0 || (m_inputEnabled && m_attackBuffer > 0)) &&
        m_dashTargetLocked) {
        StartDashSlash();
    }
    if (m_launchSpeed == 0.0f) m_stateFlags |= Bit(16);
    else m_stateFlags &= ~Bit(16);
    m_stateFlags &= ~(Bit(3) | Bit(25));
    if (Finished(m_pAnim)) RequestState((m_airJumps && (m_stateFlags & Bit(17))) ? kStateJumpResume : kStateFall);
}

void VorozerOstrel::UpdateLadderSlash(int32_t state) {
    // The charged ladder slash shares this update but releases no projectile.
    if (state == kStateLadderSlash && (m_attireFlags & kAttireRegenerates) &&
        m_stateMachine.HasStateTimeCrossed(kSlashProjectileTime)) {
        SpawnSlashProjectile(false);
    }
    if (!Finished(m_pAnim)) return;
    // Asked at the end because the reaper may have lost the ladder during the swing.
    RequestState(m_onLadder ? kStateLadder : kStateFall);
}

void VorozerOstrel::UpdateChargeSlash(float dt) {
    if (m_pAnim->GetPropertyBool("buffer")) CapJumpBuffer();
    if (m_pAnim->GetPropertyBool("bufferAttack")) CapAttackBuffer();
    if (IsGrounded()) {
        ClearLaunch();
        if (m_pAnim->GetPropertyBool("cancel")) m_stateFlags |= Bit(3);
        else m_stateFlags &= ~Bit(3);
        m_stateFlags &= ~Bit(16);
        // An active knockback is left to move him, so the slowdown waits until it is over.
        if (!m_knockback.IsActive()) ApplyConveyorSpeed(m_tuning[0] / 18.0f * 60.0f * dt);
        if (Finished(m_pAnim)) RequestState(kStateIdle);
        return;
    }
    if (m_launchSpeed == 0.0f) m_stateFlags |= Bit(16);
    else m_stateFlags &= ~Bit(16);
    m_runSpeed = 0.0f;
    if (Finished(m_pAnim)) RequestState(kStateFall);
}

// ---------------------------------------------------------------------------------------------------------------
// The dash slash.

void VorozerOstrel::StartDashSlash() {
    // Stops him dead and clears bits 15 to 17, so neither the old speed nor the jump and fall bits
    // of the air slash act before the dash is entered.
    SetVelocity(qzVec3());
    m_stateFlags &= ~(0x7u << 15);
    RequestState(kStateDashSlash);
}

void VorozerOstrel::CountDashSlash() {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    ++record.rStats[kDashStatistic];
    // The first dash of a chain counts only as a dash: three in a row add 3 to the first statistic
    // and 2 to the chained one.
    ++m_dashChainCount;
    if (m_dashChainCount <= 1) return;
    ++record.rStats[kChainedDashStatistic];
    // Tested for equality, so the unlock is requested on reaching 500 and not again on each
    // chained dash after it.
    if (record.rStats[kChainedDashStatistic] == 500) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
            queue->UnlockAchievement(kAchievementChainedDashes, 0.0f);
        }
    }
}

void VorozerOstrel::EnterDashSlash(int32_t state) {
    const bool fromBlink = m_stateMachine.m_prevState == kStateBlinkSlash;
    const bool charged = state == kStateDashSlashCharged;
    if (charged && m_afterImage) {
        m_afterImage->SetPalette(vorozer::Palette(kDashTrailPalette));
        m_afterImage->Enable(true);
    }
    m_attackStarted = 1;
    // Leftovers of an earlier dash must go, since UpdateDashSlash would otherwise start in a pause
    // or jump to the spin without a hit.
    m_dashHitPause = 0.0f;
    m_dashHitFlag = 0;
    m_dashFlipAfterPause = 0;
    m_attackBuffer = 0;
    UpdateHitMask();
    m_stateFlags = 0xc00000;
    m_externalVelocity.Reset();
    if (!fromBlink) CountDashSlash();
    // A dash begun in its grace period snaps back to the stored start point, and that grace is
    // then spent. A dash out of the blink starts from where the blink left him.
    if (m_dashGraceUsed && !fromBlink) {
        PlaceAt(m_dashStart);
        m_dashGraceUsed = 0;
    }
    if ((m_dashAimX < 0.0f) != IsFacingLeft()) FlipFacing();
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    // The direction is not normalised: x is a full 1 or -1 and y is the slope, so the speed
    // applies to the sideways axis. Facing left at a target below gives -1 and minus the slope; a
    // dash out of the blink goes up whatever the target.
    m_dashBounceFacing = qzVec3(facing, kDashSlope, 0.0f);
    if (!m_dashTargetUp && !fromBlink) m_dashBounceFacing.y = -kDashSlope;
    if (fromBlink) PlayAnim(IsAttire(kAttireGarish) ? "dashSlashUpFancy" : "dashSlashUp", 1, m_slashRate, true);
    else PlayAnim("dashSlashStart", 1, m_slashRate, true);
    m_stateTween.m_start = 0.0f;
    m_stateTween.m_change = 1.0f;
    m_stateTween.Init(qzTween::kSine * 4 + qzTween::kOut, kDashTweenTime);
    HitDesc hit = SlashHit(fromBlink || state == kStateDashSlashCharged ? 2.0f : 1.0f);
    hit.direction = m_dashBounceFacing;
    SetupAttackShape(hit, false);
    m_combat.GetAttackHitInfo().desc.source = this;
    SetVelocity(qzVec3());
    SetGravityY(0.0f);
    PlaySound(kSoundDashSlash);
    DrainMirror(state);
    // Sampled after the new pose is set, so the trail's first image shows the dash and not the
    // pose before it.
    if (charged && m_afterImage) m_afterImage->ForceSample();
}

// Runs in stages, each returning before the next: a short standstill, the pause after a hit, then
// the flight. The flight ends in a landing, at a ceiling or when the tween is done.
void VorozerOstrel::UpdateDashSlash(float dt) {
    const bool fromBlink = m_stateMachine.m_prevState == kStateBlinkSlash;
    const float time = GetTimeInState();
    if (time >= 0.2f) m_stateFlags |= Bit(31);
    if (time >= 0.3f) CapAttackBuffer();
    const float delay = fromBlink ? 0.0f : kDashStartDelay;
    qzVec3 velocity;
    if (time < delay) {
        SetVelocity(velocity);
        return;
    }
    if (m_dashHitPause > 0.0f) {
        // A hit on the sprite's first frame cuts the pause short, and the block below then ends it
        // in the same update.
        if (m_pAnim->GetFrameIndex() == 0) {
            m_dashHitPause = 0.0f;
        } else {
            m_dashHitPause -= dt;
            if (m_pAnim) {
                // Shakes the sprite in a cycle of three frames: frame 12 shifts it by 0.08, frame
                // 13 centres it, frame 14 shifts it by -0.08. The body does not move, and the
                // offset is reset when the pause ends.
                const int phase = int(std::lround(time * 60.0f)) % 3;
                m_pAnim->m_localOffset.x = phase == 0 ? kDashShake : phase == 2 ? -kDashShake : 0.0f;
            }
        }
        if (m_dashHitPause <= 0.0f) {
            m_dashHitPause = 0.0f;
            ResetSpriteOffset();
            if (m_dashHitFlag) RequestState(kStateDashSlashSpin);
            if (m_dashFlipAfterPause) {
                m_dashFlipAfterPause = 0;
                FlipFacing();
                m_dashBounceFacing.x = IsFacingLeft() ? -1.0f : 1.0f;
            }
        }
        SetVelocity(velocity);
        return;
    }
    if (m_pAnim->IsSequence("dashSlashStart")) {
        const bool up = m_dashBounceFacing.y > 0.0f;
        const std::string anim = std::string(up ? "dashSlashUp" : "dashSlashDown") + (IsAttire(kAttireGarish) ? "Fancy" : "");
        PlayAnim(anim.c_str(), 1, 1.0f, true);
        // The Garish trail would smear the dash itself: it comes back with the spin or the landing.
        if (IsAttire(kAttireGarish) && m_afterImage) m_afterImage->Enable(false);
    }
    const float t = m_stateTween.m_value;
    float speed = (1.0f - t) * kDashExtraSpeed + kDashBaseSpeed;
    // In a giant battle 35 percent of the carried launch is added and fades with the tween: a
    // launch of 10 adds 3.5 at the start and nothing at the end.
    if (m_giantBattle) speed += (1.0f - t) * m_launchSpeed * 0.35f;
    speed *= m_slashRate;
    if (m_slashRate > 1.0f) m_attackBuffer = 0;
    // Only a downward dash can land, so one that rises from the floor is not ended by the ground
    // it leaves.
    if (IsGrounded() && !m_pAnim->IsSequence("dashSlashStart") && m_dashBounceFacing.y < 0.0f) {
        RequestState(kStateDashSlashLand);
    }
    // A ceiling breaks the dash off into a fall with a sideways launch of 12.5, or with the old
    // launch unchanged at the view's edge. A dash out of the blink ignores ceilings for its first
    // 0.2 seconds.
    if (m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up) && (!fromBlink || time >= 0.2f)) {
        if (!PastCameraEdge(m_dashBounceFacing.x)) SetLaunch(0, m_dashBounceFacing.x * kDashBounceSpeed);
        SetVelocity(qzVec3(0.0f, m_dashBounceFacing.y > 0.5f ? 8.0f : 0.0f, 0.0f));
        RequestState(kStateFall);
        m_dashTargetLocked = 0;
        return;
    }
    // The dash moves on its fixed diagonal at the frame's speed; the view's edge stops its sideways part.
    const bool atEdge = PastCameraEdge(m_dashBounceFacing.x);
    velocity = qzVec3(atEdge ? 0.0f : m_dashBounceFacing.x * speed, m_dashBounceFacing.y * speed, 0.0f);
    // The tween waits four frames beyond the start delay, so the dash holds its top speed first.
    // At rate 1 that is 0.117 seconds, and the 0.25 second tween follows; at rate 2 the wait is
    // halved.
    if (time >= (delay + 0.06666667f) / m_slashRate) {
        if (t >= 0.25f) m_stateFlags |= Bit(6);
        m_stateTween.Advance(dt);
        if (m_stateTween.m_value >= 0.8f && IsDashGlowVisible()) HideDashSlashGlow();
        if (m_stateTween.IsDone()) {
            RefreshAfterImagePalette();
            if (atEdge) {
                ClearLaunch();
            } else if (m_giantBattle) {
                // Keeps 70 percent of the old launch but at least 12.5: a launch of 20 leaves 14,
                // while one of 10 would leave 7 and is raised to 12.5.
                SetLaunch(1, m_dashBounceFacing.x * std::max(kDashBounceSpeed, std::fabs(m_launchSpeed) * 0.7f));
            } else {
                SetLaunch(0, m_dashBounceFacing.x * kDashBounceSpeed);
            }
            SetVelocity(qzVec3(0.0f, m_dashBounceFacing.y > 0.5f ? 10.0f : -4.0f, 0.0f));
            RequestState(kStateFall);
            m_dashTargetLocked = 0;
            return;
        }
    }
    SetVelocity(velocity);
}

void VorozerOstrel::EnterDashSpin() {
    PlayAnim("spin", -1, 2.0f * m_slashRate, true);
    m_stateFlags = 0xc10080;
    m_runSpeed = 0.0f;
    // Opposite to the facing, so the spin carries him back from what he struck.
    m_spinDir = IsFacingLeft() ? 1.0f : -1.0f;
    PlaySound(kSoundSpin);
    const float duration = m_stateMachine.m_prevState == kStateDashSlashCharged ? 0.4f : 0.3f;
    m_stateTween.m_start = 0.0f;
    m_stateTween.m_change = 1.0f;
    // Normally 0.3 seconds, or 0.4 after a charged dash; a hit with bit 20 stretches these to
    // 0.435 and 0.58.
    m_stateTween.Init(qzTween::kSine * 4 + qzTween::kOut, duration * (m_dashHitBit20 ? 1.45f : 1.0f));
    SetVelocity(qzVec3(0.0f, 18.0f, 0.0f));
    SetGravityY(m_gravity);
    m_stateTimer = 0.0f;
    m_ceilingBumped = 0;
}

void VorozerOstrel::UpdateDashSpin(float dt) {
    constexpr float kDuration = 0.56666666f, kSpinPhase = 0.33333334f;
    ResumeGarishTrail(0.05f);
    if (GetVelocity().y <= 4.0f && m_pAnim) m_pAnim->m_speed = 1.0f;
    m_stateTimer += dt;
    if (m_stateTween.IsDone() || m_stateTimer >= 0.13333334f) m_stateFlags |= Bit(16);
    if (GetTimeInState() >= 0.25f / m_slashRate) CapAttackBuffer();
    const float h = m_dashHitBit20 ? 40.0f : 20.0f;
    if (m_stateTimer <= kSpinPhase) {
        m_stateTween.Advance(dt);
        if (m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up)) m_ceilingBumped = 1;
        const float t = m_stateTween.m_value;
        // The rise eases from 40.8 to 0.8. A bumped ceiling is remembered for the rest of the spin
        // and holds it at 0.8, so he does not push up again once clear of it.
        const float vy = (m_ceilingBumped ? 0.8f : (1.0f - t) * 40.0f + 0.8f) / m_slashRate;
        SetVelocity(qzVec3((1.0f - t) * h * m_spinDir, vy, 0.0f));
        if (m_stateTween.IsDone() || GetTimeInState() >= 0.25f) m_stateFlags |= Bit(6) | Bit(31);
    } else if (GetVelocity().y <= 4.0f) {
        m_stateFlags |= Bit(6) | Bit(31);
    }
    // A raised slash rate counts double here: at rate 1 the bits come after 0.5 seconds, at rate
    // 1.5 after 0.5 / 3, about 0.17.
    const float r = m_slashRate > 1.0f ? m_slashRate * 2.0f : m_slashRate;
    if (GetTimeInState() >= 0.5f / r) m_stateFlags |= Bit(4) | Bit(10);
    // Ground contact in the first three frames is ignored, since a spin begun near the floor would
    // otherwise end at once.
    if (IsGrounded() && GetTimeInState() >= 0.05f) {
        UpdateRunInput();
        return;
    }
    if (m_stateTimer >= kDuration) {
        m_stateFlags |= Bit(4) | Bit(10) | Bit(6) | Bit(31);
        m_wallClimbCount = 0;
        RequestState(kStateFall);
    }
}

void VorozerOstrel::EnterDashLand() {
    PlayAnim("dashSlashLand", 1, 1.0f, true);
    m_stateFlags = 0x2c00098;
    // He lands at full tuned speed in the direction he faces, and UpdateDashLand wears it off in
    // steps of a twentieth per frame at 60 per second.
    m_runSpeed = ApplyFacing(m_tuning[0]);
    PlaySound(kSoundDashLand);
    ClearLaunch();
}

void VorozerOstrel::UpdateDashLand(float dt) {
    ApplyConveyorSpeed(m_tuning[0] / 20.0f * 60.0f * dt);
    ResumeGarishTrail(0.06666667f);
    if (!Finished(m_pAnim)) return;
    // Holding against the facing turns the slide into a skid; otherwise the run input picks the
    // next state.
    if ((IsLeftHeld() && IsFacingRight()) || (IsRightHeld() && IsFacingLeft())) RequestState(kStateSkid);
    else UpdateRunInput();
}

// The Garish trail takes a sample of the pose two frames in and shows again a little later.
void VorozerOstrel::ResumeGarishTrail(float enableAt) {
    if (!IsAttire(kAttireGarish) || !m_afterImage) return;
    if (m_stateMachine.HasStateTimeCrossed(kTrailSampleTime)) m_afterImage->ForceSample();
    if (m_stateMachine.HasStateTimeCrossed(enableAt)) m_afterImage->Enable(true);
}

// ---------------------------------------------------------------------------------------------------------------
// The dash's hits.

void VorozerOstrel::OnAttackLanded(CombatCore* victim, uint32_t responseFlags) {
    Player::OnAttackLanded(victim, responseFlags);
    const int32_t state = GetState();
    // The rules below are for the plain and the charged dash. A dash out of the blink gets the
    // base's handling alone, so its hits bring no pause or spin.
    const bool dashing = (state == kStateDashSlash && m_stateMachine.m_prevState != kStateBlinkSlash) ||
                         state == kStateDashSlashCharged;
    if (!dashing) return;
    if (IsDashGlowVisible()) HideDashSlashGlow();
    m_airCurioUsed = 0;
    if (auto* luan = dynamic_cast<LuanNPC*>(victim ? victim->m_pHitSource : nullptr)) {
        // Striking Luan on his wall: the reaper holds beside him, then spins up and off.
        const uint8_t facing = luan->GetWallFacing();
        // A wall facing other than 1 or 2 leaves the reaper turned as he was.
        if (facing == 1) FaceRight();
        else if (facing == 2) FaceLeft();
        m_stateVectors[2] = GetPosition();
        RequestState(kStateLuanDashHit);
        m_luanSpin = 1;
        m_stateVectors[0] = m_stateVectors[1] = qzVec3();
        m_sound.StopByKey(kSoundDashSlash, false);
        return;
    }
    const uint32_t attackId = victim ? victim->GetAttackHitInfo().attackId : 0;
    auto ignoreVictim = [&](float seconds) {
        // The victim's own attack is put on the reaper's timeout list for the given time, so that
        // touching what he has just struck does not hurt him. An attack id of 0 is not listed.
        if (victim && attackId) m_combat.AddDamageTimeout(DamageTimeout{seconds, attackId});
    };
    auto pause = [&]() {
        // A second hit during the pause does not lengthen it. The hit flag is what makes
        // UpdateDashSlash go on to the spin when the pause runs out.
        if (m_dashHitPause <= 0.0f) m_dashHitPause = kDashHitPause;
        m_dashHitFlag = 1;
        m_stateVectors[0] = m_stateVectors[1] = qzVec3();
        m_sound.StopByKey(kSoundDashSlash, false);
        PlaySound(kSoundDashHit);
    };
    // The first matching bit wins, so the order matters when several are set. The two branches
    // that play the kill sound add no pause, and the dash flies on through the victim.
    if (responseFlags & 0x40000) {
        PlaySound(kSoundDashKill);
        ignoreVictim(0.7f);
    } else if (responseFlags & 0x80000) {
        FlipFacing();
        PlaySound(325);
        // He is thrown back the way he came and upward at an even diagonal, and the dash goes on
        // with its remaining tween and no pause.
        m_dashBounceFacing = qzVec3(IsFacingLeft() ? -1.0f : 1.0f, 1.0f, 0.0f);
        if (!Playing("dashSlashUp") && !Playing("dashSlashUpFancy")) {
            PlayAnim(IsAttire(kAttireGarish) ? "dashSlashUpFancy" : "dashSlashUp", 1, 1.0f, true);
        }
    } else if (responseFlags & 0x2) {
        pause();
        ignoreVictim(0.13333334f);
    } else if (responseFlags & kHitLethal) {
        PlaySound(kSoundDashKill);
        ignoreVictim(0.5f);
    } else {
        pause();
        // Read by the spin that follows the pause, which then lasts 1.45 times as long and starts
        // with a sideways speed of 40 in place of 20.
        m_dashHitBit20 = (responseFlags & 0x100000) != 0;
    }
}
