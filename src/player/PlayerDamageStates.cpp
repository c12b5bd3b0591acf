// The states a hurt or killed player passes through: hurt, push, freeze and fling (8-13), stun and buried
// (14, 15), float-up (16), the deaths (17-21), the dead waits with the co-op revive (22-24), drop-out and
// carried-off (25, 26), the pit respawn (3) and the spawn at a checkpoint (29).
#include <cmath>

#include "combat/Debris.h"
#include "media/DialogueManager.h"
#include "frontend/ConfirmButtons.h"
#include "player/PlayerConstants.h"
#include "tables/GameState.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "player/FriendlyCompanion.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "player/PlayerStateTable.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzWorldManager.h"

// Runs a hurt or dead player through a state machine split into three switches: entry sets up
// motion, animation and timers, the update watches for the end condition and requests the next
// state, and exit undoes borrowed settings. Each switch returns false for a state it does not own.
// States hand data on through members: a hit's m_knockVelocity is held during the freeze and
// released when it ends, and the state being left decides how a pit death is treated. The deaths
// lead into the dead waits, where a co-op player can take half of a partner's health and return.
bool IsNameCodeOn(uint32_t code);

namespace {

// Hurt and push (8, 9).
constexpr float kHurtTime = 2.0f;
constexpr float kHurtTimeShort = 1.9666667f;
constexpr float kHurtTimeCodeShort = 0.8f;
constexpr float kHurtTimeCodeLong = 3.0f;
constexpr uint32_t kNameCodeShortHurt = 104;
constexpr uint32_t kNameCodeLongHurt = 105;
constexpr float kPushRunLoopLimit = 0.13333334f;
// Length of the state itself. m_hurtTimer is set at the same entry to a separate, longer value.
constexpr float kHurtEnd = 0.53333336f;
constexpr float kHurtEndShort = 0.46666667f;

// Freeze, launch and fling (10-12).
constexpr float kHitInvincibility = 0.8f;
// The launched state uses the same duration, restarting it while a direction is held.
constexpr float kFreezeShake = 0.075f;
constexpr float kFreezeShakeRange = 0.1f;
constexpr float kFreezeEnd = 0.1f;
constexpr float kLaunchGravity = 0.65f;
constexpr float kLaunchSinkGravity = 0.07f;
constexpr float kLaunchShakeRange = 0.05f;
constexpr float kLaunchEnd = 2.0f;
constexpr uint32_t kNameCodeFlingPalette = 149;
constexpr int32_t kGameStateSlamSound = 51;

// Spikes (13).
constexpr float kSpikeDamage = 8.0f;
constexpr float kSpikeHurtTime = 0.7f;
constexpr float kSpikeSideLift = 18.0f;
constexpr float kSpikeUpSpeed = 30.0f;
constexpr float kSpikeDownLift = 8.0f;
constexpr float kSpikeAirControl = 0.16666667f;
constexpr float kSpikeEnd = 0.6333333f;

// Stun and buried (14, 15).
constexpr float kStunTime = 3.25f;
constexpr float kMashStep = 0.1f;
constexpr float kMashOffset = 0.075f;
constexpr float kBuriedFall = -24.0f;
constexpr float kSweatHeight = 0.6f;

// Float-up (16).
constexpr float kFloatGravity = 80.0f;

// Deaths (17-21).
constexpr float kDeathLaunchX = -12.0f;
constexpr float kDeathLaunchY = 30.0f;
// Added to the player's height before the below-view test, so the body must be this much lower
// than the view before it counts as gone.
constexpr float kDeathViewLift = 4.0f;
constexpr float kPitWait = 0.85f;
constexpr float kPitWaitAfterDeath = 0.3f;

// Dead waits and revive (22-24).
constexpr float kDeadBlinkStart = 0.5f;
constexpr float kBlinkPeriod = 0.3f;
constexpr float kBlinkOn = 0.15f;
constexpr float kDeadBlinkEnd = 1.0f;
constexpr float kReviveDialogueDelay = 0.3f;
constexpr float kReviveBuzzPause = 0.8f;
constexpr float kCarriedOffDelay = 0.25f;
constexpr float kWarpSpeed = 0.4f;

// Pit respawn (3): it ends after this hold, as the appearance at a respawn point does.
constexpr float kPitRespawnHold = 1.0f;
// Spawn (29).
constexpr float kSpawnInvulnerability = 2.0f;
constexpr float kSpawnChallengeEnd = 0.1f;
constexpr int32_t kSpawnUpdates = 6;

constexpr int32_t kSoundFlung = 0x132;
constexpr int32_t kSoundSlamBoss = 623;
constexpr int32_t kSoundSlam = 346;
constexpr int32_t kSoundStunEnd = 0x142;
constexpr int32_t kSoundReviveBuzz = 0x13c;

constexpr int32_t kStateHurt = 8;
constexpr int32_t kStateHitFreeze = 10;
constexpr int32_t kStateLaunched = 11;
constexpr int32_t kStateFlung = 12;
constexpr int32_t kStateStunned = 14;
constexpr int32_t kStateBuried = 15;
constexpr int32_t kStateFloatUp = 16;
constexpr int32_t kStateDeath = 18;
constexpr int32_t kStateDead = 22;
constexpr int32_t kStateDeadBlink = 23;
constexpr int32_t kStateIntroBrandish = 33;

constexpr uint32_t kContactWallLeft = kTouching_Left;
constexpr uint32_t kContactWallRight = kTouching_Right;

// Without an environment the mode reads as a stage, so tests for challenge or battleground come
// out false.
int32_t EnvMode(const tqEnv* env) { return env ? env->m_mode : kGameStateMode_Stage; }

// Gives null when there is no session or the index is outside the player slots, so callers must
// test the result before writing to it.
StageRecord* RecordOf(int32_t playerIndex) {
    if (!SessionManager::Exists() || playerIndex < 0 || playerIndex >= int32_t(SessionManager::kPlayers)) return nullptr;
    return &SessionManager::Get()->m_stageRecords[playerIndex];
}

float Clamp0(float v) { return v < 0.0f ? 0.0f : v; }

// The player who gives half its health for a revive: the first other active player.
Player* PartnerOf(const Player& player) {
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        Player* other = PlayerUtil::GetPlayerActive(i);
        if (other && other != &player) return other;
    }
    return nullptr;
}
}  // namespace

