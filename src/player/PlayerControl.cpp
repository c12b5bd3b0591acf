// The player's control step: buttons into actions, the variable jump, horizontal control, the contact
// handling of the body and the landing hand-over.
#include <box2d/box2d.h>

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatShape.h"
#include "media/DialogueManager.h"
#include "objects/CrushingLayer.h"
#include "objects/NoRespawnZone.h"
#include "objects/SlimeFloor.h"
#include "objects/SpinPad.h"
#include "player/PlayerConstants.h"
#include "tables/ObjectType.h"
#include "save/SaveData.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFixtureFilter.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzWorldManager.h"

bool IsNameCodeOn(uint32_t code);

namespace {
constexpr float kDoubleTapTime = 0.3f;
constexpr float kSkidSpeed = 2.0f;
constexpr float kSlowCap = 3.0f;
constexpr float kWaterFallCap = -10.0f;
constexpr float kBouncePush = 52.0f;
constexpr float kGooBouncePush = 45.0f;
constexpr float kBounceTime = 0.43333334f;
constexpr uint32_t kCategoryDirectional = 0x80;
constexpr uint32_t kCategoryWater = 0x100;
constexpr uint32_t kCategoryBounce = 0x200;
constexpr uint32_t kCategoryIce = 0x800;
constexpr uint32_t kCategorySpinPad = 0x20000;
// These two bits are the surfaces OnContactBegin refuses to record as ground. One of them, 0x20,
// is kCategoryPit, so standing over a pit fixture leaves the previous ground component and type in
// place.
constexpr uint32_t kPassThroughMask = 0x420;
constexpr uint32_t kNameCodeNoPassThrough = 170;
constexpr uint32_t kNameCodeJumpHigher = 157;
constexpr uint32_t kNameCodeJumpHighest = 158;
constexpr uint32_t kNameCodeIceSlower = 161;
constexpr uint32_t kNameCodeIceSlowest = 162;
constexpr uint32_t kNameCodeBubbles = 81;
constexpr uint32_t kNameCodeDashFast = 179;
constexpr int32_t kSoundSplashOut = 0x1b6;
constexpr int32_t kSoundBounce = 0x145;
constexpr int32_t kSoundRelicNext = 0x52;
constexpr int32_t kSoundRelicNone = 0x53;

// A missing fixture gives 0, so each category test made on the result simply fails and callers
// need no null check.
uint32_t CategoryOf(const b2Fixture* fixture) {
    return fixture ? qzFixtureGetFilter(fixture).m_categoryBits : 0;
}

// A contact without a component or owner gives 0, which UpdatePhysicsContacts later counts as
// plain ground.
int32_t OwnerType(const qzPhysicsComponent* component) {
    if (!component || !component->m_pOwnerEntity) return 0;
    return static_cast<int32_t>(component->m_pOwnerEntity->m_objectType);
}

float Clamp(float v, float limit) { return v > limit ? limit : (v < -limit ? -limit : v); }
}  // namespace

// ---- Attack input ----

