// The armoured hero boss's defeat: thrown up (4), down while the hero celebrates (43), then up once more (44)
// for a charge slash (45, 46) that strikes the hero down (47), and its own celebration (48) before the stage
// ends (49). At the round table the waits are shorter and the scene ends in 7.
#include <cmath>

#include "bosses/TolvinOstrelBoss.h"
#include "combat/CombatSound.h"
#include "hud/HUD.h"
#include "hud/NumberEffect.h"
#include "media/PaletteAnimComponent.h"
#include "objects/FlyingGem.h"
#include "objects/PlagueEssence.h"
#include "qzPhysicsComponent.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace tolvin_ostrel_defeat {
constexpr uint32_t kDefendTheLab = 56;
constexpr uint32_t kMoneyBase = 500, kMoneySpread = 500;
constexpr float kThrowX = 20.0f, kThrowY = 27.0f;
constexpr float kGravity = -96.0f, kPlayerThrowGravity = -68.8f;
constexpr float kDefeatWait = 1.0f, kRoundTableDefeatWait = 3.0f, kFanfareAfter = 1.0f;
constexpr float kGetUpJump = 29.0f, kRunSpeed = 9.75f;
// Distances to the hero along x. From kKeepAway out the boss turns to the hero, under kTooClose it
// turns away, and between the two lies the band in which the charge is held.
constexpr float kKeepAway = 1.6f, kTooClose = 0.8f, kRunFar = 6.4f, kRoundTableRunFar = 3.2f;
constexpr float kInchSpeed = 3.0f, kChargeWait = 1.5f, kRoundTableChargeWait = 0.4f;
constexpr float kReleaseTime = 0.1f;
constexpr float kTwitchFirstMin = 0.1f, kTwitchFirstMax = 0.3f;
constexpr float kTwitchDownMin = 0.05f, kTwitchDownMax = 0.07f, kTwitchUpMin = 0.07f, kTwitchUpMax = 0.15f;
constexpr float kJingleDelay = 1.0f;
constexpr float kAftermathTime = 8.0f, kRoundTableAftermath = 2.0f;
constexpr float kNumberRise = 1.4f;
constexpr float kRoundTableDepth = -7.5f;
constexpr int32_t kVictoryJingle = 0x46;
constexpr int32_t kRoundTableEnd = 7;
constexpr int32_t kEssenceFlyTo = 7;  // the orb's flight to a point
constexpr int32_t kChargePalette = 2;  // the hero's charged glow
}  // namespace tolvin_ostrel_defeat
using namespace tolvin_ostrel_defeat;

// Shared by kStateDefeated and kStateFinalStrike, so it may only hold steps that can run twice in
// one scene. In the first of them it comes before the throw, which then flies under the gravity
// set here.
void TolvinOstrelBoss::EnterDefeat() {
    m_bDefeated = true;
    m_combat.ClearAttackMask();
    m_deathFlash.Start(true);
    PlayCombatSound(&m_sound, kSoundOwnDie);
    PlayCombatSound(&m_sound, kSoundHurt);
    SetGravity(kGravity);
}

// Flung up and toward the camera's centre.
void TolvinOstrelBoss::ThrowTowardCameraCentre(qzPhysicsCharacter* body) {
    if (!body) return;
    qzVec3 centre;
    GetCameraPosition(centre);
    const bool left = GetPosition().x <= centre.x;
    body->SetVelocity(left ? kThrowX : -kThrowX, kThrowY, 0.0f);
}

// Every money bag of the stage stops where it is and stays until it is collected.
void TolvinOstrelBoss::HoldMoneyBags(bool stop) {
    qzEntity* bags[64] = {};
    const uint32_t n = m_env->GetEntitiesByType(OBJECTTYPE_MONEY_BAG, bags, 64);
    for (uint32_t i = 0; i < n; ++i) {
        auto* bag = dynamic_cast<FlyingGem*>(bags[i]);
        if (!bag) continue;
        if (stop && bag->m_pPhysics) {
            const qzVec3 v = bag->m_pPhysics->GetLinearVelocity();
            // Only the sideways motion is taken away; the vertical speed is kept, so a bag still
            // in the air goes on falling.
            bag->m_pPhysics->SetVelocity(qzVec3(0.0f, v.y, 0.0f));
        }
        // Set for both values of stop: the call at the boss's landing leaves the bags moving and
        // only marks them, the later one in kStateDefeatedDown also halts them.
        bag->m_noAutoReturn = 1;
    }
}