// Flag 2 is cleared only if flag 0 is set, while flag 3 is cleared regardless. Running it twice
// changes nothing more, which matters because a death launch reaches it twice in one entry.
void Player::ApplyStageRunFlags() {
    StageRecord* record = RecordOf(m_playerIndex);
    if (!record) return;
    if (record->m_runFlags[0]) record->m_runFlags[2] = 0;
    record->m_runFlags[3] = 0;
}

// The rail is reset only when switching off, so switching on does not disturb its state.
void Player::SetWindAndRail(bool on) {
    m_wind.SetEnabled(on);
    m_rail.SetEnabled(on);
    if (!on) m_rail.Reset();
}

// The count is narrowed to eight bits, so it has to stay within 0 to 255; the calls here pass 3
// and 8.
void Player::EmitBubblesIfRunning(int32_t count) {
    if (m_pBubbles && m_pBubbles->m_enabled) m_pBubbles->EmitBubbles(uint8_t(count));
}

// Only outward motion is cancelled. A player already past an edge but moving back into view keeps
// their speed, and vertical speed is untouched.
void Player::StopAtCameraEdge() {
    const tqEnv* env = GetGameEnv();
    if (!env || !env->m_camera) return;
    const qzVec3 v = GetVelocity();
    if ((v.x > 0.0f && IsPastCameraEdge(1.0f)) || (v.x < 0.0f && IsPastCameraEdge(-1.0f))) {
        SetVelocity(qzVec3(0.0f, v.y, v.z));
    }
}

// The target has to be stored before the state is entered, because entry computes the launch arc
// from it.
void Player::RequestLaunch(const qzVec3& target) {
    m_launchTarget = target;
    RequestState(kStateLaunched);
}

// Shared ending for the pit respawn, hurt, push and stun states. An airborne player goes to the
// fall state instead of idle.
void Player::EndHurt() {
    if (IsGrounded()) {
        ResetRunFlag();
        RequestState(kStateIdle);
    } else {
        RequestState(kStateFall);
    }
}