void Player::HandleAttackInput(float dt) {
    // While attack input is off the whole control step is skipped, including the jump, the ladder
    // grab and horizontal control, not the attacks alone.
    if (!m_attackInputOn) return;
    const SaveSlotRecord& slot = PlayerSave::ActiveSlot();
    // 1.
    m_relicInputType = PlayerSave::RelicInputTypeFor(slot.uPlayerType);
    // A non-zero setting overrides the player type's default. The setting minus one is a bit mask
    // indexed by player type: 3 becomes binary 10, so type 1 reads 1 and type 0 reads 0. The test
    // against 32 keeps the shift within the word.
    if (m_relicButtonSetting != 0 && slot.uPlayerType < 32) {
        m_relicInputType = ((static_cast<uint32_t>(m_relicButtonSetting - 1) >> slot.uPlayerType) & 1u) ? 1 : 0;
    }
    // 2.
    m_prevRelicInputType = m_relicInputType;
    m_subWeaponPrev = m_subWeapon;
    m_actRecorder.Update(dt);
    // 3.
    if (!IsButtonAHeld()) m_jumpHeld = 0;
    // 4.
    if ((m_stateFlags & kStateFlagJumpCut) && !HasForced(kForcedDown) && !(InputOn() && ActionHeld("down") > 0.0f)) {
        // Letting go of a held or forced down ends a state that carries the jump-cut flag by
        // dropping into the fall.
        RequestState(kStateFall);
    }
    // 5.
    m_relicBuffer = IsRelicPressed() ? kBufferFrames : (m_relicBuffer > 0 ? m_relicBuffer - 1 : 0);
    const bool jumpPress = HasForced(kForcedButtonA) || (InputOn() && ActionValue("buttonA") > 0.0f);
    // A press refills the buffer and each later call takes one off, so a press made slightly early
    // still counts once the state allows a jump. It counts calls, not seconds. The relic and
    // attack buffers work the same way.
    m_jumpBuffer = jumpPress ? kBufferFrames : (m_jumpBuffer > 0 ? m_jumpBuffer - 1 : 0);
    // The old timer value is saved before the next line can clear it. If the button is let go
    // after 1.2 seconds, m_chargeTimer falls to 0 while m_chargeHeld still says 1.2, which the
    // charge test further down needs on the release update.
    m_chargeHeld = m_chargeTimer;
    m_chargeTimer = IsButtonBHeld(true) ? m_chargeTimer + dt : 0.0f;
    m_attackBuffer = IsButtonBPressed() ? kBufferFrames : (m_attackBuffer > 0 ? m_attackBuffer - 1 : 0);
    // 6.
    if (m_dashEnabled && !m_dashing) {
        // Ice, flagged 0x8 by OnContactBegin, wipes the window on each call, so a tap made before
        // reaching it cannot pair with one made after leaving it.
        if (m_surfaceFlags & 0x8) {
            m_doubleTapTimer = 0.0f;
            m_doubleTapDash = 0;
        } else {
            // The timer's sign holds the direction of the first tap. A right tap sets 0.3; a
            // second right tap while it is still positive raises the dash flag and restarts the
            // window. A left tap in that time cancels both and does not open a left window, so a
            // left dash then needs two more taps.
            auto tap = [this](float sign) {
                if (m_doubleTapTimer == 0.0f) {
                    m_doubleTapTimer = sign * kDoubleTapTime;
                    m_doubleTapDash = 0;
                } else if (m_doubleTapTimer * sign > 0.0f) {
                    m_doubleTapDash = 1;
                    m_doubleTapTimer = sign * kDoubleTapTime;
                } else {
                    m_doubleTapTimer = 0.0f;
                    m_doubleTapDash = 0;
                }
            };
            if (IsRightPressed()) tap(1.0f);
            else if (IsLeftPressed()) tap(-1.0f);
            // The window shrinks toward zero from either side, and the limits stop it there so
            // that it cannot cross over and turn into a tap the other way.
            if (m_doubleTapTimer > 0.0f) m_doubleTapTimer = std::fmax(0.0f, m_doubleTapTimer - dt);
            else if (m_doubleTapTimer < 0.0f) m_doubleTapTimer = std::fmin(0.0f, m_doubleTapTimer + dt);
            // The dash flag lives no longer than the window that raised it.
            if (m_doubleTapTimer == 0.0f) m_doubleTapDash = 0;
        }
    }
    // 7.
    HandleQuickSelect();
    // 8.
    const uint32_t flags = m_stateFlags;
    const bool attackPress = IsButtonBPressed() || (InputOn() && m_attackBuffer > 0);
    // The order of this chain is the priority of the actions, and one call takes one branch at
    // most. An interact target therefore beats a jump, a jump beats a relic, and running is
    // considered only when nothing above it applied.
    if ((flags & kStateFlagInteract) && m_pInteractTarget) {
        RequestState(kStateOpenChest);
    } else if ((flags & kStateFlagJump) && (IsButtonAPressed() || (InputOn() && m_jumpBuffer > 0))) {
        // Emptied at once, or the remaining buffered calls could start a second jump from the same
        // press.
        m_jumpBuffer = 0;
        RequestState(kStateJump);
    } else if ((flags & kStateFlagRelic) && m_subWeapon != 0 && (IsRelicPressed() || (InputOn() && m_relicBuffer > 0)) &&
               !(m_actionBlocks & 0x4)) {
        // Only player type 0 is checked for magic here. A refusal empties both buffers so that the
        // same press is not refused again, or taken as an attack, on the following calls; the
        // sound is not restarted while it still plays.
        if (m_playerType == 0 && m_magic < GetSubWeaponCost()) {
            m_relicBuffer = 0;
            m_attackBuffer = 0;
            if (!m_sound.IsPlaying(kSoundDenied)) PlaySound(kSoundDenied);
        } else {
            UseSubWeapon(m_subWeapon);
        }
    } else if ((flags & kStateFlagAttack) && attackPress && !(m_actionBlocks & 0x1) && !m_attackDenied) {
        StartAttack();
    } else if (m_attackDenied && (flags & kStateFlagAttack) && attackPress) {
        RequestState(kStateAttackDenied);
    } else if ((flags & kStateFlagDownThrust) && IsDownHeld() && !(m_actionBlocks & 0x2)) {
        StartDownThrust();
    } else {
        bool charged = false;
        // This is the release of a charge: the button is up now, but m_chargeHeld shows it was
        // down until the last call. With relic input type 0, buttonC must be up as well.
        if ((flags & kStateFlagAttack) && !(m_actionBlocks & 0x8) && !HasForced(kForcedButtonBHeld) &&
            ActionDownTime("buttonB") == 0.0f && (m_relicInputType != 0 || ActionDownTime("buttonC") == 0.0f) &&
            m_chargeHeld > 0.0f && InputOn()) {
            charged = TryChargeAttack(m_chargeHeld);
        }
        // A charged attack ends the step here, so the ladder grab, variable jump and horizontal
        // control below do not run in this call.
        if (charged) return;
        if ((flags & kStateFlagRun) && (IsLeftHeld() || IsRightHeld())) {
            RequestState(kStateRun);
            // ApplyHorizontalControl runs at the end of this same call and tests this flag;
            // setting it here makes sure the run gains speed without waiting for the next update.
            m_stateFlags |= kStateFlagRunControl;
        }
    }
    // 9. Ladder grab.
    GrabLadderOnInput();
    // 10, 11.
    ApplyVariableJump(dt);
    ApplyHorizontalControl(dt);
}

