// What the alchemist adds to the base states: the idle dance, the ornate skid and air jump, the goo armour's
// sparkles, the stunned death's shake, the deaths ending his leech drink, the appearance at a stage's start in a
// puff, the victory, the barrel, and the scene poses.
#include <algorithm>
#include <cmath>

#include "heroes/PlagueOstrel.h"
#include "player/PlayerConstants.h"
#include "player/PlayerStateTable.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace {
constexpr uint32_t kCodeDance = 214;          // byte 26 bit 6
constexpr uint32_t kDanceDialogueBit = 1u << 9;  // the slot's dialogue flags: the hero has learnt the dance
constexpr float kIdleDownBeforeDance = 0.3f;
constexpr float kShuffleSpeed = 3.0f, kShuffleLedgeProbe = 0.3f;
// The jump's gravity grows from nothing to full over the first half second, and a ground jump can
// be cancelled after 0.133 seconds.
constexpr float kJumpGravityRamp = 0.5f, kJumpCancelAfter = 0.13333334f;
constexpr float kStunnedShakeTime = 0.8f, kStunnedShakeStep = 0.08f, kStunnedGlow = 0.5f;
constexpr float kDeathShake = 7.0f, kCrushShake = 4.0f, kShakeTime = 0.4f;
constexpr float kAppearAfter = 0.7f, kAppearAfterChallenge = 1.4f, kShowAfterPoof = 0.1f;
constexpr uint32_t kFlagsScene = 0x3000;
constexpr float kBarrelLaunchAfter = 5.0f;
constexpr int32_t kSoundAppear = 200;
constexpr int32_t kStateLaunchHit = 8, kStateDeathHitB = 17, kStateStunnedDeath = 18, kStateDead = 22;
constexpr int32_t kStateAppear = 32, kStateStanding = 44, kStateBarrel = 49, kStateBarrelLaunch = 50;
constexpr int32_t kStatePillarSpin = 62, kStateFlop = 63;
}  // namespace

void PlagueOstrel::ShakeCamera(float intensity) {
    tqEnv* env = GetGameEnv();
    if (env && env->m_camera) env->m_camera->AddShake(intensity, kShakeTime);
}

// Plain "idleDown" counts too, so UpdateDance can take up a coded dance from that pose as well as
// from "idle".
bool PlagueOstrel::IsDancing() const {
    if (!m_pAnim) return false;
    return m_pAnim->IsSequence("idleDownDanceIntro") || m_pAnim->IsSequence("idleAwkward") ||
           m_pAnim->IsSequence("idleDownDance") || m_pAnim->IsSequence("idleDown");
}

// Timer and flag have to go together: UpdateArcanaEffects sets the flag again on each update while
// the timer is above zero, so clearing the flag alone would not last.
void PlagueOstrel::EndLeech() {
    m_leechTimer = m_leechSparkleTimer = 0.0f;
    if (tqEnv* env = GetGameEnv()) env->m_leechOnHit = 0;
}

// True tells the caller that the state was entered here and the base's entry is to be skipped.
bool PlagueOstrel::EnterBaseStateInstead(int32_t state) {
    if (state != kStateAppear) return false;
    // He does not jump in: hidden where he last stood, he appears there in a puff.
    m_enterPrevState = m_stateMachine.m_prevState;
    // Replaces the flags as a whole, so nothing the previous state allowed carries into the scene.
    m_stateFlags = kFlagsScene;
    SetVisible(false);
    SetPosition(m_lastGroundPos.x, m_lastGroundPos.y, m_lastGroundPos.z, true);
    // Negative means the puff has not been shown yet; UpdateBaseStateAdditions stores the time of
    // the puff here.
    m_appearTime = -1.0f;
    return true;
}