// Sets up the state being entered and returns true if it belongs to this group. The state just
// left is read up front because hurt and the pit death behave differently depending on it.
bool Player::EnterDamageState(int32_t state) {
    const int32_t prev = m_stateMachine.m_prevState;
    tqEnv* env = GetGameEnv();
    switch (state) {
    case 3:
        ClearActiveEffects();
        OnRespawned(true);
        // The pit costs the same as spikes and stops at zero: 20 health becomes 12, and 5 becomes
        // 0.
        m_combat.m_health = Clamp0(m_combat.m_health - kSpikeDamage);
        return true;
    case kStateHurt:
    case kStatePushed:
        // The freeze has already made this call on its own entry, so a hurt that follows it must
        // not make it a second time.
        if (prev != kStateHitFreeze) OnRespawned(state == kStateHurt);
        m_hurtTimer = m_hurtShort ? kHurtTimeShort : kHurtTime;
        // A name code overrides both normal durations. If both codes are on, the short one wins
        // because it is tested first.
        if (IsNameCodeOn(kNameCodeShortHurt)) m_hurtTimer = kHurtTimeCodeShort;
        else if (IsNameCodeOn(kNameCodeLongHurt)) m_hurtTimer = kHurtTimeCodeLong;
        if (state == kStatePushed) ClearInvincibility();
        m_blinkStep = kBlinkStep;
        // Only a brief timed push keeps the running animation: 0.1 seconds does, while 0.2
        // seconds, or no duration at all, shows the hit animation.
        if (state == kStatePushed && m_pushDuration > 0.0f && m_pushDuration <= kPushRunLoopLimit) {
            PlayAnim("runLoop", 1, 0.5f, true);
        } else {
            PlayAnim("getHit", 1, 1.0f, true);
        }
        m_runSpeed = 0.0f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_speedBoost = 0.0f;
        m_wind.SetEnabled(false);
        m_dashing = 0;
        return true;
    case kStateHitFreeze:
        OnRespawned(true);
        m_invincibleTimer = kHitInvincibility;
        PlayAnim("getHit", 1, 1.0f, true);
        m_runSpeed = 0.0f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_wind.SetEnabled(false);
        // With no speed and no gravity the player hangs still for the freeze. Exit restores
        // gravity and applies m_knockVelocity, so that member must keep its value until then.
        SetVelocity(qzVec3());
        SetGravityY(0.0f);
        m_shakeTimer = kFreezeShake;
        return true;
    case kStateLaunched: {
        OnRespawned(true);
        m_invincibleTimer = kHitInvincibility;
        PlayAnim("getHitStraight", 1, 1.0f, true);
        const float angle = IsFacingRight() ? -kPi / 2.0f : kPi / 2.0f;
        m_pAnim->m_rotation = angle;
        m_runSpeed = 0.0f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_wind.SetEnabled(false);
        // The same reduced gravity goes to the body and to the launch calculation. If the two
        // differed, the arc would miss the target.
        const float gravity = kLaunchGravity * m_gravity;
        SetGravityY(gravity);
        SetVelocity(qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), m_launchTarget, gravity, 0.0f, false));
        m_shakeTimer = 0.0f;
        // The offset is turned by the same angle as the sprite so the two stay matched. Facing
        // right the angle is -90 degrees, so an offset of (1, 2) becomes (2, -1). The result is
        // kept as the centre for the launch shake.
        const qzVec3 offset = m_pAnim->m_localOffset;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        m_spriteRestOffset = qzVec3(offset.x * c - offset.y * s, offset.x * s + offset.y * c, offset.z);
        m_pAnim->StoreOffset(m_spriteRestOffset);
        return true;
    }
    case kStateFlung:
        if (StageRecord* record = RecordOf(m_playerIndex)) record->m_hitTaken = 1;
        if (IsNameCodeOn(kNameCodeFlingPalette)) RefreshPalette();
        m_invincibleTimer = kHitInvincibility;
        PlayAnim("getHitStraight", 1, 1.0f, true);
        m_pAnim->m_rotation = 0.0f;
        m_runSpeed = 0.0f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        PlaySound(kSoundFlung);
        m_wind.SetEnabled(false);
        // Without gravity the fling runs in a straight line at m_knockVelocity, applied at once
        // here rather than held back as in the freeze.
        SetGravityY(0.0f);
        SetVelocity(m_knockVelocity);
        if (StageRecord* record = RecordOf(m_playerIndex)) {
            // Same rule as ApplyStageRunFlags for flag 2, but flag 3 is left alone because a fling
            // is not a death.
            if (record->m_runFlags[0]) record->m_runFlags[2] = 0;
        }
        // The player is turned against the direction of travel. A purely vertical fling keeps the
        // current facing.
        if (m_knockVelocity.x > 0.0f) FaceLeft();
        else if (m_knockVelocity.x < 0.0f) FaceRight();
        EmitBubblesIfRunning(3);
        return true;
    case kStateSpikeHurt: {
        m_combat.m_health = Clamp0(m_combat.m_health - kSpikeDamage);
        OnRespawned(true);
        m_hurtTimer = kSpikeHurtTime;
        PlayAnim("getHitSpike", 1, 1.0f, true);
        m_runSpeed = 0.0f;
        m_knockback.Start(0.0f, 0.0f, 0.0f);
        m_wind.SetEnabled(false);
        // Here m_knockVelocity serves as a direction that scales fixed speeds. With y at 0 the
        // player is thrown against dir.x with a lift of 18; with y at 1 they rise at 30; with y at
        // -1 the two minus signs cancel and they still rise, at 8, with sideways speed taken from
        // the facing.
        const qzVec3 dir = m_knockVelocity;
        if (dir.y == 0.0f) SetVelocity(qzVec3(-dir.x * m_hurtVelocity.x, kSpikeSideLift, 0.0f));
        else if (dir.y > 0.0f) SetVelocity(qzVec3(0.0f, kSpikeUpSpeed * dir.y, 0.0f));
        else SetVelocity(qzVec3(ApplyFacing(m_hurtVelocity.x), -kSpikeDownLift * dir.y, 0.0f));
        SetGravityY(kLaunchGravity * m_gravity);
        m_shakeTimer = 0.0f;
        return true;
    }
    case kStateStunned:
    case kStateBuried:
        PlayAnim("getHit", 1, 1.0f, true);
        m_runSpeed = 0.0f;
        ResetExternalVelocity();
        m_stunTimer = kStunTime;
        // No input has index -1, so the first press of any of the six inputs counts.
        m_lastMashInput = -1;
        // A buried player is driven downwards until they reach the ground; a stunned one keeps the
        // velocity they had.
        if (state == kStateBuried) SetVelocity(qzVec3(0.0f, kBuriedFall, 0.0f));
        return true;
    case kStateFloatUp: {
        PlayAnim("getHit", 1, 1.0f, true);
        m_runSpeed = 0.0f;
        const qzVec3 v = GetVelocity();
        // Falling speed is dropped so the upward gravity set next lifts the player at once, while
        // an existing rise is kept.
        SetVelocity(qzVec3(0.0f, v.y < 0.0f ? 0.0f : v.y, v.z));
        m_pPhysics->m_gravity = qzVec3(0.0f, kFloatGravity, 0.0f);
        ResetExternalVelocity();
        return true;
    }
    // The launch velocity is set first and survives the fall-through, since the shared part below
    // does not call SetVelocity. Health is zeroed only on this path; a plain death hit leaves it
    // as it was.
    case kStateDeathLaunch:
        SetVelocity(qzVec3(ApplyFacing(kDeathLaunchX), kDeathLaunchY, 0.0f));
        m_combat.m_health = 0.0f;
        m_chaliceTimer = 0.0f;
        EmitBubblesIfRunning(3);
        ApplyStageRunFlags();
        [[fallthrough]];
    case kStateDeathHit:
        ClearActiveEffects();
        OnDeath(false);
        m_deathPos = GetPosition();
        // Player type 2 uses the hit animation even if it has a deathFall sequence, as does a
        // player whose sprite lacks one.
        if (m_pAnim->HasSequence("deathFall") && m_playerType != 2) PlayAnim("deathFall", -1, 1.0f, true);
        else PlayAnim("getHit", 1, 1.0f, true);
        m_runSpeed = 0.0f;
        PlaySound(kSoundFlung);
        SetWindAndRail(false);
        if (IsModeBattle()) m_externalVelocity.Reset();
        else ResetExternalVelocity();
        m_chaliceTimer = 0.0f;
        ApplyStageRunFlags();
        return true;
    case kStateDeath:
    case kStateDeathCrush:
        ClearActiveEffects();
        OnDeath(false);
        ClearInvincibility();
        PlayAnim(state == kStateDeathCrush ? "deathCrush" : "death", 1, 1.0f, true);
        SetVelocity(qzVec3());
        m_runSpeed = 0.0f;
        ResetExternalVelocity();
        // The death hit that leads here starts this sound, so it is cut off before the death
        // animation plays on.
        m_sound.StopByKey(kSoundFlung, true);
        SetWindAndRail(false);
        m_speedBoost = 0.0f;
        m_dashing = 0;
        m_chaliceTimer = 0.0f;
        ApplyStageRunFlags();
        EmitBubblesIfRunning(8);
        return true;
    case kStateDeathPit:
        EnterDeathPit(prev);
        return true;
    case kStateDead:
        // With m_forceHits set the death goes into neither the save nor the stage record. The
        // count belongs to this state alone, so moving on to the blink does not add a second
        // death.
        if (!m_forceHits) {
            if (SaveManager::Exists()) SaveManager::Get()->GetActiveRecord().uDeathCount += 1;
            if (StageRecord* record = RecordOf(m_playerIndex)) record->m_deaths += 1;
        }
        [[fallthrough]];
    case kStateDeadBlink:
        // Visibility is recorded before the blink starts toggling it, so a player who was already
        // hidden is not made to flash.
        m_rememberedVisible = m_pAnim->m_visible;
        EnterDeadCommon(false);
        return true;
    case kStateDeadWait:
        EnterDeadCommon(true);
        return true;
    case kStateDroppedOut:
        SetVelocity(qzVec3());
        ClearActiveEffects();
        ClearInvincibility();
        ResetExternalVelocity();
        SetVisible(false);
        // The flag guards the removal, so a second entry does not take the player out of the list
        // twice.
        if (m_displacerRegistered) {
            m_proximity.RemoveFromList();
            m_displacerRegistered = 0;
        }
        m_wind.SetEnabled(false);
        // The companions are dismissed first and the pointer is cleared afterwards, so the player
        // does not go on referring to one that has been sent away.
        if (env) FriendlyCompanion::DismissAllFor(env->GetRootEntity(), m_playerIndex);
        m_pCompanion = nullptr;
        return true;
    case kStateCarriedOff:
        m_forcedState = 0;
        SetVelocity(qzVec3());
        ClearActiveEffects();
        ClearInvincibility();
        Deactivate();
        ResetExternalVelocity();
        m_pAnim->SetVisible(false);
        m_pInteractTarget = nullptr;
        StartWarpTransition(GetPosition(), qzVec3(), 1, kWarpSpeed);
        SetAfterImageOn(false);
        return true;
    case kStateSpawn:
        PlayAnim("idle", -1, 1.0f, false);
        SetVelocity(qzVec3());
        SetCoopInvulnerability(kSpawnInvulnerability);
        // UpdateSpawn counts from zero to decide when to turn gravity on and when to finish.
        m_spawnUpdates = 0;
        return true;
    default: return false;
    }
}

