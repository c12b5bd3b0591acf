// The player's input queries, short state queries and activation.
#include <cstring>

#include "tables/ObjectType.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "player/Player.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzGameCamera.h"

// Answers what a player is pressing or doing, and switches the player in and out of the stage's
// active list. Button queries combine two sources: forced entries, which work even with input off
// where a query accepts them, and the controller, which is read by action name and normally only
// while InputOn holds. Activate and Deactivate keep the environment's list, the proximity
// registration and the player's own flags in step, and DropOut builds on Deactivate.
bool IsNameCodeOn(uint32_t code);

namespace {
constexpr uint32_t kNameCodeInvulnerable = 169;
constexpr float kCameraFollowSpeed = 18.0f;
constexpr int32_t kPlayerInputSubWeaponCount = 26;  // 0 to 25 from a recording; 26 is none
}  // namespace

// A missing controller or an unknown action name reads as 0, so callers see an unpressed button
// and need no check of their own.
float Player::ActionValue(const char* name) const {
    if (!m_pController) return 0.0f;
    const int32_t action = m_pController->GetActionIndex(name);
    return action < 0 ? 0.0f : m_pController->GetActionValue(action);
}

float Player::ActionDownTime(const char* name) const {
    if (!m_pController) return 0.0f;
    const int32_t action = m_pController->GetActionIndex(name);
    return action < 0 ? 0.0f : m_pController->GetActionDownTime(action);
}

float Player::ActionHeld(const char* name) const {
    return m_pController ? m_pController->GetActionHeldByName(name) : 0.0f;
}

bool Player::IsButtonAPressed() const {
    if (HasForced(kForcedButtonA)) return true;
    return InputOn() && ActionValue("buttonA") > 0.0f;
}

bool Player::IsButtonAHeld() const { return InputOn() && ActionDownTime("buttonA") > 0.0f; }

bool Player::IsButtonBPressed() const {
    if (HasForced(kForcedButtonBPressed)) return true;
    if (!InputOn()) return false;
    if (ActionValue("buttonB") > 0.0f) return true;
    // With relic input type 0 the relic is up plus buttonB, which frees buttonC to act as a second
    // buttonB.
    return m_relicInputType == 0 && ActionValue("buttonC") != 0.0f;
}

// ignoreInputLock lets the controller be read while input is off; a forced entry needs neither.
bool Player::IsButtonBHeld(bool ignoreInputLock) const {
    if (HasForced(kForcedButtonBHeld)) return true;
    if (!InputOn() && !ignoreInputLock) return false;
    if (ActionDownTime("buttonB") > 0.0f) return true;
    return m_relicInputType == 0 && ActionDownTime("buttonC") != 0.0f;
}

bool Player::IsLeftHeld() const { return HasForced(kForcedLeft) || (InputOn() && ActionHeld(LeftName()) > 0.0f); }

bool Player::IsRightHeld() const {
    // m_walkOff holds right whatever the input state, so it keeps a player moving after control is
    // taken away.
    return m_walkOff || HasForced(kForcedRight) || (InputOn() && ActionHeld(RightName()) > 0.0f);
}

bool Player::IsDownHeld() const { return HasForced(kForcedDown) || (InputOn() && ActionHeld("down") > 0.0f); }

bool Player::IsUpHeld() const { return HasForced(kForcedUp) || (InputOn() && ActionHeld("up") > 0.0f); }

// The four direction presses ignore forced entries, unlike the held queries above. A scripted walk
// thus reads as held but never as a fresh press.
bool Player::IsLeftPressed() const { return InputOn() && ActionValue(LeftName()) > 0.0f; }

bool Player::IsRightPressed() const { return InputOn() && ActionValue(RightName()) > 0.0f; }

bool Player::IsDownPressed() const { return InputOn() && ActionValue("down") > 0.0f; }

bool Player::IsUpPressed() const { return InputOn() && ActionValue("up") > 0.0f; }

bool Player::IsRelicPressed() const {
    if (!InputOn()) return false;
    if (m_relicInputType == 0) return ActionHeld("up") > 0.0f && ActionValue("buttonB") != 0.0f;
    return ActionValue("buttonC") > 0.0f;
}

bool Player::IsRelicHeld() const {
    if (!InputOn()) return false;
    if (m_relicInputType == 0) return ActionHeld("up") > 0.0f && ActionHeld("buttonB") != 0.0f;
    return ActionHeld("buttonC") > 0.0f;
}

// Rests on IsUpPressed, so a forced up cannot set off an interaction.
bool Player::IsInteractPressed() const {
    return IsUpPressed() && (m_stateFlags & kStateFlagInteract) && m_canInteract &&
           m_interactType != OBJECTTYPE_PLAGUE_VAT;
}

void Player::PlayInteractSound() { PlaySound(0xfd); }

void Player::SetInputEnabled(bool enabled) {
    tqWorld* world = tqWorld::GetIfExists();
    // Acts only on a real change, which is why the flag itself is written last. Turning input on
    // wipes leftover forced entries and stored speeds, so a scripted walk does not run on into the
    // player's own control; enabling twice leaves a current run untouched.
    if (enabled && !m_inputEnabled) {
        ClearForcedInput();
        m_runSpeed = 0.0f;
        m_iceSlideSpeed = 0.0f;
        if (world) world->m_bMenuAllowed = 1;
    } else if (!enabled && m_inputEnabled) {
        if (world) world->m_bMenuAllowed = 0;
    }
    m_inputEnabled = enabled ? 1 : 0;
}

void Player::ClearForcedInput() { std::memset(m_forcedInput, 0, sizeof(m_forcedInput)); }

void Player::CapJumpBuffer() {
    // Any running buffer is set to exactly kBufferFrames, while an empty one stays empty so that
    // no press is invented.
    if (m_jumpBuffer > 0) m_jumpBuffer = kBufferFrames;
}