void Player::GrabLadderOnInput() {
    if (!(m_stateFlags & kStateFlagLadderGrab) || !m_pLadder || m_ladderRegrabTimer > 0.0f) return;
    // On the ground the bottom test is given an offset of the sprite's height plus 0.1 downward,
    // so a height of 2 gives -2.1. In the air the offset is zero.
    const float offset = IsGrounded() ? -SpriteHeight() - 0.1f : 0.0f;
    const bool up = IsUpHeld() && !IsAboveLadderTop();
    const bool down = IsDownHeld() && !IsUpHeld() && !IsAtLadderBottom(offset) && !(m_stateFlags & kStateFlagNoLadderDown);
    const qzGameCamera* camera = GetGameEnv()->m_camera;
    // A ladder outside the camera's view cannot be grabbed; without a camera that test is skipped.
    if ((up || down) && (!camera || camera->IsPointInView(GetPosition(), 0.25f))) RequestState(kStateLadder);
}

// Up to the minimum hold the upward speed is kept at v or more whatever the button does; from
// there to the maximum only while m_jumpHeld stays set; afterwards it is cut to the cap. With
// holds of 0.1 and 0.3, letting go at 0.05 still rises until 0.1, while letting go at 0.2 cuts the
// jump at once.
void Player::ApplyVariableJump(float dt) {
    if (!(m_stateFlags & kStateFlagJumpHold)) {
        m_airJumpHoldTime = 0.0f;
        return;
    }
    float v = m_airJumps > 0 ? m_tuning[11] : m_tuning[6];
    float cap = m_tuning[7];
    float minHold = m_tuning[8];
    float maxHold = m_tuning[9];
    const float floatHold = m_tuning[12];
    const bool water = (m_surfaceFlags & 0x1) != 0;
    // Surface flag 0x2 replaces the speed, the cap and both hold times. Water replaces only the
    // first two and keeps the ordinary hold times.
    if (m_surfaceFlags & 0x2) {
        v = m_tuning[13];
        cap = m_tuning[14];
        minHold = m_tuning[15];
        maxHold = m_tuning[16];
    } else if (water) {
        v = m_tuning[13];
        cap = m_tuning[14];
    }
    if (IsNameCodeOn(kNameCodeJumpHigher)) {
        v *= 1.33f;
        maxHold *= 1.33f;
    }
    // Both codes can be on together and then multiply, 1.33 times 2 giving 2.66. The minimum hold
    // is left alone, so a short tap gains speed but no time.
    if (IsNameCodeOn(kNameCodeJumpHighest)) {
        v *= 2.0f;
        maxHold *= 2.0f;
    }
    m_airJumpHoldTime += dt;
    // With speed and cap both 1, a held button first keeps the rise from dropping under 1 and,
    // past the maximum hold, keeps it from exceeding 1, which makes a slow float.
    if (!water && floatHold > 0.0f && (m_playerType == 2 || IsModeBattle()) && m_airJumpHoldTime > floatHold &&
        IsButtonAHeld() && !m_wind.IsWindActive()) {
        v = 1.0f;
        cap = 1.0f;
    }
    if ((m_pPhysics->m_touchingFlags & kTouching_Up) && m_airJumpHoldTime < maxHold) {
        // Hitting a ceiling moves the clock just past the maximum, so holding the button cannot
        // resume the rise once the hero is clear of it.
        m_airJumpHoldTime = maxHold + 1.0f / 60.0f;
    }
    const float vy = GetVelocity().y;
    if (m_airJumpHoldTime <= minHold || (m_airJumpHoldTime < maxHold && m_jumpHeld)) {
        SetVelocityY(std::fmax(vy, v));
    } else {
        SetVelocityY(std::fmin(vy, cap));
    }
}

