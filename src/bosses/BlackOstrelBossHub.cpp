// The rival's scene in the hub: it bursts in on its turtle through the mirror keeper's wall, meets the
// enchantress, learns the truth and leaves by a hop; the dark acolyte climbs in after it and the keeper returns.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "bosses/EnchantressActor.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "cinema/CinemaActor.h"
#include "media/DialogueManager.h"
#include "objects/LightningArea.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/MirrorAcolyteNPC.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"

namespace black_ostrel_hub {
constexpr const char* kBustInPoint = "bq_bust_in";
constexpr const char* kAcolyteBank = "NPCs/darkAcolyte.anb";
constexpr float kHubPlaceMargin = 7.2f, kHubLineAt = 1.0f, kHubLineRest = 0.5f;
constexpr qzVec3 kBustInLift(0.0f, 1.6f, 0.0f), kHubEnchantress(-3.2f, 3.76f, 0.0f), kAcolyteAt(0.8f, 0.0f, 0.0f);
// These go into the z of the sprites' local offset, so they change drawing depth and not where the
// rival or the turtle stands.
constexpr float kRideDepth = 7.0f, kStandDepth = 2.0f, kHopDepth = 9.9f, kHopTurtleDepth = 10.0f;
constexpr float kPlayersBackFrom = 0.1f, kPlayersBack = 8.0f, kLaughAt = 1.5f, kBurstEnd = 3.0f;
constexpr float kLightningEnd = 1.75f, kLeaveEnd = 1.25f;
constexpr float kHopBack = 1.4f, kHopGone = 2.0f, kHopEnd = 3.25f, kHopSkippedEnd = 2.0f, kStartFrom = 0.1f;
// Times in seconds since the climb state began. They fit the full-length climb, so UpdateHubState
// ignores them once the climb is being skipped.
constexpr float kClimbSounds[] = {0.9f, 1.8f, 2.3f};
constexpr float kClimbStepAt = 3.7f, kClimbTopAt = 5.0f;
constexpr float kClimbLandings[] = {6.5f, 6.9f, 7.3f};
constexpr int32_t kSoundBurst = 326, kSoundHubLaugh = 104, kSoundLeave = 194;
constexpr int32_t kSoundClimb = 377, kSoundClimbStep = 164, kSoundClimbTop = 165, kSoundClimbLand = 387;
constexpr int32_t kSoundAngry = 361;
// The burst's dark puffs: a 3 x 3 grid around the point, each shaken and started a little late.
constexpr int32_t kBurstPuffKind = 24;
constexpr float kPuffStepX = 2.4f, kPuffStepY = 1.6f, kPuffJitter = 0.5f, kPuffLatest = 0.3f;
constexpr int32_t kPlayerScriptState = 61;

// Reads the first controller only and reports the button as held, not as newly pressed, so it is
// true on each tick while the button is down. Without an input system or a controller it returns
// false and the scene plays in full.
bool StartPressed() {
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    return controller && controller->GetActionValueByName("start") > 0.0f;
}


}  // namespace black_ostrel_hub
using namespace black_ostrel_hub;

// The range test depends on the hub states being consecutive in the enum, with the wait first and
// the done state last; a hub state added outside them would not be recognised.
bool BlackOstrelBoss::IsHubState(int32_t state) { return state >= kStateHubWait && state <= kStateHubDone; }

qzVec3 BlackOstrelBoss::BustInPoint() const {
    // Starting from the rival's own position gives the fallback when the stage has no such point.
    // The burst and the climb each look it up anew, so in that fallback they use wherever the
    // rival is at the time.
    qzVec3 at = GetEnemyPosition();
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (!env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(kBustInPoint, at)) {
        qzLog("Rival: named point \"%s\" is not in the stage; the scene plays at the rival\n", kBustInPoint);
    }
    return at;
}