// Takes the state being left, to tell a fresh fall into a pit from a body dropping in after
// another death.
void Player::EnterDeathPit(int32_t prev) {
    const tqEnv* env = GetGameEnv();
    const bool suppressed = env && env->m_bSuppressDeathCheck;
    const bool afterDeath = prev == kStateDeathHit || prev == kStateDeath || prev == kStateDeathLaunch ||
                            prev == kStateDeathCrush || prev == kStateDead;
    // True for a fresh pit death while death checks are not suppressed, or in battle mode straight
    // after a death hit. A fall from normal play gives true; one after kStateDeath gives false.
    const bool alongBody = (!suppressed && !afterDeath) || (IsModeBattle() && prev == kStateDeathHit);
    ClearActiveEffects();
    OnDeath(alongBody);
    if (!suppressed) ArmDeathLight();
    ClearInvincibility();
    m_chaliceTimer = 0.0f;
    m_combat.m_health = 0.0f;
    // An empty filter lets the body drop through the stage. It stays empty until one of the dead
    // states is left, where the normal category and mask are put back.
    m_pPhysics->SetFilter(0, 0);
    qzVec3 v = GetVelocity();
    if (v.y > 0.0f) v.y = 0.0f;
    // Dividing the last step's movement by its time turns it into a speed: 0.1 units in 0.02
    // seconds is 5 units per second. A zero step is skipped to avoid dividing by it. Because
    // upward speed was removed beforehand, lift from the platform itself is kept.
    const float dt = m_stateMachine.m_lastDt;
    // A player carried by a moving platform keeps that motion.
    if (dt != 0.0f) v = v + m_pPhysics->GetStepDelta() * (1.0f / dt);
    SetVelocity(v);
    if (SaveManager::Exists()) SaveManager::Get()->GetActiveRecord().uDeathPitCount += 1;
    // A sprite already in one of these three poses keeps it; anything else switches to falling.
    if (!m_pAnim->IsSequence("downThrust") && !m_pAnim->IsSequence("getHit") && !m_pAnim->IsSequence("deathFall")) {
        PlayAnim("fall", 1, 1.0f, false);
    }
    m_runSpeed = 0.0f;
    ResetExternalVelocity();
    SetWindAndRail(false);
    ApplyStageRunFlags();
}