float Player::RunLimit() const {
    if (m_stateFlags & kStateFlagSlowCap) return kSlowCap;
    // The boost only ever raises the limit. With a run speed of 6 and a dash speed of 12, a boost
    // of 1 allows 12, while 0.4 would give 4.8 and is lifted back to 6.
    if (m_speedBoost > 0.0f) return std::fmax(m_tuning[0], m_tuning[5] * m_speedBoost);
    return m_tuning[0];
}

// Run control builds up m_runSpeed over time, so the hero has momentum on the ground. Air control
// adds the full limit or nothing, so steering in the air answers at once. Left wins when both
// directions are held.
void Player::ApplyHorizontalControl(float dt) {
    const bool left = IsLeftHeld();
    const bool right = IsRightHeld();
    const float limit = RunLimit();
    if (m_stateFlags & kStateFlagRunControl) {
        const bool slide = (m_surfaceFlags & 0x8) && (m_stateFlags & kStateFlagRunLoop) && InputOn();
        if (left || right) {
            const float sign = left ? -1.0f : 1.0f;
            if (!m_dashing) {
                const bool canSkid = (m_stateFlags & kStateFlagSkid) && !slide;
                // Turning against a speed above the skid threshold asks for the skid and leaves
                // m_runSpeed and the facing as they are for this call. On ice this is ruled out,
                // and the hero turns while still sliding.
                if (left && IsFacingRight() && m_runSpeed > kSkidSpeed && canSkid) {
                    RequestState(kStateSkid);
                } else if (right && IsFacingLeft() && m_runSpeed <= -kSkidSpeed && canSkid) {
                    RequestState(kStateSkid);
                } else {
                    if (GetState() != kStateSkid && !IsFacingDirection(sign) && !(m_stateFlags & kStateFlagFacingLocked)) {
                        m_iceSlideSpeed = m_runSpeed;
                        if (sign < 0.0f) FaceLeft();
                        else FaceRight();
                    }
                    // When input is off, as under forced controls, the run starts at full speed
                    // with no build-up and drops any leftover slide or boost.
                    if (!InputOn()) {
                        m_runSpeed = sign * m_tuning[0];
                        m_iceSlideSpeed = 0.0f;
                        m_speedBoost = 0.0f;
                    } else {
                        m_runSpeed += sign * m_tuning[1] * dt * (slide ? 0.5f : 1.0f);
                    }
                }
            } else {
                // During a dash the speed grows along the facing whichever direction is held, so
                // holding back does not turn the hero around.
                m_runSpeed += ApplyFacing(m_tuning[1] * dt);
            }
        }
        m_runSpeed = Clamp(m_runSpeed, limit);
        // When sliding, UpdatePhysicsContacts adds m_runSpeed to the pending move itself; adding
        // it here too would move the hero twice as far.
        if (!slide) m_pPhysics->m_pendingMove.x += m_runSpeed;
    } else if (m_stateFlags & kStateFlagAirControl) {
        float a = 0.0f;
        if (left || right) {
            const float sign = left ? -1.0f : 1.0f;
            if (!(m_stateFlags & kStateFlagFacingLocked)) {
                if (sign < 0.0f) FaceLeft();
                else FaceRight();
            }
            a = sign * limit;
        }
        if (m_dashing) a = ApplyFacing(limit);
        // A push with at least half of its time left overrides steering, and even a dash, so the
        // hero cannot cancel it straight away.
        if (m_externalVelocity.IsActive() && m_externalVelocity.GetRemainingRatioX() >= 0.5f) a = 0.0f;
        if (m_stateFlags & kStateFlagSlowCap) a = Clamp(a, kSlowCap);
        m_pPhysics->m_pendingMove.x += a;
    }
}

// Moves the speed toward zero without passing it: 0.5 reduced by 0.8 ends at 0, not at -0.3.
void Player::DecayConveyorSpeed(float amount) {
    if (m_runSpeed > 0.0f) m_runSpeed = std::fmax(0.0f, m_runSpeed - amount);
    else if (m_runSpeed < 0.0f) m_runSpeed = std::fmin(0.0f, m_runSpeed + amount);
}

void Player::ApplyConveyorSpeed(float amount) {
    if (!(m_surfaceFlags & 0x8)) DecayConveyorSpeed(amount);
    m_pPhysics->m_pendingMove.x += m_runSpeed;
}

