// The armoured hero's state callbacks: one row of handlers per state id, the common prologues and epilogue,
// the hero rules added to base states, and the digging tool's states (dig slash, charge slash, down thrust,
// ladder slash).
#include <cmath>

#include "player/PlayerConstants.h"
#include "save/BodySwap.h"
#include "save/SessionManager.h"
#include "player/PlayerStateTable.h"
#include "player/ShadowAfterImage.h"
#include "player/TolvinOstrel.h"
#include "objects/SlideSpark.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"

bool IsNameCodeOn(uint32_t code);

namespace {
constexpr int32_t kSoundSlash = 0x138;
constexpr int32_t kSoundChargedSlash = 0x148;
constexpr int32_t kSoundChargeHold = 0xf7;
constexpr int32_t kSoundBounce = 0x136;
constexpr int32_t kSoundPhaseEnding = 0x13f;
constexpr int32_t kSoundPhaseOver = 0x13e;
constexpr int32_t kSoundCatapultLand = 0x135;
constexpr int32_t kSoundLand = 0x131;
constexpr uint32_t kNameCodeEndlessPogo = 171;
constexpr float kSlashSoundTime = 1.0f / 12.0f;
constexpr float kSlideSpeed = 18.0f;
// A rate per second, multiplied by dt at each use. The relic throws use the same 39.
constexpr float kSlashConveyor = 39.0f;
constexpr float kBurstDecay = 20.8f;
constexpr float kChargeLandDelay = 0.15f;
constexpr float kArmourThrustTime = 0.25f;
constexpr float kArmourThrustRise = 9.0f;
constexpr float kFlingFallLimit = -50.0f;
constexpr float kCatapultCelebrateTime = 1.25f;
// Pi / 2 radians, which turns the sprite by 90 degrees.
constexpr float kHalfTurn = 1.5707964f;
constexpr float kFlipOffset = 0.4f;

constexpr uint32_t Bit(int n) { return 1u << n; }

// States of another bank: leaving them gives the hero its normal bank back.
bool UsesOtherBank(int32_t state) {
    // The ids are listed by hand. A state that loads another bank has to be added here, or the
    // hero keeps that bank after leaving it.
    return (state >= 93 && state <= 99) || state == 101 || (state >= 104 && state <= 108) ||
           (state >= 113 && state <= 120);
}

// The first frame of the playing sequence that carries the named box; 0 when none does.
uint32_t FirstFrameWithBox(const qzAnimComponent* anim, const char* box) {
    // An answer of 0 can mean either the first frame or no box at all. UpdateDigSlash then counts
    // the frames after 0 as late.
    const qzAnbSequenceNode* sequence = anim ? anim->GetSequence() : nullptr;
    if (!sequence) return 0;
    const uint32_t hash = qzHashString(box);
    for (uint32_t i = 0; i < sequence->m_frameCount; ++i) {
        if (anim->FindProperty(int32_t(i), hash)) return i;
    }
    return 0;
}


// One row per state id. For a base state an empty entry means the Player method runs; for a hero
// state it means nothing happens. A handler on a base state replaces the Player method, so it has
// to call that itself where the base work is still wanted.
struct HandlerTable {
    TolvinOstrel::StateHandlers rows[TolvinOstrel::kStateCount];
    HandlerTable() {
        using T = TolvinOstrel;
        // Writes the whole row, so a later call for the same id also clears entries an earlier one
        // filled.
        auto set = [this](int32_t s, T::EnterFn enter, T::UpdateFn update, T::ExitFn exit) {
            rows[s].enter = enter;
            rows[s].update = update;
            rows[s].exit = exit;
        };
        set(T::kStateIdle, &T::EnterIdleOverride, nullptr, nullptr);
        set(T::kStateRun, &T::EnterRunOverride, &T::UpdateRunOverride, nullptr);
        set(3, &T::EnterDeathOverride, nullptr, nullptr);
        // These ids end the money magnet on entry, as state 3 does, and then run the base work.
        for (int32_t s = 17; s <= 26; ++s) set(s, &T::EnterDeathOverride, nullptr, nullptr);
        set(T::kStateFall, &T::EnterFallOverride, &T::UpdateFallOverride, &T::ExitAirOverride);
        set(T::kStateJump, &T::EnterJumpOverride, &T::UpdateJumpOverride, &T::ExitAirOverride);
        set(T::kStateJumpResume, &T::EnterJumpOverride, &T::UpdateJumpOverride, nullptr);
        set(T::kStateLadder, &T::EnterIdleOverride, nullptr, nullptr);
        set(T::kStateBounce, &T::EnterBounceOverride, nullptr, nullptr);
        set(T::kStateVictory, &T::EnterVictoryOverride, nullptr, nullptr);
        set(44, &T::EnterStandOverride, nullptr, nullptr);
        set(45, &T::EnterWalkToPointOverride, nullptr, nullptr);
        set(48, &T::EnterScriptedMoveOverride, nullptr, nullptr);
        set(53, &T::EnterFlingOverride, &T::UpdateFlingOverride, nullptr);
        set(54, &T::EnterFlingOverride, &T::UpdateFlingOverride, &T::ExitAirOverride);
        set(55, &T::EnterCatapultLandOverride, &T::UpdateCatapultLandOverride, nullptr);
        set(60, &T::EnterCampfireSleepOverride, nullptr, nullptr);
        set(T::kStateDigSlash, &T::EnterDigSlash, &T::UpdateDigSlash, &T::ExitDigSlash);
        set(T::kStateDigSlashAir, &T::EnterDigSlash, &T::UpdateDigSlash, &T::ExitDigSlash);
        set(T::kStateChargeSlashHold, &T::EnterChargeHold, &T::UpdateChargeHold, &T::ExitChargeHold);
        set(T::kStateChargeSlashRelease, &T::EnterChargeRelease, &T::UpdateChargeRelease, &T::NoExit);
        set(T::kStateDownThrust, &T::EnterDownThrust, &T::UpdateDownThrust, &T::ExitDownThrust);
        set(T::kStateLadderSlash, &T::EnterLadderSlash, &T::UpdateLadderSlash, &T::ExitLadderState);
        // The relic and move families share one row of forwarding handlers per family, and their
        // own switches pick the state.
        for (int32_t s = T::kFirstRelicState; s <= T::kLastRelicState; ++s) {
            set(s, &T::EnterRelicRow, &T::UpdateRelicRow, &T::ExitRelicRow);
        }
        for (int32_t s = T::kFirstMoveState; s < T::kStateCount; ++s) {
            set(s, &T::EnterMoveRow, &T::UpdateMoveRow, &T::ExitMoveRow);
        }
    }
};

// Built on first use and shared by all heroes; the rows hold member pointers, not the state of one
// hero.
const HandlerTable& Handlers() {
    static const HandlerTable table;
    return table;
}
}  // namespace