// Shared by the three dead states. Only the final wait passes true, which also takes the body out
// of collision and gravity.
void Player::EnterDeadCommon(bool wait) {
    if (wait) {
        m_pPhysics->SetFilter(0, 0);
        m_pPhysics->m_gravity = qzVec3();
    }
    SetVelocity(qzVec3());
    ClearActiveEffects();
    ClearInvincibility();
    ResetExternalVelocity();
    if (m_pBubbles) m_pBubbles->SetEnabled(false);
    // The contact state is zeroed together with the foot sensor's filter, so no water or ground
    // contact lingers while the player is dead.
    m_waterContacts = 0;
    m_surfaceFlags = 0;
    if (m_pFootSensor) m_pFootSensor->SetFilter(0, 0);
    const tqEnv* env = GetGameEnv();
    // A lone player stays active; deactivation happens only with two or more active players.
    if (env && env->m_activePlayerCount >= 2) Deactivate();
}

// Advances the current state by one step and requests the next state when its condition is met.
// The time in state is read once, so the tests in a step agree with each other.
bool Player::UpdateDamageState(int32_t state, float dt) {
    const float t = GetTimeInState();
    const tqEnv* env = GetGameEnv();
    switch (state) {
    case 3:
        // Repeated on each update so that nothing can move the player during the hold. Gravity has
        // to come back before control does.
        SetVelocity(qzVec3());
        m_pPhysics->m_gravity = qzVec3();
        if (t >= kPitRespawnHold) {
            SetGravityY(m_gravity);
            EndHurt();
        }
        return true;
    case kStateHurt:
    case kStatePushed: {
        StopAtCameraEdge();
        // Ground contact is ignored for the first moments, since a player knocked off the floor
        // may still be touching it and would be stopped at once.
        if (IsGrounded() && t > kLandingDelay) SetVelocity(qzVec3());
        // A push without a positive duration falls back on the normal hurt length.
        const bool timed = state == kStatePushed && m_pushDuration > 0.0f;
        if (!timed) {
            if (t > (m_hurtShort ? kHurtEndShort : kHurtEnd)) EndHurt();
        } else if (t >= m_pushDuration) {
            EndHurt();
        }
        return true;
    }
    case kStateHitFreeze:
        if (m_shakeTimer > 0.0f) {
            const float x = qzRandomRange(-kFreezeShakeRange, kFreezeShakeRange);
            const float y = qzRandomRange(-kFreezeShakeRange, kFreezeShakeRange);
            m_pAnim->StoreOffset(qzVec3(x, y, m_pAnim->m_localOffset.z));
            m_shakeTimer -= dt;
            // The timer restarts as soon as it runs out, so the shaking lasts until the state
            // ends. At each restart only the sideways offset is centred.
            if (m_shakeTimer <= 0.0f) {
                qzVec3 offset = m_pAnim->m_localOffset;
                offset.x = 0.0f;
                m_pAnim->StoreOffset(offset);
                m_shakeTimer = kFreezeShake;
            }
        }
        if (t > kFreezeEnd) RequestState(kStateHurt);
        return true;
    case kStateLaunched: {
        // Holding a direction renews the shake, so the sprite trembles while the player struggles
        // and settles shortly after release.
        if (IsLeftHeld() || IsRightHeld() || IsUpHeld() || IsDownHeld()) m_shakeTimer = kFreezeShake;
        if (m_shakeTimer > 0.0f) {
            const float x = m_spriteRestOffset.x + qzRandomRange(-kLaunchShakeRange, kLaunchShakeRange);
            m_pAnim->StoreOffset(qzVec3(x, m_spriteRestOffset.y, m_spriteRestOffset.z));
            m_shakeTimer -= dt;
            if (m_shakeTimer <= 0.0f) {
                m_shakeTimer = 0.0f;
                m_pAnim->StoreOffset(m_spriteRestOffset);
            }
        }
        const qzVec3 v = GetVelocity();
        // Once the rise is over, sideways motion stops and gravity drops from 0.65 to 0.07 of
        // normal, so the player sinks slowly rather than falling.
        if (v.y <= 0.0f) {
            SetVelocity(qzVec3(0.0f, v.y, v.z));
            SetGravityY(kLaunchSinkGravity * m_gravity);
        }
        if (t > kLaunchEnd) RequestState(kStateFall);
        return true;
    }
    case kStateFlung:
        UpdateFlung();
        return true;
    case kStateSpikeHurt: {
        const float dirY = m_knockVelocity.y;
        // Only spikes that throw the player upwards give air control, and only after the first
        // sixth of a second.
        if (t >= kSpikeAirControl && dirY > 0.0f) m_stateFlags |= kStateFlagAirControl;
        const qzVec3 v = GetVelocity();
        // A player thrown upwards is held at the top by cancelling the fall until the state times
        // out. With the other directions, one who has landed can already run.
        if (v.y <= 0.0f) {
            if (dirY <= 0.0f && IsGrounded()) UpdateRunInput();
            else if (dirY > 0.0f) SetVelocity(qzVec3(v.x, 0.0f, v.z));
        }
        if (t >= kSpikeEnd) RequestState(kStateFall);
        return true;
    }
    case kStateStunned:
    case kStateBuried:
        UpdateStun(state, dt);
        return true;
    case kStateFloatUp:
        if (env && env->m_camera && env->m_camera->IsAboveView(GetPosition(), 0.0f, 1.0f)) RequestState(kStateFall);
        return true;
    case kStateDeathHit:
    case kStateDeathLaunch: {
        const qzVec3 pos = GetPosition();
        const qzVec3 v = GetVelocity();
        const qzGameCamera* camera = env ? env->m_camera : nullptr;
        // Stops the body only when it is leaving through the side it is moving towards, so it is
        // not held back when heading into view.
        if (camera && ((v.x > 0.0f && camera->IsRightOfView(pos, 0.0f, 1.0f)) ||
                       (v.x < 0.0f && camera->IsLeftOfView(pos, 0.0f, 1.0f)))) {
            SetVelocity(qzVec3(0.0f, v.y, v.z));
        }
        // Player types 0 and 1 skip these tests outside battle mode and simply fall until they
        // land. The others also stop against walls and die once they drop out of view without
        // rising.
        if ((m_playerType != 0 && m_playerType != 1) || IsModeBattle()) {
            if (t > kLandingDelay && (m_pPhysics->m_touchingFlags & (kContactWallLeft | kContactWallRight))) {
                const qzVec3 now = GetVelocity();
                SetVelocity(qzVec3(0.0f, now.y, now.z));
            }
            if (camera && camera->IsBelowView(pos + qzVec3(0.0f, kDeathViewLift, 0.0f), 0.0f, 1.0f) &&
                GetVelocity().y <= 0.0f) {
                RequestState(kStateDeath);
            }
        }
        if (IsGrounded() && t > kLandingDelay) RequestState(kStateDeath);
        return true;
    }
    case kStateDeath:
    case kStateDeathCrush:
        m_deadTime += dt;
        // The animation's length sets the length of this state.
        if (!m_pAnim->IsPlaying()) RequestState(kStateDead);
        return true;
    case kStateDeathPit: {
        m_deadTime += dt;
        const int32_t prev = m_enterPrevState;
        // A body that has already shown a death waits 0.3 seconds instead of 0.85. A death launch
        // is not in this list and gets the full wait.
        const bool quick = prev == kStateDeathHit || prev == kStateDeath || prev == kStateDeathCrush;
        if (t >= (quick ? kPitWaitAfterDeath : kPitWait)) {
            SetGravityY(0.0f);
            RequestState(kStateDead);
        }
        return true;
    }
    case kStateDead:
        m_deadTime += dt;
        // The later waits need both flags and a mode other than challenge; otherwise the player
        // stays in this state.
        if (m_startFlag && m_inactiveFlag && t > kDeadBlinkStart && EnvMode(env) != kGameStateMode_Challenge) {
            RequestState(kStateDeadBlink);
        }
        return true;
    case kStateDeadBlink:
        m_deadTime += dt;
        // In battleground mode the player stays here without blinking and does not reach the
        // revive wait.
        if (EnvMode(env) == kGameStateMode_Battleground) return true;
        // Shown for the first half of each 0.3 second period: at 0.4 seconds the remainder is 0.1
        // and the sprite shows, at 0.5 it is 0.2 and the sprite is hidden.
        if (m_rememberedVisible) m_pAnim->SetVisible(std::fmod(t, kBlinkPeriod) < kBlinkOn);
        if (t > kDeadBlinkEnd) RequestState(kStateDeadWait);
        return true;
    case kStateDeadWait:
        UpdateDeadWait(dt);
        return true;
    case kStateDroppedOut: return true;
    case kStateCarriedOff: {
        m_pAnim->SetVisible(false);
        // The player cannot return while still attached to the carrying object. After that the
        // search for a spot is repeated on each update until one is found.
        if (m_pCarryObject || t <= kCarriedOffDelay) return true;
        qzVec3 spot;
        if (PlayerUtil::FindRespawnSpotBesidePartner(spot, false, m_pPhysics->GetHalfExtents())) {
            m_lastGroundPos = spot;
            Activate();
            RequestState(kStateIntroBrandish);
        }
        return true;
    }
    case kStateSpawn:
        UpdateSpawn();
        return true;
    default: return false;
    }
}