void Player::FaceHeldDirection() {
    const bool left = HasForced(kForcedLeft) || (InputOn() && ActionHeld(LeftName()) > 0.0f);
    const bool right = IsRightHeld();
    if (left && IsFacingRight()) FlipFacing();
    else if (right && IsFacingLeft()) FlipFacing();
}

// ---- Quick select ----

void Player::HandleQuickSelect() {
    if (!SaveData::GetGlobalBlock().uRelicQuickSelect || !HasAnyRelic(false) || m_relicsLocked || m_arenaMarker) return;
    if (!DialogueManager::Get().IsFinished()) return;
    if (qzWorldManager::IsStatePending() || !m_pController) return;
    if (tqWorld::Exists() && tqWorld::Get()->m_bControlHold) return;
    int32_t first = 1;
    int32_t last = 10;
    int32_t tries = 13;
    // Each player type cycles through its own range of relic numbers. The search makes tries + 1
    // steps, enough to visit the whole range: 9 steps for the 9 numbers from 90 to 98.
    switch (PlayerSave::ActiveSlot().uPlayerType) {
    case 1: first = 90, last = 98, tries = 8; break;
    case 2: first = 13, last = 24, tries = 12; break;
    default: break;
    }
    const bool r = ActionValue("buttonR") > 0.0f;
    const bool l = ActionValue("buttonL") > 0.0f;
    const bool lDown = ActionHeld("buttonL") > 0.0f;
    auto unequip = [this] {
        if (GetSubWeapon(false) != 0) {
            PlaySound(kSoundRelicNone);
            SetSubWeapon(0, false, false, true);
        }
    };
    auto step = [&](int32_t direction) {
        const int32_t current = m_subWeapon;
        int32_t id = current;
        for (int32_t i = 0; i < tries + 1; ++i) {
            // Stepping past either end wraps around, and a number outside the range, such as 0 for
            // nothing equipped, enters at the near end for the direction: first going up, last
            // going down.
            if (direction > 0) id = (id <= 0 || id >= last || id < first) ? first : id + 1;
            else id = (id <= first || id > last) ? last : id - 1;
            if (HasRelic(id)) break;
        }
        // The search can end on a relic the player does not own when none in the range is owned;
        // the slot is then emptied.
        if (!HasRelic(id)) id = 0;
        if (id != current) {
            PlaySound(kSoundRelicNext);
            SetSubWeapon(id, false, false, true);
        }
    };
    if (r) {
        // Pressing one shoulder button while the other is down puts the relic away instead of
        // stepping.
        if (lDown) unequip();
        else step(1);
    } else if (l) {
        if (ActionHeld("buttonR") > 0.0f) unequip();
        else step(-1);
    }
}

// ---- Contacts ----