// An id out of range gets an empty row, so callers test only the entries and need no range check
// of their own.
const TolvinOstrel::StateHandlers& TolvinOstrel::GetStateHandlers(int32_t state) {
    static const StateHandlers none;
    return state >= 0 && state < kStateCount ? Handlers().rows[state] : none;
}

// ---------------------------------------------------------------------------------------------------------------
// The frame.

void TolvinOstrel::OnStateEnter() {
    // By now the machine has switched: GetState is the entered state and m_prevState the one just
    // left. Hero states get EnterBookkeeping here because the base enter, which does this for its
    // own states, does not run for them.
    const int32_t state = GetState();
    const int32_t left = m_stateMachine.m_prevState;
    // A dead hero enters nothing, not even the base state's work.
    if (!EnterPrologue(left)) return;
    const StateHandlers& row = GetStateHandlers(state);
    if (state >= kFirstHeroState) {
        EnterBookkeeping();
        if (m_pAnim && row.enter) (this->*row.enter)(state);
    } else if (row.enter) {
        (this->*row.enter)(state);
    } else {
        Player::OnStateEnter();
    }
    UpdateCarryAnimation();
}

void TolvinOstrel::OnStateUpdate() {
    // Read once at the start, so the frame finishes with the row it began with even if the
    // prologue or the handler asks for another state.
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    UpdatePrologue(dt);
    const StateHandlers& row = GetStateHandlers(state);
    if (state >= kFirstHeroState) {
        UpdateSweat();
        // Hero handlers use m_pAnim without testing it, so this check has to stay in front of
        // them.
        if (m_pAnim && row.update) (this->*row.update)(state, dt);
        // A victory begun during a hero state is requested after the handler. GetState is read
        // again because the handler may have changed the state.
        if (m_victoryStarted && GetState() != kStateVictory) RequestState(kStateVictory);
    } else if (row.update) {
        (this->*row.update)(state, dt);
    } else {
        Player::OnStateUpdate();
    }
    UpdateEpilogue();
    UpdateCarryAnimation();
}

void TolvinOstrel::OnStateExit() {
    // The state being left is already in m_prevState, and the exit handlers get both ids.
    // ExitRelicState needs the second one to tell a chained punch from the end of a chain.
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    const StateHandlers& row = GetStateHandlers(left);
    if (row.exit) (this->*row.exit)(left, entered);
    else if (left < kFirstHeroState) Player::OnStateExit();
    // The burst jet's drive carries only into states entered from one that keeps it (flag bit 29).
    if (!(m_stateFlags & Bit(29))) StopBurstJet();
}

// What the base enter does for every state before its own work; the hero's states, and base states whose
// base work the hero skips, need it too.
void TolvinOstrel::EnterBookkeeping() {
    // Kept for the rest of the state: the throw flags, the mirrored relic points and the knuckle
    // flags are chosen from it. It must be set before the enter handler runs.
    m_enterPrevState = m_stateMachine.m_prevState;
    m_stateFlags = 0;
    m_stunFreezeCount = 0;
    m_forceAirJumpAnim = 0;
    m_forceRunLoop = 0;
    m_rememberedState = -1;
}

// Answers false for a dead hero, which stops the whole enter. Otherwise it clears the hit results
// of the last state and gives back the normal bank before the new state plays its sequence from
// it.
bool TolvinOstrel::EnterPrologue(int32_t left) {
    if (qzEntity::IsDead()) return false;
    m_stunFreezeCount = 0;
    m_hitLanded = 0;
    m_hitBlocked = 0;
    m_anchorBlocked = 0;
    if (UsesOtherBank(left)) {
        ReloadNormalBank();
        // The shadow has a bank of its own, which is reloaded only after the two states named
        // here.
        if (m_pShadow && (left == kStateDiagonalDrop || left == kStateShadowToggle)) {
            m_pShadow->m_pAnim->SetAnb(BodySwap::GetAnimBankPath(static_cast<uint32_t>(m_playerIndex), kShadowBankRow));
            m_pShadow->SetPalette(kShadowPalette);
        }
    }
    // Assumed held until seen released: UpdateDigSlash clears it on the first frame without the
    // button, so a slash leads into a charge only when the button was never let go.
    m_attackHeld = 1;
    return true;
}

// The palette is refreshed after the bank is set, so the hero shows the armour's colours on the
// normal bank again.
void TolvinOstrel::ReloadNormalBank() {
    if (!m_pAnim) return;
    m_pAnim->SetAnb(BodySwap::GetAnimBankPath(static_cast<uint32_t>(m_playerIndex), 0));
    RefreshArmourPalette();
}