// Walks the players' angry reaction through m_reactionStage: 0 waits, 1 starts the intro, 2 holds
// the loop, 3 starts the outro, 4 waits for it to end and 5 is done. UpdateHubState sets stages 1
// and 3. Both the truth and leave states must call this, because the outro runs on after the
// dialogue.
void BlackOstrelBoss::UpdatePlayerReactions() {
    if (m_reactionStage == 0 || m_reactionStage == 5) return;
    // Starting from true means that with no active players, or none with an animation component,
    // stage 4 finishes at once and cannot hold things up.
    bool allEnded = true;
    ForEachActivePlayer([&](Player* player) {
        qzAnimComponent* anim = player->GetAnim();
        switch (m_reactionStage) {
            case 1:
                player->RequestState(kPlayerScriptState);
                if (anim) anim->Play("angryReactIntro", 1, 1.0f, true);
                break;
            case 2:
                // The loop starts when a player's intro has ended. As it then keeps playing, this
                // test fails on later ticks and the sound is heard once per player.
                if (anim && !anim->IsPlaying()) {
                    m_sound.Play(0, kSoundAngry);
                    anim->Play("angryReactIdle", -1, 1.0f);
                }
                break;
            case 3:
                if (anim) anim->Play("angryReactOutro", 1, 1.0f, true);
                break;
            case 4: allEnded = allEnded && (!anim || !anim->IsPlaying()); break;
            default: break;
        }
    });
    if (m_reactionStage == 4 && allEnded) {
        // Control of the pose is given back to everyone together, so a player whose outro ends
        // early waits for the others.
        PlayerUtil::SetAllPlayersIdle();
        m_reactionStage = 5;
    }
    // The stage moves on only after the loop, so each player gets the intro or outro before the
    // next stage begins. Changing it inside the loop would leave out everyone after the first.
    if (m_reactionStage == 1) m_reactionStage = 2;
    else if (m_reactionStage == 3) m_reactionStage = 4;
}

void BlackOstrelBoss::EnterHubState(int32_t state) {
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateHubWait:
            PlayerUtil::SetAllPlayersInputEnabled(false);
            m_pAnim->SetVisible(false);
            // The rival is present but hidden while the players walk in, and without gravity it
            // does not drop in the meantime. The music stopped here comes back at the end of the
            // acolyte's dialogue.
            SetGravity(0.0f);
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            break;
        case kStateHubBurstIn: {
            if (m_env->m_camera) m_env->m_camera->AddShake(12.0f, 0.4f);
            const qzVec3 at = BustInPoint() + kBustInLift;
            // The mirror's dark breaks apart where it comes through.
            Debris::SpawnDarkBurst(m_env, at);
            for (int32_t i = 0; i < 3; ++i) {
                for (int32_t j = 0; j < 3; ++j) {
                    // Subtracting 1 centres the grid on the burst point: i = 0 and j = 2 give
                    // (-2.4, 1.6), and each axis is then shifted by up to 0.5.
                    const qzVec3 offset(float(i - 1) * kPuffStepX + qzRandomRange(-kPuffJitter, kPuffJitter),
                                        float(j - 1) * kPuffStepY + qzRandomRange(-kPuffJitter, kPuffJitter), 0.0f);
                    AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, at + offset, kBurstPuffKind);
                    puff->m_delay = qzRandomRange(0.0f, kPuffLatest);
                    qzEntity::AddChild(m_env->GetRootEntity(), puff);
                }
            }
            // The keeper is hidden so that the acolyte's actor can take its place later; the
            // acolyte and done states show it again.
            if (MirrorAcolyteNPC* keeper = MirrorAcolyteNPC::Find(m_env)) keeper->Hide();
            // The turtle has to exist and stand at the burst point before SnapToTurtle below,
            // which places the rival by it.
            CreateTurtle(2);
            if (BlackOstrelTurtle* turtle = GetTurtle()) {
                turtle->m_mounted = true;
                turtle->SetPosition(at);
                // The entity and its physics body are moved to the same point, so the two agree
                // when the leap begins.
                if (turtle->m_pBody) turtle->m_pBody->SetPosition(at);
                turtle->m_stateMachine.RequestState(BlackOstrelTurtle::kStateLeap);
            }
            m_pAnim->SetVisible(true);
            m_pAnim->Play("jumpRise", -1, 1.0f);
            m_pAnim->m_localOffset.z = kRideDepth;
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_riderMode = 1;  // rides the turtle through the scene
            SnapToTurtle();
            m_sound.Play(0, kSoundBurst);
            break;
        }
        case kStateHubEnter: StartDialogue("BQ_Hub_Enter_01"); break;
        case kStateHubLightning:
            if (m_env->m_camera) m_env->m_camera->AddShake(8.0f, 1.5f);
            m_sound.Play(0, kSoundLightning);
            break;
        case kStateHubEnchantress: StartDialogue("BQ_Hub_Enchantress_01"); break;
        case kStateHubEnchantressLeaves:
            if (m_env->m_camera) m_env->m_camera->AddShake(5.0f, 0.4f);
            if (m_enchantressActor) m_enchantressActor->RequestState(6);
            m_sound.Play(0, kSoundLightning);
            break;
        case kStateHubTruth:
            StartDialogue("BQ_Hub_Truth_01");
            // Clears what an earlier reaction left behind, since the angry line starts the
            // reaction only from stage 0.
            m_reactionStage = 0;
            break;
        case kStateHubLeave:
            if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->m_stateMachine.RequestState(BlackOstrelTurtle::kStateRunAndHop);
            FaceRight();
            m_sound.Play(0, kSoundLeave);
            // Reset on entering the leave state and not in the climb, because a press during the
            // hop must still be known when the climb chooses its animation.
            m_skipClimb = false;
            break;
        case kStateHubClimb: {
            FaceLeft();
            m_acolyteActor = CinemaActor::Make(m_env, BustInPoint() + kAcolyteAt, kAcolyteBank, nullptr);
            m_acolyteActor->Play(m_skipClimb ? "climbFast" : "climb", 1, 1.0f);
            m_sound.Play(0, kSoundClimb);
            m_climbWalking = false;
            break;
        }
        case kStateHubAcolyte: StartDialogue("BQ_Hub_Acolyte_01"); break;
        default: break;
    }
}