// Meant to run after the base's entry: airJumpsBefore is the count from before it, so an unchanged
// count shows that the base did not take the jump for an air jump.
void PlagueOstrel::EnterBaseStateAdditions(int32_t state, uint8_t airJumpsBefore) {
    switch (state) {
        case kStateSkid:
            if (m_armour == kArmourOrnate) PlayAnim("skidOrnate", 1, 1.0f, true);
            break;
        case kStateJump:
            // Out of a glide it is the air jump, even where the base took it for one from the ground (a glide
            // that touched down, or a ledge's grace still running).
            if (m_enterPrevState == kStateGlide && m_airJumps == airJumpsBefore) {
                // If the base left the count at 0, it becomes 1 here. With m_tuning[10] at 1 that
                // reaches the limit, and the jump flag is taken away so no further jump follows.
                ++m_airJumps;
                PlayAnim("jumpAirStart", 1, 1.0f, true);
                SetVelocityY(m_tuning[11]);
                if (float(m_airJumps) >= m_tuning[10]) m_stateFlags &= ~kStateFlagJump;
            }
            if (m_airJumps == 0) m_attackBuffer = 0;  // a jump from the ground
            // Placed after the glide correction so that it replaces the plain air jump's animation
            // and sees the corrected count.
            if (m_airJumps > 0 && m_armour == kArmourOrnate) PlayAnim("jumpAirStartOrnate", 1, 1.0f, true);
            else if (m_airJumps == 0 && m_speedBoost > 0.0f) PlayAnim("burstJet2", -1, 1.0f, false);
            if (m_armour == kArmourGoo) UpdateGooSparkles();
            break;
        case kStateLaunchHit:
            m_burstKind = kBurstStandard;
            if (m_armour == kArmourGoo) UpdateGooSparkles();
            break;
        case kStateDeathHitB:
            if (m_armour == kArmourGoo) UpdateGooSparkles();
            break;
        case kStateStunnedDeath:
            PlayAnim("stunned", -1, 1.0f, true);
            EndLeech();
            break;
        case kStateDeathPit:
        case kStateDeathLaunch: EndLeech(); break;
        case kStateDeathCrush:
            EndLeech();
            ShakeCamera(kCrushShake);
            break;
        // Taking hold of a ladder gives the air jumps back.
        case kStateLadder: m_airJumps = 0; break;
        case kStateBounce:
            m_burstKind = kBurstStandard;
            m_burstRampTime = 0.0f;
            break;
        case kStateVictory: PlayAnim("celebrateIntro", 1, 1.0f, true); break;
        case kStateStanding:
            EndLeech();
            m_smokeCoverTimer = 0.0f;
            break;
        case kStateBarrel: PlayAnim("barrelLoad", 1, 1.0f, true); break;
        case kStateBarrelLaunch:
            PlayAnim("barrelLaunched", 1, 1.0f, true);
            // Neither 0 nor 1, so the first update is sure to see a change and set the drawing's
            // offset.
            m_barrelRising = -1;
            break;
        case kStatePillarSpin:
            PlayAnim("tippingSpin", -1, 0.0f, true);
            m_stateFlags = kFlagsScene;
            break;
        case kStateFlop:
            PlayAnim("flipDoorFlop", 1, 1.0f, true);
            m_stateFlags = kFlagsScene;
            break;
        default: break;
    }
}