void TolvinOstrel::UpdatePrologue(float dt) {
    // With the alternative tuning and touching bit 1 set, a rise faster than 2 is cut to 2;
    // falling speed is left alone.
    if (m_altTuning && m_pPhysics && (m_pPhysics->m_touchingFlags & Bit(1))) {
        const qzVec3 v = GetVelocity();
        if (v.y > 2.0f) SetVelocity(qzVec3(v.x, 2.0f, v.z));
    }
    if (m_invincibleTimer <= 0.0f && IsPaletteEffect(kPaletteInvincible)) StopPaletteEffect(kPaletteInvincible);
    m_bounceChainTimer = DecayTowardZero(m_bounceChainTimer, dt);
    UpdateChargeHandle(dt);
    m_flareFlash -= dt;
    m_landedSoundPlayed = 0;
    if (IsPaletteEffect(kPaletteMagnet) && m_moneyMagnet.m_timer <= 0.0f) StopPaletteEffect(kPaletteMagnet);
    UpdatePhase(dt);
    // For this armour the combo count lasts only as long as the swing timer, and state 97 pauses
    // that timer. Entering a run sets it to 0, so the count is dropped on the next frame.
    if (m_armour == 7 && GetState() != 97) {
        m_swingComboTimer -= dt;
        if (m_swingComboTimer < 0.0f) m_comboCount = 0;
    }
}

void TolvinOstrel::UpdatePhase(float dt) {
    // A phase that ran out while the hurt timer still ran ends once the hurt timer does.
    if (m_phaseTimer == 0.0f && !m_phaseEnded) return;
    // The hurt timer carries the phase. While it runs, the hero stays off the proximity list and
    // the phase timer drains; once it is over, the lines below restore the hero and end the phase.
    if (m_hurtTimer > 0.0f) {
        if (m_displacerRegistered) {
            m_proximity.RemoveFromList();
            m_displacerRegistered = 0;
        }
        const float before = m_phaseTimer;
        m_phaseTimer = DecayTowardZero(m_phaseTimer, dt);
        // Shows the end coming: row 8 down to 0.4 left, row 7 down to about 0.267, then row 6.
        SetSpritePalette(m_phaseTimer >= 0.4f ? 8 : m_phaseTimer >= 0.26666668f ? 7 : 6);
        // Comparing the values before and after the step makes this sound once, on the frame that
        // passes 1.0, for example from 1.01 to 0.99.
        if (before > 1.0f && m_phaseTimer <= 1.0f) PlaySound(kSoundPhaseEnding);
        // Remembers that the timer reached 0 while the hurt timer still runs. Without it the early
        // return above would skip the cleanup, and the hero would stay off the proximity list.
        m_phaseEnded = m_phaseTimer <= 0.0f;
        return;
    }
    if (!m_displacerRegistered && IsActive()) {
        m_proximity.AddToList();
        m_displacerRegistered = 1;
    }
    // The ending sound belongs to a phase that ran out. One cut short because the hurt timer ended
    // first is cleaned up silently.
    if (m_phaseEnded || m_phaseTimer <= 0.0f) {
        m_sound.StopByKey(kSoundPhaseEnding, false);
        PlaySound(kSoundPhaseOver);
    }
    m_phaseEnded = 0;
    m_phaseTimer = 0.0f;
    RefreshArmourPalette();
}

void TolvinOstrel::UpdateEpilogue() {
    // Set again after each update, so the magnet does not run out while the name code is on. The
    // radius is left as it was.
    if (SessionManager::IsNameCodeOn(108)) m_moneyMagnet.m_timer = 10.0f;
}

// ---------------------------------------------------------------------------------------------------------------
// Shared pieces of the states.

bool TolvinOstrel::AttackButtonHeld() const { return IsButtonBHeld(); }

void TolvinOstrel::TurnToHeldDirection() {
    if (IsLeftHeld() && IsFacingRight()) FaceLeft();
    else if (IsRightHeld() && IsFacingLeft()) FaceRight();
}

// The sign is a direction in the world, not relative to the facing. Left wins when both are held.
float TolvinOstrel::HeldRunSpeed(float speed) const {
    if (IsLeftHeld()) return -speed;
    if (IsRightHeld()) return speed;
    return 0.0f;
}

void TolvinOstrel::CountAttack() {
    if (!SessionManager::Exists()) return;
    // Session records are kept for four players, so other indexes, including a negative one, are
    // not counted.
    if (m_playerIndex >= 0 && m_playerIndex < 4) ++SessionManager::Get()->m_stageRecords[m_playerIndex].m_attacks;
}

// Where an airborne attack ends: a jump still held with its hold bit and a water jump resumes the rise.
void TolvinOstrel::EndAirborneAttack() {
    if (m_jumpHeld && (m_stateFlags & kStateFlagJumpHold) && (m_surfaceFlags & 0x2)) RequestState(kStateJumpResume);
    else RequestState(kStateFall);
}

void TolvinOstrel::AdvanceBurstJet(float dt) {
    if (!m_burstJetActive) return;
    m_burstJet.Advance(dt);
    // Only the active flag is cleared; the tween's last value stays behind. BurstJetDriving
    // therefore asks for both, while EnterDownThrust looks at the value alone.
    if (m_burstJet.IsDone()) m_burstJetActive = 0;
}

// Clears the value as well, so no leftover drive is seen by a later down thrust.
void TolvinOstrel::StopBurstJet() {
    m_burstJetActive = 0;
    m_burstJet.m_value = 0.0f;
}

bool TolvinOstrel::BurstJetDriving() const { return m_burstJetActive && m_burstJet.m_value != 0.0f; }

void TolvinOstrel::ResetSpriteTurn() {
    if (!m_pAnim) return;
    m_pAnim->m_rotation = 0.0f;
    qzVec3 offset = m_pAnim->m_localOffset;
    offset.y = -m_spriteOffset.y;  // the sprite's origin back at the feet, as Player::ResetSpriteOffset puts it
    m_pAnim->StoreOffset(offset);
}