// Works in two phases told apart by the current animation: flying until a side wall is touched,
// then the slam, which leads to a fall when it finishes.
void Player::UpdateFlung() {
    if (GetVelocity().y <= -0.01f) RequestState(kStateHurt);
    if (!m_pAnim->IsSequence("meteorSlam")) {
        const uint8_t touching = m_pPhysics->m_touchingFlags;
        const bool left = (touching & kContactWallLeft) != 0;
        const bool right = (touching & kContactWallRight) != 0;
        if (left || right) {
            const tqEnv* env = GetGameEnv();
            if (env && env->m_camera) env->m_camera->AddShake(kSlamShake, kSlamShakeTime);
            PlayAnim("meteorSlam", 1, 1.0f, true);
            PlaySound(kSoundFlung);
            PlaySound(qzWorldManager::s_currentState == kGameStateSlamSound ? kSoundSlamBoss : kSoundSlam);
            const qzVec3 v = GetVelocity();
            // Gravity is already off, so removing vertical speed keeps the player at the same
            // height on the wall for the slam.
            SetVelocity(qzVec3(v.x, 0.0f, v.z));
            // A left contact takes priority if both sides touch. Facing, rotation and offset are
            // mirrored together so the sprite lies against the wall that was hit.
            if (left) {
                FaceLeft();
                m_pAnim->m_rotation = -kPi / 2.0f;
                m_pAnim->StoreOffset(qzVec3(-kSlamOffset, 0.0f, 0.0f));
            } else {
                FaceRight();
                m_pAnim->m_rotation = kPi / 2.0f;
                m_pAnim->StoreOffset(qzVec3(kSlamOffset, 0.0f, 0.0f));
            }
        }
    } else if (!m_pAnim->IsPlaying()) {
        RequestState(kStateFall);
    }
}