void Player::UpdatePhysicsContacts(float dt) {
    qzPhysicsCharacter* body = m_pPhysics;
    const uint8_t touching = body->m_touchingFlags;
    // 1.
    if (touching & kTouching_Up) {
        // Under a ceiling the rise is cut to the cap a finished jump uses. The upward push is
        // cleared with it, or it would go on pressing the hero against the ceiling until it ran
        // out.
        if (GetVelocity().y > m_tuning[7]) SetVelocityY(m_tuning[7]);
        if (m_externalVelocity.m_startVelocity.y > 0.0f) {
            m_externalVelocity.m_startVelocity.y = 0.0f;
            m_externalVelocity.m_timeLeft.y = 0.0f;
            m_externalVelocity.m_duration.y = 0.0f;
        }
    }
    if ((touching & kTouching_Down) && m_externalVelocity.m_startVelocity.y < 0.0f) {
        m_externalVelocity.m_startVelocity.y = 0.0f;
        m_externalVelocity.m_timeLeft.y = 0.0f;
        m_externalVelocity.m_duration.y = 0.0f;
    }
    const float pushX = m_externalVelocity.m_startVelocity.x;
    // A wall stops a sideways push only when the push points into it; one leading away from the
    // wall carries on.
    if (((touching & kTouching_Right) && pushX > 0.0f) || ((touching & kTouching_Left) && pushX < 0.0f)) {
        m_externalVelocity.m_startVelocity.x = 0.0f;
        m_externalVelocity.m_timeLeft.x = 0.0f;
        m_externalVelocity.m_duration.x = 0.0f;
        const qzVec3 v = GetVelocity();
        SetVelocity(qzVec3(0.0f, v.y, v.z));
    }
    // 2.
    if (m_coyoteTimer > 0.0f) m_coyoteTimer -= dt;
    // 3.
    const bool grounded = (touching & kTouching_Down) != 0;
    if (grounded) {
        const bool plainGround = !m_groundComp || m_groundType == 0 || m_groundType == OBJECTTYPE_KING_OSTREL_GROUND ||
                                 m_groundType == OBJECTTYPE_CONVEYOR_BELT;
        const uint32_t footContacts = m_pFootSensor ? m_pFootSensor->m_touchedCategories : body->m_touchedCategories;
        qzBox bodyBox;
        const qzVec3 half = body->GetHalfExtents();
        bodyBox.Set(GetPosition(), half.x, half.y, half.z);
        // The safe position is stricter than the ground position below: it needs plain ground, no
        // pit under the feet and a body box outside the no-respawn zones. Dropping any of these
        // could store a spot that is moving or dangerous.
        if (plainGround && !(footContacts & 0x20) && !NoRespawnZone::IsInZone(bodyBox)) m_lastSafePos = GetPosition();
        m_lastGroundPos = qzVec3(GetPosition().x, GetPosition().y, 0.0f);
        m_groundedThisFrame = 1;
    } else if (m_stateFlags & kStateFlagFallOffLedge) {
        // 4.
        if (m_timeScale >= 0.5f || !(m_stateFlags & kStateFlagRun)) {
            // Only the update in which the ground was lost starts the timer; later airborne
            // updates see no previous ground contact and do not renew it.
            if (body->m_prevTouchingFlags & kTouching_Down) m_coyoteTimer = kCoyoteTime;
            RequestState(kStateFall);
        }
        // Leftover upward speed, for example from running up a slope, would otherwise throw the
        // hero off the ledge.
        if (GetVelocity().y > 0.0f) SetVelocityY(0.0f);
    }
    // 5.
    if ((m_surfaceFlags & 0x8) && (m_stateFlags & kStateFlagRunLoop) && InputOn()) {
        m_runSpeed = Clamp(m_runSpeed, m_tuning[0]);
        body->m_pendingMove.x += m_runSpeed;
        if (m_knockback.m_velocity * m_runSpeed < 0.0f) m_runSpeed = 0.0f;
        float rate = 0.5f;
        if (IsNameCodeOn(kNameCodeIceSlower)) rate = 0.25f;
        if (IsNameCodeOn(kNameCodeIceSlowest)) rate = 0.1f;
        // The slide loses a share of the run speed per second. At a run speed of 6 and the usual
        // rate of 0.5 that is 3 per second, so full speed fades in 2 seconds; the codes stretch
        // this to 4 or 10, the slower one winning.
        DecayConveyorSpeed(m_tuning[0] * rate * m_frameDt);
        if (std::fabs(m_runSpeed) > 1.5f && body->IsTouchingX(m_runSpeed)) m_runSpeed = 0.0f;
    }
    // 6.
    if (!(m_stateFlags & kStateFlagNoFallCap)) {
        // Falling speeds are negative, so the cap is a lower bound: at -25 in water the hero is
        // brought back to -10.
        const float cap = (m_surfaceFlags & 0x1) ? kWaterFallCap : m_maxFallSpeed;
        if (GetVelocity().y < cap) SetVelocityY(cap);
    }
    // 7.
    if (!(m_stateFlags & kStateFlagNoCrush)) {
        m_crushProbe.m_character = body;
        if (CrushingLayer::IsCrushed(&m_crushProbe) && m_crushable && !m_combat.m_bIgnoreHits &&
            GetState() != kStateDeathCrush) {
            RequestState(kStateDeathCrush);
        }
    }
    // 8.
    UpdateDash(dt);
}