// Turns and shifts the sprite by hand, so ResetSpriteTurn has to run before another sequence is
// shown upright. Style 4 lies outside the 1 to 3 that UpdateFlip handles, so the spin is not
// restarted.
void TolvinOstrel::StartFlip4Spin() {
    m_flipStyle = 4;
    PlayAnim("flip4", -1, 1.0f, false);
    if (!m_pAnim) return;
    m_pAnim->m_rotation = IsFacingLeft() ? kHalfTurn : -kHalfTurn;
    qzVec3 offset = m_pAnim->m_localOffset;
    offset.y = kFlipOffset;
    m_pAnim->StoreOffset(offset);
}

// ---------------------------------------------------------------------------------------------------------------
// Base states with hero rules.

// Idle and ladder: the relic counters start again.
void TolvinOstrel::EnterIdleOverride(int32_t) {
    ClearRelicCounters();
    Player::OnStateEnter();
}

void TolvinOstrel::ClearRelicCounters() {
    m_daggerKills = 0;
    m_rebounds = 0;
    m_dustKnuckleTime = 0.0f;
}

void TolvinOstrel::EnterRunOverride(int32_t) {
    ClearRelicCounters();
    m_swingComboTimer = 0.0f;
    Player::OnStateEnter();
    // The base enter has already chosen a sequence and a speed, and a dash run replaces both, so
    // this has to come after it. The double tap is used up here and lives on as m_speedBoost.
    if (m_dashEnabled && (m_doubleTapDash || m_speedBoost != 0.0f)) {
        m_doubleTapTimer = 0.0f;
        m_doubleTapDash = 0;
        PlayAnim("runLoop", -1, 2.0f, false);
        m_speedBoost = 1.0f;
        m_runSpeed = ApplyFacing(m_tuning[5]);
    }
}

void TolvinOstrel::UpdateRunOverride(int32_t, float dt) {
    if (m_carryMode && Playing("inchOutLookUp") && Finished(m_pAnim)) {
        PlayAnim("runLoop", -1, 1.0f, false);
        m_stateFlags |= kStateFlagRunLoop;
    }
    Player::OnStateUpdate();
    if (!m_dashEnabled || m_dashing || !InputOn()) return;
    if (m_doubleTapDash) {
        // Asking for the run state again enters it anew, and EnterRunOverride then turns the
        // double tap into the boost.
        m_stateMachine.RequestState(kStateRun);
        return;
    }
    if (m_speedBoost == 0.0f) return;
    if (m_surfaceFlags & 0x8) {
        m_speedBoost = 0.0f;
        m_stateMachine.RequestState(kStateRun);
        return;
    }
    const bool along = IsFacingLeft() ? IsLeftHeld() : IsRightHeld();
    // Letting go of the facing direction does not end the boost at once. It fades at 5 per second,
    // so from 1 it lasts 0.2 s, and holding the direction again within that time fills it up.
    m_speedBoost = along ? 1.0f : DecayTowardZero(m_speedBoost, 5.0f * dt);
}

void TolvinOstrel::EnterDeathOverride(int32_t) {
    m_moneyMagnet.m_timer = 0.0f;
    Player::OnStateEnter();
}

// The charge of the digging tool carries into a fall or jump when the attack that started it goes on being held.
void TolvinOstrel::RecomputeChargeHold(int32_t left) {
    const bool fromSlash = left == kStateDigSlash || left == kStateDigSlashAir;
    // Needs upgrade bit 0, a held button and a slash or charge hold just left. Coming from a slash
    // the charge starts at 0; coming from the hold it goes on from where it was.
    m_chargeHolding = (m_upgrades & 1u) && AttackButtonHeld() && (fromSlash || left == kStateChargeSlashHold);
    if (m_chargeHolding && fromSlash) m_chargeTimer = 0.0f;
}

void TolvinOstrel::EnterFallOverride(int32_t) {
    const int32_t left = m_stateMachine.m_prevState;
    // After a jump the decision made in EnterJumpOverride stands. The state left would be the
    // jump, so working it out again would drop the charge.
    if (left != kStateJump && left != kStateJumpResume) RecomputeChargeHold(left);
    // A flip begun in the jump goes on into the fall. The base enter is skipped to leave its
    // sequence playing, so the flags, gravity and run speed are set by hand.
    if (m_flipStyle && left == kStateJump && !m_chargeHolding) {
        EnterBookkeeping();  // the flip keeps its own sequence
        m_stateFlags = 0x4104f0;
        SetGravityY(m_gravity);
        m_runSpeed = 0.0f;
    } else {
        Player::OnStateEnter();
    }
    if (BurstJetDriving()) {
        // While the jet drives, the player's air control is off, and bit 29 lets the drive survive
        // the exit from this state.
        m_stateFlags &= ~kStateFlagAirControl;
        m_stateFlags |= Bit(29);
    }
    if (m_chargeHolding) {
        m_stateFlags |= kStateFlagSlowCap;
        PlayAnim("chargeSlashFall", -1, 1.0f, false);
    }
}

// The charge carried through the air: a release before the charge time drops it, a later one strikes; landing
// while held goes on holding on the ground. Answers true when it decided the frame.
bool TolvinOstrel::UpdateAirCharge(const char* resume, float landDelay) {
    if (!m_chargeHolding || !Playing("chargeSlashFall")) return false;
    if (!AttackButtonHeld()) {
        m_chargeHolding = 0;
        // The button was let go in the air. Before kChargeTime the charge is lost and the plain
        // sequence returns; from kChargeTime on the strike is released.
        if (m_chargeHeld < kChargeTime) {
            PlayAnim(resume, -1, 1.0f, false);
            m_stateFlags &= ~kStateFlagSlowCap;
        } else {
            m_stateMachine.RequestState(kStateChargeSlashRelease);
        }
        return true;
    }
    // Landing with the button held moves the charge to the ground. The fall passes -1 so that it
    // counts at once; the jump passes 0.15 so that the floor it takes off from is not taken for a
    // landing.
    if (IsGrounded() && GetTimeInState() > landDelay && m_chargeTimer > 0.0f) {
        m_runSpeed = HeldRunSpeed(m_tuning[0]);
        RequestState(kStateChargeSlashHold);
        return true;
    }
    return false;
}