// The animation marks the phase. Until the player lands the hit pose stays and the function
// returns early, so the stun timer does not run in the air.
void Player::UpdateStun(int32_t state, float dt) {
    if (state == kStateStunned && !m_pAnim->IsSequence("stunned")) {
        if (!(IsGrounded() && GetTimeInState() > kLandingDelay)) return;
        SetVelocity(qzVec3());
        PlayAnim("stunned", -1, 1.0f, false);
        m_stateFlags |= kStateFlagFallOffLedge;
        return;
    }
    if (state == kStateBuried && !m_pAnim->IsSequence("inGround")) {
        // Unlike the stun, no landing delay applies here, so ground contact on the first update is
        // enough.
        if (!IsGrounded()) return;
        Debris::SpawnFan(m_env, GetPosition(), 4, 0.0f, 19.0f, 21.0f);
        SetVelocity(qzVec3());
        PlayAnim("inGround", -1, 1.0f, false);
        m_stateFlags &= ~kStateFlagFallOffLedge;
        return;
    }
    // Time passes normally and each accepted press removes a further 0.1 seconds: ten accepted
    // presses shorten 3.25 seconds to 2.25.
    m_stunTimer -= dt;
    const bool pressed[6] = {IsRightPressed(), IsLeftPressed(), IsUpPressed(), IsDownPressed(), IsButtonAPressed(),
                             IsButtonBPressed()};
    for (int32_t input = 0; input < 6; ++input) {
        // Repeating the same input gains nothing; the player must alternate. The search goes on
        // past a repeat, so a different input pressed in the same update still counts, but at most
        // one is accepted per update.
        if (!pressed[input] || input == m_lastMashInput) continue;
        m_lastMashInput = input;
        qzVec3 offset = m_pAnim->m_localOffset;
        // The sprite jumps to the other side on each accepted press, going from 0 to -0.075, then
        // 0.075, and so on.
        offset.x = offset.x >= 0.0f ? -kMashOffset : kMashOffset;
        m_pAnim->StoreOffset(offset);
        m_stunTimer -= kMashStep;
        // Sweat appears only on the jumps to the negative side, which is every second accepted
        // press.
        if (offset.x < 0.0f) {
            const qzVec3 at = GetPosition() + qzVec3(0.0f, kSweatHeight, 0.0f);
            Debris::SpawnSweat(m_env, at.x, at.y, at.z, IsFacingLeft() ? 1.0f : -1.0f);
        }
        break;
    }
    if (m_stunTimer <= 0.0f) {
        PlaySound(kSoundStunEnd);
        EndHurt();
    }
}