void Player::UpdateDash(float) {
    if (!m_dashEnabled && !m_dashing) return;
    const float dt = m_frameDt;
    if (!m_dashing) {
        // Boost left over after a dash fades by 0.25 per second outside the run state, 4 seconds
        // from 1 to 0. A state without air or run control drops it at once.
        if (m_speedBoost > 0.0f && GetState() != kStateRun) {
            if (!(m_stateFlags & (kStateFlagAirControl | kStateFlagRunControl))) m_speedBoost = 0.0f;
            m_speedBoost = std::fmax(0.0f, m_speedBoost - dt * 0.25f);
        }
        return;
    }
    if (!InputOn() || !(m_stateFlags & (kStateFlagAirControl | kStateFlagRunControl | kStateFlagFalling))) {
        m_speedBoost = 0.0f;
        m_dashing = 0;
        return;
    }
    // Running into a wall ends the dash with a rebound: 4 away from the facing and 15 upward. The
    // dash and its boost are cleared first, so the next update does not handle the same wall
    // again.
    if (m_pPhysics->IsTouchingSide(IsFacingLeft())) {
        if (GetGameEnv()->m_camera) GetGameEnv()->m_camera->AddShake(10.0f, 0.4f);
        m_speedBoost = 0.0f;
        m_dashing = 0;
        SetVelocity(qzVec3(-4.0f * ApplyFacing(1.0f), 15.0f, 0.0f));
        m_stateFlags &= kKeptStateFlags;
        RequestState(kStatePushed);
        return;
    }
    if (m_stateFlags & kStateFlagAirControl) {
        // In the air the boost is reset to full on each update, so a dash jump loses nothing
        // before landing.
        m_speedBoost = IsNameCodeOn(kNameCodeDashFast) ? 2.0f : 1.0f;
        return;
    }
    // Held toward the facing at full boost the dash goes on; released (or once decaying) it runs down to a skid.
    const bool holdsFacing = IsFacingLeft() ? IsLeftHeld() : IsRightHeld();
    if (holdsFacing && m_speedBoost >= 1.0f) return;
    // At 5 per second a boost of 1 is gone in 0.2 seconds. Once it is below 1, holding the
    // direction again no longer stops the decay.
    m_speedBoost = std::fmax(0.0f, m_speedBoost - dt * 5.0f);
    if (m_speedBoost == 0.0f) {
        m_dashing = 0;
        RequestState(kStateSkid);
    }
}

void Player::UpdateRunInput() {
    const uint32_t touched = m_pPhysics->m_touchedCategories;
    // Bounce surfaces and spin pads get their reaction in OnContactBegin; choosing run or idle
    // here would override it.
    if (touched & (kCategoryBounce | kCategorySpinPad)) return;
    ResetRunFlag();
    PlaySound(m_landSound);
    const bool left = IsLeftHeld();
    if (left || IsRightHeld()) {
        // A dash carried through the landing resumes at its boosted speed along the facing;
        // otherwise the run starts at full speed in the held direction.
        m_runSpeed = m_dashing ? ApplyFacing(m_speedBoost * m_tuning[5]) : (left ? -m_tuning[0] : m_tuning[0]);
        RequestState(kStateRun);
    } else if (m_dashing) {
        m_runSpeed = ApplyFacing(m_speedBoost * m_tuning[5]);
        RequestState(kStateRun);
    } else {
        RequestState(kStateIdle);
    }
    // Read after the requests above, so that it remembers the state just chosen.
    m_rememberedState = m_stateMachine.m_requestedState;
}

void Player::OnContactBegin(const qzContactInfo& contact) {
    const uint32_t category = CategoryOf(contact.m_pOtherFixture);
    const qzVec3 n = contact.m_normal;
    // The second test matters when there is no foot sensor: two null pointers would compare equal
    // and the contact would pass for one of the feet.
    const bool foot = contact.m_pThis == m_pFootSensor && m_pFootSensor;
    // A sensor's contact is told once, when it begins: the pit test of the next update reads it.
    if (m_pSecondaryBody && contact.m_pThis == m_pSecondaryBody && (category & kCategoryPit)) m_secondaryBodyPit = 1;
    // 1. Ground.
    if (n.y > 0.5f) {
        const uint32_t passMask = IsNameCodeOn(kNameCodeNoPassThrough) ? 0 : kPassThroughMask;
        if (!contact.m_pOther || !(category & passMask)) {
            m_groundKeep = 0;
            m_groundComp = contact.m_pOther;
            m_groundType = OwnerType(contact.m_pOther);
            m_groundTypeInteract = m_groundType;
        }
    }
    // 3. Ladders.
    if ((category & kCategoryLadder) && GetState() != kStateHidden) {
        m_ladderContact = foot ? 1 : 0;
        if (m_pLadder && !contact.m_pOther) m_ladderContact = 0;
        m_pLadder = contact.m_pOther;
    }
    // 4, 5. Water.
    if ((category & kCategoryWater) && foot) {
        // Overlapping water fixtures are counted, and only the first one splashes. Moving from one
        // into the next goes 1, 2, 1, so the hero stays in the water throughout.
        if (m_waterContacts == 0) {
            if (m_pBubbles) m_pBubbles->SetEnabled(true);
            if (GetVelocity().y < 0.0f && GetState() != 29 && GetState() != 31) {
                PlaySound(kSoundSplashIn);
                SpawnWaterSplash(contact.m_pOther);
            }
        }
        m_surfaceFlags |= 0x1;
        m_waterContacts += 1;
    }
    if (IsNameCodeOn(kNameCodeBubbles) && m_pBubbles) m_pBubbles->SetEnabled(true);
    // 6. Ice.
    if ((category & kCategoryIce) && n.y > 0.5f) m_surfaceFlags |= 0x8;
    // 7. Bounce surfaces.
    if ((category & kCategoryBounce) && n.y > 0.5f && !(m_stateFlags & kStateFlagDying)) {
        const int32_t owner = OwnerType(contact.m_pOther);
        const bool goo = owner == OBJECTTYPE_GOO_BLOCK || owner == OBJECTTYPE_GOO_BLOCK_SMALL;
        // The push shrinks with the slope of the surface: a normal of 1 gives 52, one of 0.8 gives
        // 41.6. Goo blocks start from 45.
        const float push = n.y * (goo ? kGooBouncePush : kBouncePush);
        m_externalVelocity.m_startVelocity.y = push;
        m_externalVelocity.m_timeLeft.y = kBounceTime;
        m_externalVelocity.m_duration.y = kBounceTime;
        // Clears the falling speed, which would otherwise be taken off the bounce.
        SetVelocityY(0.0f);
        PlaySound(kSoundBounce);
        if (!(m_stateFlags & kStateFlagNoBounce)) RequestState(push < 0.0f ? kStateFall : kStateBounce);
    }
    // 8. Spin pads: their bounce values come with the pad itself.
    if ((category & kCategorySpinPad) && n.y > 0.5f && !(m_stateFlags & kStateFlagDying) &&
        OwnerType(contact.m_pOther) == OBJECTTYPE_SPIN_PAD) {
        // The cast depends on the owner type checked just above; keep the two together.
        const SpinPad* pad = static_cast<const SpinPad*>(contact.m_pOther->m_pOwnerEntity);
        Bounce(pad->m_bounceSpeed, pad->m_bounceDecay);
    }
    // 9. Goo floors count landings; the body's contact alone, so that the foot sensor's does not count twice.
    if ((category & SlimeFloor::kGooCategory) && n.y > 0.5f && !foot && OwnerType(contact.m_pOther) == OBJECTTYPE_GOO_FLOOR) {
        static_cast<SlimeFloor*>(contact.m_pOther->m_pOwnerEntity)->OnStep();
    }
}