void TolvinOstrel::UpdateFallOverride(int32_t, float dt) {
    // The armour effect and the jet stand still while a charge is carried, and also on the frame
    // in which it ends.
    if (!UpdateAirCharge("fall", -1.0f) && !m_chargeHolding) {
        if (m_armour == 5 && Playing("fall") && Finished(m_pAnim)) PlayAnim("fall", -1, 1.0f, true);
        UpdateArmourEffect(dt);
        AdvanceBurstJet(dt);
    }
    DispatchItemThrow(kThrowFalling, dt);
    Player::OnStateUpdate();
}

void TolvinOstrel::EnterJumpOverride(int32_t state) {
    if (state == kStateJump) {
        if (m_airJumps != 0) m_stateFlags |= Bit(29);
        if (m_burstJetActive) {
            const float drive = m_burstJet.m_value;
            const bool left = IsLeftHeld();
            const bool right = IsRightHeld();
            // The drive survives an air jump only when the held direction agrees with it. Steering
            // against it, or holding nothing, stops it.
            if ((left && drive > 0.0f) || (right && drive < 0.0f) || (!left && !right)) m_burstJet.m_value = 0.0f;
        }
    }
    m_throwAirCount = 0;
    m_throwAirTimer = 0.0f;
    // The base enter writes the state flags anew, so the bit that keeps the burst jet is saved
    // before it and put back after.
    const uint32_t keep = m_stateFlags & Bit(29);
    Player::OnStateEnter();
    m_stateFlags |= keep;
    RecomputeChargeHold(m_stateMachine.m_prevState);
    if (m_chargeHolding) {
        m_stateFlags |= kStateFlagSlowCap;
        PlayAnim("chargeSlashFall", -1, 1.0f, false);
    }
    if (state == kStateJump && (m_armour == 5 || m_dashing)) {
        m_flipStyle = m_dashing ? 3 : static_cast<uint8_t>(qzRandomRangeInt(1, 4));
        if (m_flipStyle == 3) PlayAnim("flip4Intro", 1, 1.0f, true);
    }
}

void TolvinOstrel::UpdateFlip() {
    if (m_chargeHolding || !(m_armour == 5 || m_dashing) || m_flipStyle < 1 || m_flipStyle > 3) return;
    const float rise = GetVelocity().y;
    // A rise of 24 or less this early means the jump was cut short. Within 1/30 s the flip is
    // dropped altogether; up to 2/15 s a single flip3 is played, and style 4 ends further work
    // here.
    if (rise <= 24.0f && GetTimeInState() <= 2.0f / 15.0f) {
        ResetSpriteTurn();
        if (GetTimeInState() <= 1.0f / 30.0f) {
            m_flipStyle = 0;
        } else {
            m_flipStyle = 4;
            PlayAnim("flip3", 1, 1.0f, true);
        }
        return;
    }
    // Styles 1 and 2 wait until the rise has slowed to 20 and 22, while style 3 starts its spin as
    // soon as the intro has finished.
    if (m_flipStyle == 1 && rise <= 20.0f && !Playing("flip1")) PlayAnim("flip1", 1, 1.0f, true);
    else if (m_flipStyle == 2 && rise <= 22.0f && !Playing("flip2")) PlayAnim("flip2", 1, 1.0f, true);
    else if (m_flipStyle == 3 && Playing("flip4Intro") && Finished(m_pAnim)) StartFlip4Spin();
}

void TolvinOstrel::UpdateJumpOverride(int32_t state, float dt) {
    if (state == kStateJump && m_airJumps != 0) AdvanceBurstJet(dt);
    UpdateArmourEffect(dt);
    UpdateFlip();
    // The answer is not needed here, because the base jump update runs in either case.
    UpdateAirCharge("jumpRise", kChargeLandDelay);
    Player::OnStateUpdate();
}

void TolvinOstrel::ExitAirOverride(int32_t left, int32_t entered) {
    // Going from jump to fall keeps the sprite's turn and the flip style, which EnterFallOverride
    // checks. Other ways out put the sprite upright again.
    if (left == kStateFall || entered != kStateFall) {
        ResetSpriteTurn();
        m_flipStyle = 0;
    }
    Player::OnStateExit();
}

void TolvinOstrel::EnterBounceOverride(int32_t) {
    m_throwAirCount = 0;
    m_throwAirTimer = 0.0f;
    Player::OnStateEnter();
}

void TolvinOstrel::EnterVictoryOverride(int32_t) {
    DestroyShadow();
    Player::OnStateEnter();
}

void TolvinOstrel::EnterStandOverride(int32_t) {
    Player::OnStateEnter();
    DestroyShadow();
}

// Cuts a running phase short. The palette is restored here because UpdatePhase returns early once
// the timer is 0 and would not do it.
void TolvinOstrel::EnterWalkToPointOverride(int32_t) {
    Player::OnStateEnter();
    if (m_pShadow) DestroyShadow();
    m_phaseTimer = 0.0f;
    RefreshArmourPalette();
}

void TolvinOstrel::EnterScriptedMoveOverride(int32_t) {
    Player::OnStateEnter();
    m_phaseTimer = 0.0f;
    RefreshArmourPalette();
}

void TolvinOstrel::EnterFlingOverride(int32_t) {
    Player::OnStateEnter();
    if (m_armour == 5) StartFlip4Spin();
}