void Player::UpdateDeadWait(float dt) {
    m_deadTime += dt;
    m_pAnim->SetVisible(false);
    m_reviveBuzzTimer = Clamp0(m_reviveBuzzTimer - dt);
    qzVec3 spot;
    if (PlayerUtil::FindRespawnSpotBesidePartner(spot, true, m_pPhysics->GetHalfExtents())) m_reviveAvailable = 1;
    // Without a dialogue system nothing holds the revive back.
    const DialogueManager& dialogue = DialogueManager::Get();
    const bool possible = !dialogue.IsInitialised() ||
                          (dialogue.IsFinished() && dialogue.GetFinishedTime() > kReviveDialogueDelay);
    // A held button is enough, so a player already holding it returns as soon as the revive is
    // possible.
    const bool press = ActionValue("buttonA") != 0.0f || ConfirmButtons::IsAltConfirmHeld(m_pController);
    if (!press || !possible) return;
    if (m_reviveAvailable) {
        // The partner is the first other active player (1 - index names none for players 2 and 3).
        Player* partner = PartnerOf(*this);
        if (!partner) return;
        // Rounding down keeps health in whole units and leaves the odd one with the partner: from
        // 7, the partner keeps 4 and the revived player gets 3. The total does not change.
        const float h = std::trunc(partner->m_combat.m_health * 0.5f);
        partner->m_combat.m_health -= h;
        m_combat.m_health = h;
        m_reviveBuzzTimer = 0.0f;
        SetRespawnPositions(spot);
        Activate();
        RequestState(kStateIntroBrandish);
        return;
    }
    // No spot has been found yet, so the press only earns a refusal sound, at most once per 0.8
    // seconds and not while the first sound scene still has events.
    if (m_reviveBuzzTimer != 0.0f) return;
    qzSoundManager& sound = qzSoundManager::Get();
    const qzSoundScene* scene0 = sound.GetSceneCount() > 0 ? sound.GetScene(0) : nullptr;
    if (scene0 && !scene0->GetEvents().IsEmpty()) return;
    PlaySound(kSoundReviveBuzz);
    m_reviveBuzzTimer = kReviveBuzzPause;
}

// Outside challenge mode the spawn is timed in updates, not seconds, and ends on the sixth.
// Challenge mode ends it by time instead.
void Player::UpdateSpawn() {
    ++m_spawnUpdates;
    const tqEnv* env = GetGameEnv();
    const bool challenge = EnvMode(env) == kGameStateMode_Challenge;
    // An exact match makes this happen once per spawn. Level music starts only if none is present,
    // so another player's spawn does not restart it.
    if (m_spawnUpdates == 2) {
        SetGravityY(m_gravity);
        if (!challenge) {
            if (tqWorld* world = tqWorld::TryGet()) {
                if (!world->HasMusic()) world->PlayLevelMusic();
            }
        }
    }
    const bool done = challenge ? GetTimeInState() > kSpawnChallengeEnd : m_spawnUpdates >= kSpawnUpdates;
    if (done) RequestState(kStateIdle);
}

// Puts back what the state being left had changed. The state being entered is passed as well,
// because some settings must carry over between related states.
bool Player::ExitDamageState(int32_t left, int32_t entered) {
    switch (left) {
    case 3: SetGravityY(m_gravity); return true;
    case kStateHurt:
    case kStatePushed:
        m_wind.SetEnabled(true);
        // Moving between hurt and push keeps the sideways speed; any other state starts without
        // the leftover knockback.
        if (entered != kStateHurt && entered != kStatePushed) {
            const qzVec3 v = GetVelocity();
            SetVelocity(qzVec3(0.0f, v.y, v.z));
        }
        return true;
    case kStateHitFreeze:
        SetGravityY(m_gravity);
        // The held-back knockback starts here. Entering hurt does not set a velocity, so the
        // player flies off with this one.
        SetVelocity(m_knockVelocity);
        ResetSpriteOffset();
        return true;
    case kStateLaunched:
        SetGravityY(m_gravity);
        ResetSpriteOffset();
        m_pAnim->m_rotation = 0.0f;
        m_wind.SetEnabled(true);
        return true;
    case kStateFlung: {
        SetGravityY(m_gravity);
        ResetSpriteOffset();
        m_pAnim->m_rotation = 0.0f;
        m_wind.SetEnabled(true);
        const qzVec3 v = GetVelocity();
        SetVelocity(qzVec3(0.0f, v.y, v.z));
        return true;
    }
    case kStateSpikeHurt: {
        m_wind.SetEnabled(true);
        SetGravityY(m_gravity);
        const qzVec3 v = GetVelocity();
        SetVelocity(qzVec3(0.0f, v.y, v.z));
        return true;
    }
    case kStateStunned:
    case kStateBuried: ResetSpriteOffset(); return true;
    case kStateFloatUp:
    case kStateDroppedOut:
    case kStateSpawn: return true;
    case kStateCarriedOff:
        // The layer filters are left alone only when a session exists and its arrival value is 5;
        // with no session they are reset.
        if (!SessionManager::Exists() || SessionManager::Get()->m_arrivalValue != 5) ResetHardLayerFilters(this);
        ResetSpriteOffset();
        return true;
    case kStateDead:
    case kStateDeadBlink:
    case kStateDeadWait:
        SetGravityY(m_gravity);
        // The pit death and the final wait empty this filter, so a returning player would pass
        // through the stage if it were not restored.
        m_pPhysics->SetFilter(kBodyCategory, kBodyMask);
        [[fallthrough]];
    case kStateDeathHit:
    case kStateDeath:
    case kStateDeathPit:
    case kStateDeathLaunch:
    case kStateDeathCrush: {
        const tqEnv* env = GetGameEnv();
        // Going from one death state to another keeps a deactivated player inactive. Only a move
        // to a living state in a multi-room stage activates them again.
        if (!IsActive() && env && env->m_bMultiRoomPlayers && !IsDeathState(entered)) Activate();
        return true;
    }
    default: return false;
    }
}