// Answers whether the addition replaces the base's update.
bool PlagueOstrel::UpdateBaseStateAdditions(int32_t state) {
    const float t = GetTimeInState();
    switch (state) {
        case kStateIdle:
            Player::OnStateUpdate();
            // The base's update may already have moved him to another state, in which case the
            // dance must not start over it.
            if (GetState() == kStateIdle) UpdateDance();
            return true;
        case kStateJump: {
            // Air jumps do not get the cancel flag from here.
            if (m_airJumps == 0 && t > kJumpCancelAfter) m_stateFlags |= kStateFlagCancel;
            // At 0.25 seconds he feels half of m_gravity, from 0.5 seconds on all of it.
            // ExitBaseStateAdditions restores the full value if the jump ends sooner.
            SetGravityY(m_gravity * std::clamp(t / kJumpGravityRamp, 0.0f, 1.0f));
            if (m_pAnim && m_pAnim->IsSequence("jumpAirStartOrnate") && Finished(m_pAnim)) {
                PlayAnim("jumpAirRiseOrnate", -1, 1.0f, true);
            }
            Player::OnStateUpdate();
            // Out of a glide, the fall is the glide again.
            if (m_enterPrevState == kStateGlide && m_stateMachine.m_requestPending &&
                m_stateMachine.m_requestedState == kStateFall) {
                // This follows the base's update because it replaces the fall which that update
                // has just requested.
                RequestState(kStateGlide);
            }
            return true;
        }
        case kStateStunnedDeath:
            if (t < kStunnedShakeTime) {
                static const qzVec3 kSteps[] = {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
                const qzVec3 step = kSteps[g_random.Next() % 4] * kStunnedShakeStep;
                if (m_pAnim) {
                    // The offset is built from the sprite's resting height on each update and not
                    // added to the last one, so the random steps never drift away from the body.
                    m_pAnim->StoreOffset(qzVec3(step.x, step.y - SpriteHeight(), m_pAnim->m_localOffset.z));
                    // The glow grows with time, reaching about 0.4 just before the shake ends at
                    // 0.8 seconds.
                    m_pAnim->m_sprite.m_flashAmount = kStunnedGlow * t;
                }
            } else if (m_pAnim && m_pAnim->IsSequence("stunned")) {
                m_pAnim->m_sprite.m_flashAmount = 0.0f;
                // Starting this sequence makes the "stunned" test above fail from then on, so the
                // camera shake and the goo splash happen once.
                PlayAnim("death", 1, 1.0f, true);
                ShakeCamera(kDeathShake);
                ResetSpriteOffset();
                if (m_armour == kArmourGoo) SpawnGooSplash();
            }
            // The base's death runs only once the shake is over, beginning in the same update that
            // starts the "death" sequence.
            if (m_pAnim && !m_pAnim->IsSequence("stunned")) {
                if (Finished(m_pAnim)) m_pAnim->SetVisible(false);
                Player::OnStateUpdate();
            }
            return true;
        case kStateDeathCrush:
            // Returns false below, so the base's own update still runs for this death.
            if (m_pAnim && Finished(m_pAnim)) m_pAnim->SetVisible(false);
            return false;
        case kStateAppear: {
            const tqEnv* env = GetGameEnv();
            const float after = env && env->m_mode == kGameStateMode_Challenge ? kAppearAfterChallenge : kAppearAfter;
            // The negative mark lets the puff appear once. With a puff at 0.72 seconds, for
            // example, he is shown from 0.82 on and goes to idle.
            if (m_appearTime < 0.0f && t > after) {
                m_appearTime = t;
                SpawnScenePoof(kSoundAppear);
            }
            if (m_appearTime >= 0.0f && t >= m_appearTime + kShowAfterPoof) {
                SetVisible(true);
                RequestState(kStateIdle);
            }
            return true;
        }
        case kStateVictory:
            Player::OnStateUpdate();
            if (m_pAnim && m_pAnim->IsSequence("celebrateIntro") && Finished(m_pAnim)) {
                PlayAnim(m_armour == kArmourOrnate ? "celebrateTooCool" : "celebrate", -1, 1.0f, true);
            }
            return true;
        case kStateBarrel:
            Player::OnStateUpdate();
            if (m_pAnim && m_pAnim->IsSequence("barrelLoad") && Finished(m_pAnim)) PlayAnim("barrelSpin", -1, 1.0f, true);
            // Without any other way out, the barrel fires by itself after 5 seconds.
            if (t > kBarrelLaunchAfter) RequestState(kStateBarrelLaunch);
            return true;
        case kStateBarrelLaunch: {
            Player::OnStateUpdate();
            // Head first up, feet first down: the drawing moves to the side he flies to.
            const int8_t rising = GetVelocity().y > 0.0f ? 1 : 0;
            if (m_pAnim && rising != m_barrelRising) {
                m_pAnim->StoreOffset(rising ? qzVec3(0.8f, 0.6f - SpriteHeight(), m_pAnim->m_localOffset.z)
                                            : qzVec3(-0.8f, -0.6f - SpriteHeight(), m_pAnim->m_localOffset.z));
            }
            m_barrelRising = rising;
            Move(rising ? qzVec3(0.2f, 0.6f, 0.0f) : qzVec3(-0.2f, 0.0f, 0.0f));
            return true;
        }
        default: return false;
    }
}

// Answers whether the exit was this hero's own (the base's then ran or was skipped on purpose).
bool PlagueOstrel::ExitBaseStateAdditions(int32_t left, int32_t entered) {
    // Cases that restore something do so around the base's exit and answer true; the default
    // answers false and leaves the exit to the caller.
    switch (left) {
        case kStateJump:
            // The jump may have been left with part of its gravity ramp still to go.
            SetGravityY(m_gravity);
            Player::OnStateExit();
            return true;
        case kStateStunnedDeath:
            // The stunned death hides the sprite at its end. It stays hidden on the way into the
            // dead state and is shown again on any other way out.
            if (entered != kStateStunnedDeath && entered != kStateDead) SetVisible(true);
            if (m_pAnim) m_pAnim->m_sprite.m_flashAmount = 0.0f;
            ResetSpriteOffset();
            Player::OnStateExit();
            return true;
        case kStateDead:
            if (entered != kStateDead) SetVisible(true);
            Player::OnStateExit();
            return true;
        case kStateLadder:
            Player::OnStateExit();
            // Stepping off a ladder into idle clears the count once more, after the base's exit
            // has run.
            if (entered == kStateIdle) m_airJumps = 0;
            return true;
        case kStateBarrelLaunch:
            ResetSpriteOffset();
            Player::OnStateExit();
            return true;
        default: return false;
    }
}

// Two ways lead into the dance: the name code starts it from a standing idle, while a hero who has
// learnt it must hold the down pose first. From there the sequences run from the intro into the
// loop, or into the awkward pose when the stage record's hint flag is set.
void PlagueOstrel::UpdateDance() {
    const bool coded = IsCodeActive(kCodeDance) && m_pAnim && (m_pAnim->IsSequence("idle") || IsDancing());
    const bool learnt = SaveManager::Exists() && (SaveManager::Get()->GetActiveRecord().uDialogueFlags & kDanceDialogueBit);
    if (!m_pAnim || (!coded && !(m_idleDownActive && learnt))) return;
    if (coded) m_idleCounting = 1;  // the base's idle-down leaves a coded dance alone
    const SessionManager* session = SessionManager::Get();
    // A negative player index reads the first record.
    const bool awkward = session && session->m_stageRecords[m_playerIndex < 0 ? 0 : m_playerIndex].m_hintFlag != 0;
    if (m_pAnim->IsSequence("idleDownDanceIntro")) {
        if (Finished(m_pAnim)) PlayAnim("idleDownDance", -1, 1.0f, true);
    } else if (m_pAnim->IsSequence("idleDownDance")) {
        if (awkward) {
            PlayAnim("idleAwkward", -1, 1.0f, true);
        } else if (InputOn() && !coded && m_pAnim->GetPropertyBool("motion")) {
            // A shuffle forth and back in each group of four frames, never off a ledge.
            const bool forth = m_pAnim->GetFrameIndex() % 4 < 2;
            const float dir = (IsFacingRight() ? 1.0f : -1.0f) * (forth ? 1.0f : -1.0f);
            // The probe looks 0.3 to the side he is about to move to; if it finds open space
            // there, he stays where he is for this update.
            if (!IsSpaceClear(kShuffleLedgeProbe, 0.0f, dir < 0.0f)) Move(qzVec3(dir * kShuffleSpeed, 0.0f, 0.0f));
        }
    } else if (coded || (m_pAnim->IsSequence("idleDown") && m_pAnim->GetSequenceTime() > kIdleDownBeforeDance)) {
        if (awkward) PlayAnim("idleAwkward", -1, 1.0f, false);
        else PlayAnim("idleDownDanceIntro", 1, 1.0f, true);
    }
    m_idleDownActive = 1;  // playing a sequence ended it
}