void TolvinOstrel::UpdateFlingOverride(int32_t state, float dt) {
    if (m_armour != 5) {
        Player::OnStateUpdate();
        return;
    }
    // With armour 5, state 53 keeps the base movement and adds the effect. State 54 is run wholly
    // by the lines below, which cap the fall at -50 and go to the landing state 55 on touching
    // ground.
    if (state == 53) {
        UpdateArmourEffect(dt);
        Player::OnStateUpdate();
        return;
    }
    const qzVec3 v = GetVelocity();
    if (v.y < kFlingFallLimit) SetVelocity(qzVec3(v.x, kFlingFallLimit, v.z));
    UpdateArmourEffect(dt);
    if (IsGrounded()) {
        SetVelocityY(0.0f);
        SetGravityY(m_gravity);
        PlaySound(kSoundLand);
        RequestState(55);
    }
}

void TolvinOstrel::EnterCatapultLandOverride(int32_t) {
    Player::OnStateEnter();
    if (m_armour != 5) return;
    PlayAnim("celebrate", 1, 1.0f, true);
    SpawnSparkleCross();
    PlaySound(kSoundCatapultLand);
}

void TolvinOstrel::UpdateCatapultLandOverride(int32_t, float) {
    if (m_armour == 5) {
        // The base update is skipped for this armour, so the celebration has to end the state by
        // itself.
        if (GetTimeInState() >= kCatapultCelebrateTime) RequestState(kStateIdle);
        return;
    }
    Player::OnStateUpdate();
}

void TolvinOstrel::EnterCampfireSleepOverride(int32_t) {
    ClearActiveEffects();
    Player::OnStateEnter();
}

// ---------------------------------------------------------------------------------------------------------------
// DIG_SLASH and DIG_SLASH_AIR.

void TolvinOstrel::EnterDigSlash(int32_t state) {
    m_chargeTimer = 0.0f;
    m_slashFrozen = 0;
    TurnToHeldDirection();
    m_attackBuffer = 0;
    // With the shadow out, the hero and the shadow play separate sequences, so both have to be
    // started together.
    if (m_pShadow) {
        PlayAnim("digSlashShadow", 1, 1.0f, true);
        m_pShadow->PlayOwnSequence("digSlash");
    } else {
        PlayAnim("digSlash", 1, m_animSpeed, true);
    }
    if (state == kStateDigSlash) {
        m_stateFlags = 0x3c00088;
    } else {
        m_stateFlags = 0x1c90080;
        if (m_airJumpHoldTime > 0.0f) m_stateFlags |= kStateFlagJumpHold;
        CountAttack();
        // Each slash in the air takes a fifth off the remaining jet drive: 10 becomes 8, and a
        // second slash leaves 6.4.
        m_burstJet.m_value *= 0.8f;
    }
    // The strong opening row; upgrade bit 1 picks the better one. UpdateDigSlash swaps in row 2
    // after the strike frame.
    SetupAttackShape(kHitDescs[(m_upgrades & 2u) ? 1 : 0], false);
    m_combat.SetAttackMask(0x10);
}

void TolvinOstrel::UpdateDigSlash(int32_t, float dt) {
    if (m_stateMachine.HasStateTimeCrossed(kSlashSoundTime)) PlaySound(kSoundSlash);
    if (m_attackHeld && !AttackButtonHeld() && !IsButtonBPressed()) m_attackHeld = 0;

    const bool sliding = (m_surfaceFlags & 0x4) != 0;
    // The strong row strikes on the first frame that carries the attack box (a bank may open the swing with a
    // wind-up that has none); the weak row takes over after it (with the shadow, 1/15 s into that frame).
    const uint32_t strikeFrame = FirstFrameWithBox(m_pAnim, m_combat.m_attackBoxNames[0]);
    const uint32_t frame = m_pAnim->GetFrameIndex();
    const bool late =
        frame > strikeFrame || (m_pShadow && frame == strikeFrame && m_pAnim->GetFrameTime() > 1.0f / 15.0f);
    const HitDesc& weak = kHitDescs[2];
    // The hit type doubles as the mark that the swap has been made, so this block runs once per
    // slash. Row 2 must therefore keep a hit type different from rows 0 and 1.
    if (late && m_combat.GetAttackHitInfo().desc.hitType != weak.hitType) {
        if (sliding && !m_hitLanded) m_runSpeed = ApplyFacing(kSlideSpeed);
        UpdateHitMask();
        SetupAttackShape(weak, false);
        // Has to follow the setup of the weak row, because the spark is given the hit info the
        // hero holds at that moment.
        LaunchSlideSpark();
    }
    if (sliding && !m_hitLanded) SetVelocityY(0.0f);

    const bool wantsCharge = m_attackHeld && AttackButtonHeld() && (m_upgrades & 1u);
    if (IsGrounded()) {
        if (BurstJetDriving()) StopBurstJet();
        if (!(sliding && m_knockback.IsActive())) ApplyConveyorSpeed(kSlashConveyor * dt);
        if (!m_slashFrozen) m_stateFlags |= kStateFlagJump;
        m_stateFlags |= kStateFlagRunLoop;
        m_stateFlags &= ~kStateFlagAirControl;
        if (Finished(m_pAnim)) {
            // A button held since the slash began leads straight into the charge, with its timer
            // at 0; otherwise the slash ends in idle.
            if (wantsCharge) {
                m_chargeTimer = 0.0f;
                m_stateMachine.RequestState(kStateChargeSlashHold);
            } else {
                m_stateFlags |= kStateFlagRun;
                RequestState(kStateIdle);
            }
        }
        return;
    }
    m_stateFlags &= ~(kStateFlagRunLoop | kStateFlagJump);
    if (sliding) {
        ApplyConveyorSpeed(kSlashConveyor * dt);
        m_stateFlags &= ~kStateFlagAirControl;
    } else {
        m_stateFlags |= kStateFlagAirControl;
        m_runSpeed = 0.0f;
    }
    // Slashing wears the jet down faster than its own tween: 20.8 per second takes about 0.35 per
    // frame at 60 frames per second.
    m_burstJet.m_value = DecayTowardZero(m_burstJet.m_value, kBurstDecay * dt);
    AdvanceBurstJet(dt);
    if (Finished(m_pAnim)) EndAirborneAttack();
}