void Player::OnContactEnd(const qzContactInfo& contact) {
    // Water is counted in OnContactBegin for the foot sensor alone, so its ends must be counted
    // for that sensor alone or the count would run down early.
    if (contact.m_pThis != m_pFootSensor || !m_pFootSensor || !contact.m_pOther) return;
    const uint32_t category = CategoryOf(contact.m_pOtherFixture);
    if (category & kCategoryLadder) m_ladderContact = 0;
    if (category & kCategoryWater) {
        // Only the end of the last contact counts: a stray end with no contact left splashes no more.
        if (m_waterContacts > 0 && --m_waterContacts == 0) {
            if (GetVelocity().y > 0.0f) {
                PlaySound(kSoundSplashOut);
                SpawnWaterSplash(contact.m_pOther);
            }
            m_surfaceFlags &= ~0x1u;
            if (m_pBubbles) m_pBubbles->SetEnabled(false);
        }
    }
}

void Player::SpawnWaterSplash(const qzPhysicsComponent* water) {
    qzVec3 at = GetPosition();
    // The splash sits on the water's surface, its centre plus half its height: a centre at 10 with
    // a half height of 3 gives 13. Without a component it appears at the hero.
    if (water) at.y = water->GetPosition().y + water->GetHalfExtents().y;
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, at, AnimEffect::kKindSplash));
}

// ---- Attack shapes ----

void Player::SetupAttackShape(const HitDesc& desc, bool keepAttackId) {
    HitInfo& hit = m_combat.GetAttackHitInfo();
    // Copied before SetAttack, because hit refers to the live record and the old number is needed
    // again at the end when keepAttackId asks for it.
    const uint32_t attackId = hit.attackId;
    m_combat.SetAttack(desc);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    HitInfo& stamped = m_combat.GetAttackHitInfo();
    stamped.playerIndex = m_playerIndex;
    // Instant kill only raises the damage; an attack already stronger keeps its own value.
    if (m_instantKill && stamped.desc.damage < kInstantKillDamage) stamped.desc.damage = kInstantKillDamage;
    if (keepAttackId) stamped.attackId = attackId;
}

void Player::ApplyAttackOwner(CombatCore* core, bool withDefense, bool clearEnemyBit) {
    QZ_ASSERT_TEXT(core, "pCombatCoreModify");
    if (!core || !core->m_pAttackShape) return;
    core->SetAttackPlayerIndex(m_playerIndex);
    core->AddAttackMask(m_attackHitMask | 2u);
    if (withDefense) core->AddDefenseMask(m_defenseMask);
    // Must come after AddAttackMask, since m_attackHitMask may itself contain this bit and would
    // put it back.
    if (clearEnemyBit) core->RemoveAttackMask(1u);
}