// The hero thrown by the final strike stops where it lands, and lies down while it shows its hurt pose.
void TolvinOstrelBoss::LandThrownPlayer(Player* player) {
    if (!player || !player->IsGrounded()) return;
    const qzVec3 v = player->GetVelocity();
    // Still rising means the throw has just begun. A sideways speed of zero means the stop below
    // has already been done, so repeated calls act once per throw.
    if (v.y > 0.0f || v.x == 0.0f) return;
    player->SetVelocity(qzVec3());
    if (player->m_pAnim && player->m_pAnim->IsSequence("getHit")) Player::ResetToState80(player);
}

void TolvinOstrelBoss::EnterDefeatState(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* player = env->m_pPlayer[0];
    switch (state) {
        case kStateDefeated: {
            SpawnEssence();
            Play("getHit");
            m_bLanded = m_bDownPlayed = false;
            EnterDefeat();
            qzPhysicsCharacter* body = Body();
            ThrowTowardCameraCentre(body);
            // Facing is taken from the throw just given, so the order matters: the boss faces
            // against its flight and travels backward. Without a body it faces right.
            if (body && body->GetVelocity().x > 0.0f) FaceLeft();
            else FaceRight();
            // The roll is the base plus a remainder of the spread, 500 to 999: a random 1234 gives
            // 500 + 1234 % 500 = 734.
            const uint32_t money = kMoneyBase + g_random.Next() % kMoneySpread;
            FlyingGem::SpawnForValue(env, GetPosition(), money, 0.0f, false, false, -1, -1);
            // The lab defended: no block of the alchemist's grid broke during the fight.
            const bool blockLost = m_pBlockGrid && m_pBlockGrid->WasBlockLost();
            // With no grid blockLost is false, so apart from a missing queue only the round table
            // or a lost block holds the achievement back.
            if (!m_bRoundTable && !blockLost) {
                if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kDefendTheLab, 0.0f);
            }
            // Refreshed only after blockLost has been read, so the refresh can't affect the
            // achievement.
            if (m_pBlockGrid) m_pBlockGrid->RefreshBlocks();
            break;
        }
        case kStateDefeatedDown:
            HoldMoneyBags(true);
            m_deathFlash.Start(false);
            m_bDownPlayed = false;
            m_bCelebrating = m_bFanfarePlayed = false;
            break;
        case kStateGetUp:
            Play("jumpRise");
            PlayCombatSound(&m_sound, kSoundJump);
            SetVelocityY(kGetUpJump);
            SetGravity(kGravity);
            m_combat.m_health = 1.0f;
            break;
        case kStateChargeApproach:
            Play("chargeSlashIdle");
            PlayCombatSound(&m_sound, kSoundChargeReady);
            if (m_pPaletteAnim) m_pPaletteAnim->StartEffect(kChargePalette, false, -1.0f);
            SetVelocityX(0.0f);
            m_chargeHold = 0.0f;
            break;
        case kStateChargeRelease:
            Play("chargeSlashRelease", 1, true);
            PlayCombatSound(&m_sound, kSoundChargeSlash);
            SetVelocityX(0.0f);
            if (m_pPaletteAnim && m_pPaletteAnim->GetEffectId() == kChargePalette) m_pPaletteAnim->Stop();
            break;
        case kStateFinalStrike: {
            if (HUD* hud = env->m_pHud[0]) hud->StopMoneyCountSound();
            if (player) player->StopFanfare();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            Play("idle");
            // m_twitchA times the return to idle and m_twitchB the next dip; zero means not armed,
            // so the first event is a dip after 0.1 to 0.3 seconds.
            m_twitchA = 0.0f;
            m_twitchB = qzRandomRange(kTwitchFirstMin, kTwitchFirstMax);
            if (player) player->PlayFanfareSound();
            m_deathFlash.m_mode = 0;
            EnterDefeat();
            if (!player) break;
            // A scripted scene: the hero falls without its normal death.
            player->PlayAnim("getHit", -1, 1.0f, true);
            player->m_combat.m_health = 0.0f;
            qzPhysicsCharacter* body = player->GetBody();
            qzVec3 centre;
            GetCameraPosition(centre);
            // Mirrors the boss's throw: a player at x = 4 with the camera at 1 flies left at -20
            // while facing right, so it too goes backward toward the centre.
            const bool right = player->GetPosition().x > centre.x;
            player->SetVelocity(qzVec3(right ? -kThrowX : kThrowX, kThrowY, 0.0f));
            if (right) player->FaceRight();
            else player->FaceLeft();
            player->SetGravityY(kPlayerThrowGravity);
            if (m_bRoundTable && body) body->SetFilter(0, 0);
            if (PlagueEssence* essence = GetEssence()) {
                // The target goes in before the state request, so the flight starts with a
                // destination. It is the boss's position at this moment and isn't updated here
                // afterwards.
                essence->m_to = GetPosition();
                essence->RequestState(kEssenceFlyTo);
            }
            break;
        }
        case kStateAftermath:
            // Set while the hero celebrated in kStateDefeatedDown; from here the flag guards the
            // boss's own celebration and has to start out false, or the update would skip it.
            m_bCelebrating = false;
            m_jingleTime = 0.0f;
            m_deathFlash.Start(false);
            if (m_bRoundTable && player && player->m_pAnim) player->m_pAnim->m_localOffset.z = kRoundTableDepth;
            break;
        default: break;
    }
}