void Player::CapAttackBuffer() {
    if (m_attackBuffer > 0) m_attackBuffer = kBufferFrames;
}

void Player::StartChargeTimer() {
    // A timer already running is left alone; otherwise it starts from the time the charge has been
    // held, if there is any.
    if (!(m_chargeTimer > 0.0f) && m_chargeHeld > 0.0f) m_chargeTimer = m_chargeHeld;
}

void Player::ApplyRecordedSetting(Player* player, int32_t id, int32_t value) {
    switch (id) {
    case 5:
        // A recording is a file a user can damage: only real sub-weapon ids are taken.
        if (value >= 0 && value < kPlayerInputSubWeaponCount) player->m_subWeapon = value;
        break;
    case 6:
        // The cast keeps the low byte, so 300 would become 44.
        player->m_magic = static_cast<uint8_t>(value);
        player->m_maxMagic = static_cast<uint8_t>(value);
        break;
    case 7: {
        // Maximum magic is saved and put back around ApplyArmour, so a value set earlier through
        // id 6 outlasts the armour change. Current magic ends up at that maximum.
        const uint8_t maxMagic = player->m_maxMagic;
        player->m_armour = static_cast<uint8_t>(value);
        player->ApplyArmour();
        player->m_magic = maxMagic;
        player->m_maxMagic = maxMagic;
        break;
    }
    case 8: player->m_armour2 = static_cast<uint8_t>(value); break;
    case 9: player->m_upgrades = static_cast<uint32_t>(value); break;
    case 10:
        player->m_relicButtonSetting = value;
        // The setting is one higher than the input type: a recorded 1 gives type 0, the up plus
        // buttonB form.
        player->m_relicInputType = value - 1;
        break;
    default: break;
    }
}

bool Player::IsInAttackState() const {
    // With input off the answer is false whatever the state flags say, unless m_inputOverride is
    // set.
    if (!m_inputOverride && !m_inputEnabled) return false;
    return (m_stateFlags & kStateFlagsRoomChangeMask) != 0;
}

bool Player::IsInNoPickupState() const {
    if (!m_inputOverride && !m_inputEnabled) return false;
    return (m_stateFlags & kStateFlagNoPickup) != 0;
}

bool Player::IsLandingOnGround() const {
    return (m_stateFlags & kStateFlagLadderRoomChange) &&
           (m_landingHeight == 0.0f || m_landingHeight < GetPosition().y);
}

bool Player::IsActionReady(const qzEntity*) const { return (m_stateFlags & kStateFlagActionReady) && m_actionReady; }

bool Player::IsCelebrating() const {
    const int32_t state = GetState();
    return state == 35 || state == 22 || state == 23 || state == 24;
}

// One reason is enough to refuse a hit: the environment's flag, ignored hits, the state flag, a
// running hurt or invincibility timer, or the name code.
bool Player::IsVulnerable() const {
    const tqEnv* env = GetGameEnv();
    if (env->m_bSuppressDeathCheck) return false;
    if (m_combat.m_bIgnoreHits) return false;
    if (m_stateFlags & kStateFlagInvulnerable) return false;
    if (m_hurtTimer > 0.0f || m_invincibleTimer > 0.0f) return false;
    return !IsNameCodeOn(kNameCodeInvulnerable);
}

namespace {
void SetCameraFollowSpeed(tqEnv* env) {
    if (!env->m_camera) return;
    env->m_camera->SetFollowSpeed(kCameraFollowSpeed);
    env->m_camera->SetFollowSpeedChanged(true);
}
}  // namespace

void Player::Activate() {
    if (m_active) return;
    tqEnv* env = GetGameEnv();
    if (!IsActive()) {
        Player** slot = nullptr;
        // An entry already holding this player wins over a free one, even if it comes later, so no
        // player is listed twice. For a newcomer the first gap is used: with entries A, empty, C
        // it takes the middle one.
        for (Player*& entry : env->m_pActivePlayer) {
            if (entry == this) {
                slot = &entry;
                break;
            }
            if (!entry && !slot) slot = &entry;
        }
        // With four players active there is no entry for a fifth: it stays inactive, so the active list and
        // the players' own flags never disagree.
        if (!slot) return;
        // The count grows only when a free entry is really filled, not when the player was found
        // in the list.
        if (*slot != this) {
            *slot = this;
            env->m_activePlayerCount += 1;
        }
    }
    // The registered flag guards against a second AddToList, and Deactivate uses it to remove only
    // what was added.
    if (!m_displacerRegistered) m_proximity.AddToList();
    m_displacerRegistered = 1;
    m_cameraTarget = 1;
    m_active = 1;
    m_inactiveFlag = 0;
    SetCameraFollowSpeed(env);
}

void Player::Deactivate() {
    if (!m_active) return;
    tqEnv* env = GetGameEnv();
    env->SetPlayerActive(this, false);
    if (m_displacerRegistered) m_proximity.RemoveFromList();
    m_displacerRegistered = 0;
    m_cameraTarget = 0;
    m_active = 0;
    m_inactiveFlag = 1;
    SetCameraFollowSpeed(env);
}

void Player::DropOut() {
    QZ_ASSERT_TEXT(!IsModeBattle(), "!IsModeBattle()");
    Deactivate();
    tqEnv* env = GetGameEnv();
    // A lone player just leaves; with others in the session the player is removed and the stage
    // restarts.
    if (env->m_playerCount > 1) {
        env->RemoveBattlePlayer(this);
        env->RestartStage(false);
    }
    // This is the state that the group loop over present players skips, so it is requested whether
    // or not the stage restarted.
    RequestState(kStateDroppedOut);
}