void TolvinOstrel::ExitDigSlash(int32_t, int32_t) { UpdateHitMask(); }

// With the upgrade, at full health and with nothing held, a spark skids off the ground just ahead.
void TolvinOstrel::LaunchSlideSpark() {
    tqEnv* env = GetGameEnv();
    if (!env || !IsGrounded() || !(m_upgrades & kUpgradeSlideSpark) || !IsHealthFull() || m_pShadow) return;
    // One spark at a time: the last one has to leave the held slot before another is made.
    if (m_spawnSlots.GetHeld()) return;
    if (!qzFileReader::IsInData(SlideSpark::kBank)) {
        qzLogOnce("slide spark", SlideSpark::kBank, "the slide spark's bank \"%s\" is not in the data; the slash skids none\n",
                  SlideSpark::kBank);
        return;
    }
    const qzVec3 from = GetPosition() + qzVec3(ApplyFacing(kSparkAhead), -kSparkBelow, 0.0f);
    const qzVec3 to = from - qzVec3(0.0f, kSparkRay, 0.0f);
    qzRayCastResult ray;
    env->m_physicsWorld->RayCast(ray, from, to, kSparkRayMask, 0);
    // No floor under the point ahead, as at a ledge, means no spark.
    if (!ray.m_hit) return;
    // The fraction is the share of the ray travelled before the hit, so 0.5 puts the spark halfway
    // down it, on the surface.
    const qzVec3 at = from + (to - from) * ray.m_closestFraction;
    auto* spark = new SlideSpark(env, at, IsFacingLeft() ? -1.0f : 1.0f, &m_combat.GetAttackHitInfo(),
                                 m_attackHitMask, m_playerIndex);
    qzEntity::AddChild(env->GetRootEntity(), spark);
    m_spawnSlots.SetHeldIfEmpty(spark);
}

// ---------------------------------------------------------------------------------------------------------------
// CHARGE_SLASH_HOLD.

void TolvinOstrel::EnterChargeHold(int32_t) {
    PlayAnim("chargeSlashIdle", -1, 1.0f, false);
    m_stateFlags = 0xac08088;
    TurnToHeldDirection();
    if (IsGrounded()) {
        // Starting to move is allowed only on the ground; in the air the run speed is left as it
        // came in.
        m_stateFlags |= kStateFlagRunControl;
        m_runSpeed = HeldRunSpeed(m_tuning[0]);
    }
    if (m_stateMachine.m_prevState == kStateJump) m_stateFlags |= kStateFlagJumpHold;
}

void TolvinOstrel::UpdateChargeHold(int32_t, float) {
    const bool grounded = IsGrounded();
    if (grounded) {
        m_stateFlags &= ~kStateFlagAirControl;
        m_stateFlags |= kStateFlagRunControl | kStateFlagJump;
        const bool left = IsLeftHeld();
        const bool right = IsRightHeld();
        if (left || right) {
            // The facing does not turn while inching, so the sequence is chosen by whether the
            // step goes forwards or backwards. Left decides when both are held.
            const bool ahead = left ? IsFacingLeft() : IsFacingRight();
            PlayAnim(ahead ? "chargeSlashInchRight" : "chargeSlashInchLeft", -1, 1.0f, false);
        } else if (m_pAnim->GetSequenceTime() >= 1.0f / 15.0f) {
            // After the keys are let go, the inch sequence first gets 1/15 s. The run speed is
            // cleared only then, so short taps still move the hero.
            PlayAnim("chargeSlashIdle", -1, 1.0f, false);
            m_runSpeed = 0.0f;
        }
    } else {
        m_stateFlags &= ~(kStateFlagRunControl | kStateFlagJump);
        m_stateFlags |= kStateFlagAirControl;
    }
    if (AttackButtonHeld()) return;
    // "At least" the charge time: a release at exactly 4/15 s strikes.
    if (m_chargeHeld >= kChargeTime) m_stateMachine.RequestState(kStateChargeSlashRelease);
    else if (grounded) RequestState(kStateIdle);
    else EndAirborneAttack();
}

// Stopped here and not at the release, so the hold sound also ends when the state is broken off
// from outside.
void TolvinOstrel::ExitChargeHold(int32_t, int32_t) { m_sound.StopByKey(kSoundChargeHold, false); }

// ---------------------------------------------------------------------------------------------------------------
// CHARGE_SLASH_RELEASE.

void TolvinOstrel::EnterChargeRelease(int32_t) {
    PlayAnim("chargeSlashRelease", 1, 1.0f, true);
    m_stateFlags = 0x3c80080;
    SetupAttackShape(kHitDescs[3], false);
    // The charge is spent on entry, so the next one starts from 0 even if this strike is
    // interrupted.
    m_chargeTimer = 0.0f;
    m_slashFrozen = 0;
    CountAttack();
    if (m_stateMachine.m_prevState == kStateJump) m_stateFlags |= kStateFlagJumpHold;
    PlaySound(kSoundChargedSlash);
}

void TolvinOstrel::UpdateChargeRelease(int32_t, float dt) {
    const bool grounded = IsGrounded();
    if (grounded) {
        // Checked each frame, not only on entry, because the hero may land or run off an edge
        // during the strike.
        m_stateFlags &= ~kStateFlagAirControl;
        ApplyConveyorSpeed(kSlashConveyor * dt);
    } else {
        m_stateFlags |= kStateFlagAirControl;
        m_runSpeed = 0.0f;
    }
    if (!Finished(m_pAnim)) return;
    if (grounded) RequestState(kStateIdle);
    else EndAirborneAttack();
}