void TolvinOstrelBoss::UpdateDefeatState(int32_t state, float t) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* player = env->m_pPlayer[0];
    const float dt = m_stateMachine.m_lastDt;
    switch (state) {
        case kStateDefeated:
            // The throw can start with the ground still touched, so contact counts only once the
            // upward speed is gone and while the sideways speed of the throw is still there.
            if (!m_bLanded && IsGrounded() && GetVelocity().y <= 0.0f && GetVelocity().x != 0.0f) {
                m_bLanded = true;
                SetVelocityX(0.0f);
                ReleaseEssence();
                HoldMoneyBags(false);
            }
            if (m_bLanded && !m_bDownPlayed) {
                m_bDownPlayed = true;
                Play("death", 1);
                m_sound.StopByKey(kSoundHurt, true);
                PlayCombatSound(&m_sound, kSoundDie);
            }
            // Doesn't wait for m_bLanded: a boss still in the air goes on to the down state, which
            // has a landing step of its own and clears m_bDownPlayed for it.
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDefeatedDown);
            break;
        case kStateDefeatedDown: {
            if (IsGrounded()) {
                if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
                if (!m_bDownPlayed) {
                    m_bDownPlayed = true;
                    Play("death", 1);
                    m_sound.StopByKey(kSoundHurt, true);
                    PlayCombatSound(&m_sound, kSoundDie);
                }
            }
            const bool waiting = m_bVictoryWait && player;
            if (waiting) {
                player->StartVictory(true, GetPosition().x, 1);
                if (!m_bCelebrating && player->IsCelebrating()) m_bCelebrating = true;
                if (m_bRoundTable && !m_bFanfarePlayed && player->IsCelebrating() && player->IsVictoryDone(kFanfareAfter)) {
                    m_bFanfarePlayed = true;
                    player->PlayFanfare();
                }
            }
            if (env->m_mode == kChallengeMode) break;  // a challenge ends elsewhere
            // More than 1 second normally, more than 3 at the round table, and an awaited victory
            // must be over as well. If m_bVictoryWait is off or there is no player, time alone
            // decides.
            if (t > (m_bRoundTable ? kRoundTableDefeatWait : kDefeatWait) && (!waiting || player->IsVictoryDone(0.0f))) {
                RequestState(kStateGetUp);
            }
            break;
        }
        case kStateGetUp: {
            if (!player) {
                if (IsGrounded() && GetVelocity().y <= 0.0f) RequestState(kStateChargeApproach);
                break;
            }
            const float dx = player->GetPosition().x - GetPosition().x;
            // At a distance of 5 the boss stands and faces the hero, but at the round table it
            // runs, as 5 is over 3.2. Under 1.6 it runs on to make room: at dx = 0.5 it first
            // turns left, away from the hero, while between 0.8 and 1.6 it keeps the facing it
            // has.
            if (std::fabs(dx) >= kKeepAway) {
                FaceNearestPlayer(0.0f);
                const bool running = std::fabs(dx) > (m_bRoundTable ? kRoundTableRunFar : kRunFar);
                SetVelocityX(running ? Forward() * kRunSpeed : 0.0f);
            } else {
                if (std::fabs(dx) < kTooClose) {
                    if (dx > 0.0f) FaceLeft();
                    else FaceRight();
                }
                SetVelocityX(Forward() * kRunSpeed);
            }
            if (IsFalling() && !m_pAnim->IsSequence("fall")) Play("fall");
            // On the first update the boss can still touch the ground it jumps from; the time and
            // speed tests keep that from passing as the landing.
            if (IsGrounded() && t > 0.0f && GetVelocity().y <= 0.0f) {
                PlayCombatSound(&m_sound, kSoundLand);
                Play("runLoop");
                RequestState(kStateChargeApproach);
            }
            break;
        }
        case kStateChargeApproach: {
            if (!player) {
                RequestState(kStateChargeRelease);
                break;
            }
            const float dx = player->GetPosition().x - GetPosition().x;
            // The hold is lost when the hero is 1.6 or more away, but only pauses under 0.8. With
            // 1.0 second held at a distance of 1.2, a step in to 0.5 keeps it, and back in the
            // band just over 0.5 more releases the slash; at 1.6 the count starts again from 0.
            if (std::fabs(dx) >= kKeepAway) {
                FaceNearestPlayer(0.0f);
                Play(IsFacingRight() ? "chargeSlashInchRight" : "chargeSlashInchLeft");
                SetVelocityX(Forward() * kInchSpeed);
                m_chargeHold = 0.0f;
            } else if (std::fabs(dx) < kTooClose) {
                if (dx > 0.0f) FaceLeft();
                else FaceRight();
                Play(IsFacingRight() ? "chargeSlashInchRight" : "chargeSlashInchLeft");
                SetVelocityX(Forward() * kInchSpeed);
            } else {
                FaceNearestPlayer(0.0f);
                Play("chargeSlashIdle");
                SetVelocityX(0.0f);
                m_chargeHold += dt;
                if (m_chargeHold > (m_bRoundTable ? kRoundTableChargeWait : kChargeWait)) RequestState(kStateChargeRelease);
            }
            break;
        }
        case kStateChargeRelease:
            if (t > kReleaseTime) {
                if (player) Player::RequestState92(player);
                RequestState(kStateFinalStrike);
            }
            break;
        case kStateFinalStrike:
            // A dip that sets m_twitchA to 0.06 and m_twitchB to 0.10 returns to idle after about
            // 0.06 seconds and dips again some 0.04 later. Each dip arms both timers anew, so the
            // twitching goes on until the state ends.
            if (m_twitchB > 0.0f && (m_twitchB -= dt) <= 0.0f) {
                Play("idleDown");
                m_twitchA = qzRandomRange(kTwitchDownMin, kTwitchDownMax);
                m_twitchB = qzRandomRange(kTwitchUpMin, kTwitchUpMax);
            }
            if (m_twitchA > 0.0f && (m_twitchA -= dt) <= 0.0f) Play("idle");
            LandThrownPlayer(player);
            if (HasDeathDelayElapsed(-1)) RequestState(kStateAftermath);
            break;
        case kStateAftermath:
            // Repeated from the final strike, because the death delay can run out before the
            // thrown hero has landed.
            LandThrownPlayer(player);
            // Runs once, and only if m_bVictoryWait is set; the exit below depends on time alone,
            // so the scene ends even without a celebration.
            if (!m_bCelebrating && m_bVictoryWait) {
                m_bCelebrating = true;
                Play("celebrate");
                if (!m_bRoundTable) m_jingleTime = kJingleDelay;
                SendMoneyBagsToCollect();
                const int32_t money = int32_t(kMoneyBase + g_random.Next() % kMoneySpread);
                auto* number = new NumberEffect(m_env, GetPosition() + qzVec3(0.0f, kNumberRise, 0.0f), money);
                qzEntity::AddChild(m_env->GetRootEntity(), number);
            }
            // Zero stands for no jingle, which is how the round table stays without one.
            if (m_jingleTime > 0.0f && (m_jingleTime -= dt) <= 0.0f) PlayCombatSound(&m_sound, kVictoryJingle);
            if (t > (m_bRoundTable ? kRoundTableAftermath : kAftermathTime)) RequestState(m_bRoundTable ? kRoundTableEnd : kStateStageEnd);
            break;
        default: break;
    }
}

// The celebration collects what the defeat spilled.
void TolvinOstrelBoss::SendMoneyBagsToCollect() {
    qzEntity* bags[64] = {};
    const uint32_t n = m_env->GetEntitiesByType(OBJECTTYPE_MONEY_BAG, bags, 64);
    for (uint32_t i = 0; i < n; ++i) {
        auto* bag = dynamic_cast<FlyingGem*>(bags[i]);
        // Bags already being collected are left alone, so their state isn't requested a second
        // time.
        if (bag && bag->GetState() != Pickup::kStateCollect) bag->RequestState(Pickup::kStateCollect);
    }
}