// Each state waits for its time, its dialogue or an actor, then requests the next, so the scene
// runs in one line from the wait to the acolyte. Timing comes from the state clock, which is why
// dt goes unused. HasStateTimeCrossed marks the moments that must happen once.
void BlackOstrelBoss::UpdateHubState(int32_t state, float dt) {
    (void)dt;
    const float t = m_stateMachine.GetStateTime();
    BlackOstrelTurtle* turtle = GetTurtle();
    switch (state) {
        case kStateHubWait:
            PlayerUtil::WalkAllPlayersToX(true, kHubPlaceMargin);
            if (m_stateMachine.HasStateTimeCrossed(kHubLineAt)) StartDialogue("BQ_Hub_Intro_01");
            // m_dialogueStarted keeps a dialogue that has not begun from passing as a finished
            // one. With the dialogue system running, another half second must pass after the line;
            // without it that rest is skipped, so the scene still moves on.
            if (t > kHubLineAt && m_dialogueStarted && IsDialogueDone() &&
                (!DialogueManager::Get().IsInitialised() || DialogueManager::Get().GetFinishedTime() > kHubLineRest)) {
                // The walk above forces the players' input, and that must be released before the
                // burst state moves them to a different spot.
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(kStateHubBurstIn);
            }
            break;
        case kStateHubBurstIn: {
            if (t > kPlayersBackFrom) {
                // With the view centred on 20 the line is at 12. A single player to the right of
                // it is enough to send the whole group there, which clears the space for the
                // landing, and they turn right once the walk reports success.
                const float line = CameraCentreX() - kPlayersBack;
                bool anyRight = false;
                ForEachActivePlayer([&](Player* player) { anyRight = anyRight || player->GetPosition().x > line; });
                if (anyRight && PlayerUtil::WalkAllPlayersTo(line)) PlayerUtil::FaceAllPlayersRight();
            }
            // The rider's pose follows the turtle's state from rise to fall to idle. The sequence
            // checks keep a pose from being started again on each tick, and the time limit on the
            // landing case keeps idle from replacing the laugh that starts at 1.5 s.
            if (turtle && turtle->GetState() == BlackOstrelTurtle::kStateFall && !m_pAnim->IsSequence("jumpFall")) {
                m_pAnim->Play("jumpFall", -1, 1.0f);
                m_pAnim->m_localOffset.z = kStandDepth;
            } else if (turtle && turtle->GetState() == BlackOstrelTurtle::kStateLand && !m_pAnim->IsSequence("idle") &&
                       t < kLaughAt) {
                m_pAnim->Play("idle", -1, 1.0f);
                m_pAnim->m_localOffset.z = kStandDepth;
            }
            if (m_stateMachine.HasStateTimeCrossed(kLaughAt)) {
                m_pAnim->Play("laugh", -1, 1.0f);
                m_sound.Play(0, kSoundHubLaugh);
                if (turtle) turtle->Command(14);
            }
            if (t > kBurstEnd) {
                // The laugh loops and would not stop by itself, so idle is set before the dialogue
                // opens.
                m_pAnim->Play("idle", -1, 1.0f);
                RequestState(kStateHubEnter);
            }
            break;
        }
        case kStateHubEnter:
            if (IsDialogueDone()) RequestState(kStateHubLightning);
            break;
        case kStateHubLightning:
            EnchantressArrives(t, kHubEnchantress);
            if (t > kLightningEnd) RequestState(kStateHubEnchantress);
            break;
        case kStateHubEnchantress: {
            const DialogueManager& dialogue = DialogueManager::Get();
            // The running line's name selects the pose, at most one per tick. Without a dialogue
            // system there are no poses, but the check below can still end the state.
            if (dialogue.IsInitialised()) {
                if (dialogue.IsRunning("shock")) m_pAnim->Play("wallHit", -1, 1.0f);
                else if (dialogue.IsRunning("normal")) m_pAnim->Play("look", -1, 1.0f);
                else if (dialogue.IsRunning("surprise")) {
                    ForEachActivePlayer([](Player* player) {
                        player->RequestState(kPlayerScriptState);
                        if (player->GetAnim()) player->GetAnim()->Play("surpriseR", 1, 1.0f);
                    });
                    m_pAnim->Play("idle", -1, 1.0f);
                } else if (dialogue.IsRunning("idle")) {
                    PlayerUtil::SetAllPlayersIdle();
                } else if (dialogue.IsRunning("cross")) {
                    m_pAnim->Play("idleCrossed", -1, 1.0f);
                }
            }
            if (IsDialogueDone()) {
                // The surprise line puts the players into the scripted state, and the idle line
                // normally takes them out. Repeating it here covers a dialogue that ends without
                // that line being seen.
                PlayerUtil::SetAllPlayersIdle();
                RequestState(kStateHubEnchantressLeaves);
            }
            break;
        }
        case kStateHubEnchantressLeaves:
            EnchantressLeaves(t, 0.4f);
            if (t > kLeaveEnd) RequestState(kStateHubTruth);
            break;
        case kStateHubTruth:
            // The angry line runs for many ticks; requiring stage 0 means it starts the reaction
            // once and does not set it back to the intro.
            if (m_reactionStage == 0 && DialogueManager::Get().IsInitialised() && DialogueManager::Get().IsRunning("angry")) {
                m_reactionStage = 1;
            }
            UpdatePlayerReactions();
            if (IsDialogueDone()) {
                // Only the stage is set here; the outro itself is started by the first
                // UpdatePlayerReactions call in the leave state.
                m_reactionStage = 3;
                RequestState(kStateHubLeave);
            }
            break;
        case kStateHubLeave:
            UpdatePlayerReactions();
            // The turtle runs before it hops, so the rider waits for both the hop state and its
            // animation before it rises. The last check keeps the rise from being restarted.
            if (turtle && turtle->GetState() == BlackOstrelTurtle::kStateHop && turtle->m_pAnim->IsSequence("hop") &&
                !m_pAnim->IsSequence("jumpRise")) {
                m_pAnim->Play("jumpRise", -1, 1.0f);
                m_pAnim->m_localOffset.z = kStandDepth;
            }
            // Both sprites change depth together in mid-hop, and the 0.1 between 9.9 and 10 keeps
            // them in a fixed order. At 2 seconds they are hidden but not removed, since the rival
            // still has to run the rest of the scene.
            if (m_stateMachine.HasStateTimeCrossed(kHopBack)) {
                m_pAnim->m_localOffset.z = kHopDepth;
                if (turtle) turtle->m_pAnim->m_localOffset.z = kHopTurtleDepth;
            }
            if (m_stateMachine.HasStateTimeCrossed(kHopGone)) {
                m_pAnim->SetVisible(false);
                if (turtle) turtle->m_pAnim->SetVisible(false);
            }
            // The first tenth of a second is ignored; after that a press is remembered. It
            // shortens the wait from 3.25 to 2 seconds, so a press at 2.5 ends the state at once,
            // and the acolyte then enters with the fast climb.
            if (t > kStartFrom && StartPressed()) m_skipClimb = true;
            if (t > (m_skipClimb ? kHopSkippedEnd : kHopEnd)) RequestState(kStateHubClimb);
            break;
        case kStateHubClimb:
            if (!m_acolyteActor) break;
            if (!m_skipClimb) {
                for (float at : kClimbSounds) {
                    if (m_stateMachine.HasStateTimeCrossed(at)) m_sound.Play(0, kSoundClimb);
                }
                if (m_stateMachine.HasStateTimeCrossed(kClimbStepAt)) m_sound.Play(0, kSoundClimbStep);
                if (m_stateMachine.HasStateTimeCrossed(kClimbTopAt)) m_sound.Play(0, kSoundClimbTop);
                for (float at : kClimbLandings) {
                    if (m_stateMachine.HasStateTimeCrossed(at)) m_sound.Play(0, kSoundClimbLand);
                }
                // A press during the climb switches to the fast version. Setting the flag also
                // silences the remaining climb sounds, whose times no longer fit.
                if (StartPressed()) {
                    m_skipClimb = true;
                    m_acolyteActor->Play("climbFast", 1, 1.0f);
                }
            }
            // An actor without an animation component counts as having finished the climb, so the
            // scene cannot wait for it forever.
            if (!m_climbWalking && (!m_acolyteActor->m_anim || !m_acolyteActor->m_anim->IsPlaying())) {
                m_climbWalking = true;
                const MirrorAcolyteNPC* keeper = MirrorAcolyteNPC::Find(m_env);
                // The walk ends at the keeper's home, so that the keeper can take over on that
                // spot. With no keeper in the stage the target is where the actor already stands.
                const qzVec3 to = keeper ? keeper->GetHome() : m_acolyteActor->GetOwnerPosition();
                m_acolyteActor->Play("walk", -1, 1.0f);
                m_acolyteActor->MoveTo(to.x, to.y, to.z);
            } else if (m_climbWalking && m_acolyteActor->HasArrived()) {
                RequestState(kStateHubAcolyte);
            }
            break;
        case kStateHubAcolyte:
            if (!IsDialogueDone()) break;
            if (tqWorld* world = tqWorld::TryGet()) world->PlayLevelMusic();
            // The actor goes just before the keeper is shown, so the two are not seen together.
            // The pointer is cleared because the entity that owns the actor has been killed.
            if (m_acolyteActor) m_acolyteActor->m_ownerEntity->Kill();
            m_acolyteActor = nullptr;
            if (MirrorAcolyteNPC* keeper = MirrorAcolyteNPC::Find(m_env)) keeper->Show();
            // Marked dead, the rival goes; the turtle holds it weakly.
            m_flags |= kEntityFlag_Dead;
            break;
        case kStateHubDone:
            if (MirrorAcolyteNPC* keeper = MirrorAcolyteNPC::Find(m_env)) keeper->Show();
            break;
        default: break;
    }
}