// ---------------------------------------------------------------------------------------------------------------
// DOWN_THRUST.

void TolvinOstrel::EnterDownThrust(int32_t) {
    const int32_t left = m_stateMachine.m_prevState;
    m_stateFlags = 0x16104d0;
    StartDownThrustMotion();
    PlayAnim("downThrust", -1, 1.0f, false);
    // A thrust chained from another drop keeps its attack id, so it cannot strike the same target twice.
    SetupAttackShape(kHitDescs[4], left == 96 || left == 99 || left == 108);
    if (left == kStateJump) m_stateFlags |= kStateFlagJumpHold;
    // Looks at the drive's value and not at the active flag, so drive left over from a finished
    // tween also takes the air control away.
    if (m_burstJet.m_value != 0.0f) {
        m_stateFlags &= ~kStateFlagAirControl;
        m_stateFlags |= Bit(29);
    }
}

void TolvinOstrel::UpdateDownThrust(int32_t, float dt) {
    // Also asks for a speed that is not upwards, so a bounce that still touches the floor on its
    // first frame is not taken for a landing.
    if (IsGrounded() && GetVelocity().y <= 0.0f) {
        if (IsNameCodeOn(kNameCodeEndlessPogo)) {
            // With the name code, the floor bounces the hero like a struck target, and the thrust
            // is requested anew to go on from there.
            SetVelocityY(m_bounceSpeeds[0]);
            PlaySound(kSoundBounce);
            m_stateMachine.RequestState(kStateDownThrust);
        } else {
            UpdateRunInput();
        }
    }
    AdvanceBurstJet(dt);
    DispatchItemThrow(kThrowFalling, dt);
    // These armours get the thrust flag late: after 0.25 s, once the rise is down to 9 and no
    // external push is acting upwards or downwards.
    if ((m_armour == 7 || m_armour == 8) && GetTimeInState() > kArmourThrustTime &&
        GetVelocity().y <= kArmourThrustRise && m_externalVelocity.m_timeLeft.y == 0.0f) {
        m_stateFlags |= kStateFlagDownThrust;
    }
}

void TolvinOstrel::ExitDownThrust(int32_t, int32_t) {
    // A pogo chain counts only within one thrust.
    m_bounceChain = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// LADDER_SLASH.

void TolvinOstrel::EnterLadderSlash(int32_t) {
    // The hero hangs still during the slash; ExitLadderState gives gravity back.
    SetVelocity(qzVec3());
    SetGravityY(0.0f);
    // A stored charge is used up by this slash: it strikes with row 3 instead of row 2, and the
    // charged glow ends with it.
    if (m_chargedTime > 0.0f) {
        SetupAttackShape(kHitDescs[3], false);
        m_chargedTime = 0.0f;
        StopPaletteEffect(kPaletteCharged);
    } else {
        SetupAttackShape(kHitDescs[2], false);
    }
    m_runSpeed = 0.0f;
    m_stateFlags = 0x500080;
    if (m_pShadow) PlayAnim("ladderSlashShadow", 1, 1.0f, true);
    else PlayAnim("ladderSlash", 1, m_animSpeed, true);
    CountAttack();
}

void TolvinOstrel::UpdateLadderSlash(int32_t, float) {
    if (m_stateMachine.HasStateTimeCrossed(kSlashSoundTime)) {
        // The charge was already cleared on entry, so the sound is chosen from the hit description
        // that was set up there.
        const bool charged = (m_combat.GetAttackHitInfo().desc.flags & Bit(10)) != 0;
        PlaySound(charged ? kSoundChargedSlash : kSoundSlash);
    }
    // Losing the ladder during the slash drops the hero at once, without waiting for the sequence.
    if (!m_onLadder) RequestState(kStateFall);
    else if (Finished(m_pAnim)) RequestState(kStateLadder);
}

void TolvinOstrel::ExitLadderState(int32_t, int32_t entered) {
    if (!m_pPhysics) return;
    // States 8, 16 and 17 take over the current velocity; others start from rest.
    if (entered != 8 && entered != 16 && entered != 17) SetVelocity(qzVec3());
    m_pPhysics->AddMaskBits(kMaskBit2);
    SetGravityY(m_gravity);
    // The ladder is let go for good only when the hero is off it and no regrab is pending. Between
    // a slash and the climb that follows, wind and the ladder bit stay as they are.
    if (!(m_ladderRegrabTimer > 0.0f) && !IsOnLadder()) {
        m_wind.SetEnabled(true);
        m_pPhysics->AddMaskBits(kCategoryLadder);
        m_onLadder = 0;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The state families of their own files.

void TolvinOstrel::EnterRelicRow(int32_t state) { EnterRelicState(state); }
// The relic functions answer whether they knew the state. The table has already chosen the row by
// id, so the answer is dropped.
void TolvinOstrel::UpdateRelicRow(int32_t state, float dt) { UpdateRelicState(state, dt); }
void TolvinOstrel::ExitRelicRow(int32_t left, int32_t entered) { ExitRelicState(left, entered); }
void TolvinOstrel::EnterMoveRow(int32_t state) { EnterMoveState(state); }
void TolvinOstrel::UpdateMoveRow(int32_t state, float dt) { UpdateMoveState(state, dt); }
void TolvinOstrel::ExitMoveRow(int32_t left, int32_t entered) {
    ExitMoveState(left, entered);
    // These three move states also need the ladder cleanup, which runs after their own exit and so
    // has the last word on velocity and gravity.
    if (left == 94 || left == 98 || left == 120) ExitLadderState(left, entered);
}
