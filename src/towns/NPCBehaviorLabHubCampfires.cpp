// The lab's campfire scenes: Mona's dance while the alchemist climbs a pillar (campfire 2), the jammed machine,
// the blackout and Percy's arrival (campfire 3), Percy on a pillar (campfire 4) and the new essence (campfire 5).
#include <algorithm>
#include <cmath>

#include "combat/SparkleComponent.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/PlagueEssence.h"
#include "objects/TransitionPillar.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLabHub.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnManager.h"

namespace {
// These scenes run as one state machine: the caller passes the state each tick, Entry() guards
// one-time setup, At() marks timed cues, and Request() or RequestState() moves on. Dialogue gates
// most steps, through named triggers or by finishing. The pillar, essence and Percy references are
// kept on the behaviour, so an actor made in one state is picked up by a later one. Campfire 2
// runs states 13 to 17 and shares its dancing with UpdateDance, campfire 3 runs 18 to 22, campfire
// 4 runs 23 and 24, and campfire 5 runs 28 and 29. UpdateCampfireEnd picks where a finished
// campfire goes next.
constexpr int32_t kCampfireMusic = 537, kStuckMusic = 548;
constexpr uint32_t kCampfireDark = 0xFF0A0204u, kCampfireWhite = 0xFFFFFFFFu, kCampfireBlack = 0xFF000000u;

Player* CampfirePlayer() { return PlayerUtil::GetPlayer(0); }
void CampfireInput(bool on) {
    if (Player* player = CampfirePlayer()) player->SetInputEnabled(on);
}
// A scene that cannot be found drops the sound silently, so callers need no check of their own.
void CampfireSound(int32_t id, int32_t scene = 0) {
    if (qzSoundScene* s = qzSoundManager::Get().GetScene(scene)) s->Play(id);
}
// Restarts the music only when none is playing, which lets states 17 and 22 call it frame after
// frame without starting the track over.
void CampfireMusic() {
    tqWorld* world = tqWorld::TryGet();
    if (world && !world->HasMusic()) {
        world->RestartMusic(kCampfireMusic);
        world->ApplyMusicParameter();
    }
}
void CampfireStopMusic() {
    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
}
// Compares with non-zero rather than above zero, so a negative reading counts as input too.
bool CampfireAnyAction() {
    for (const char* action : {"buttonA", "buttonB", "buttonC", "start", "select", "left", "right", "up", "down"}) {
        if (NPCBehaviorLabHub::PadValue(action) != 0.0f) return true;
    }
    return false;
}
}  // namespace

// State 13 sets the stage, 14 lets mashing drive the climb, 15 only keeps Mona dancing, 16 is her
// surprise and 17 walks both actors to their marks for the talk.
void NPCBehaviorLabHub::UpdateCampfire2(int32_t state) {
    Player* player = CampfirePlayer();
    qzGameCamera* camera = m_env->m_camera;
    DialogueManager& dialogue = DialogueManager::Get();
    TransitionPillar* pillar = Pillar(0);
    switch (state) {
    case 13:
        if (camera) {
            camera->SetFollowEnabled(false);
            camera->SetOverrideActive(true);
        }
        // The pillar is built only when the slot is empty, so entering the state again with a
        // pillar already standing does not add a second one.
        if (!pillar && Entry()) {
            CampfireStopMusic();
            CampfireInput(false);
            m_npc->FaceRight();
            if (m_sprite) {
                // Speed 0 freezes the intro on its pose. The dance machine's state 0 raises it to
                // 1 when the dance clock crosses 0.75.
                m_sprite->Play("danceIntro", -1, 0.0f, true);
                m_sprite->Update(0.0f);
            }
            auto* made = new TransitionPillar(m_env);
            // With no camera the scene falls back to Mona's home point and a view of zero size, so
            // the pillar still gets a usable position.
            const qzVec3 centre = camera ? camera->GetTarget() : m_home;
            const float width = camera ? camera->GetViewWidth() : 0.0f, height = camera ? camera->GetViewHeight() : 0.0f;
            // The left edge of the view less 2.4, then 32 to the right. With a view 60 wide that
            // is centre - 32.4 + 32, or 0.4 left of the centre.
            made->SetPosition(qzVec3(centre.x - (width * 0.5f + 2.4f) + 32.0f, centre.y + height * 0.5f, 0.0f));
            made->StartTip(40, 2.2f, -24.0f);
            // Held: the climb moves only while the alchemist mashes.
            made->m_slowReturn = true;
            // Stays false for the whole climb. State 14 toggles only m_slowReturn to let the
            // pillar go or hold it.
            made->m_returnAllowed = false;
            qzEntity::AddChild(m_env->GetRootEntity(), made);
            qzEntityRef::Set(&m_pillars[0], made);
            if (player) {
                made->m_heroRider = player;
                // Only x comes from the pillar; the player keeps their own height and depth.
                player->PlaceAt(qzVec3(made->GetPosition().x, player->GetPosition().y, player->GetPosition().z));
                player->FaceLeft();
            }
            m_settleTime = 2.2f;
            made->Update(0.0f);
            if (player) player->Update(0.0f);
        }
        // The dance machine is put back to state 0 before state 14, the first state to call
        // UpdateDance, so a dance left over from an earlier run starts from its intro.
        if (m_scene.GetStateTime() > 1.5f) {
            if (m_dance.GetState() != 0) m_dance.RequestState(0);
            Request(14);
        }
        break;
    case 14:
    case 15:
        // Both states dance, but 15 stops right here: input, rumble and pillar are left alone in
        // it.
        UpdateDance();
        if (state == 15) break;
        if (player && CampfireAnyAction()) {
            // Input sets the timer to one second and does not add to it, so the pillar moves for
            // at most a second after the last press however fast the mashing was.
            m_mashTimer = 1.0f;
            if (!m_rumble) {
                StartRumble();
                if (m_rumble) m_rumble->SetVolume(0.5f);
            }
        }
        if (m_mashTimer > 0.0f) {
            if (m_rumble) {
                m_rumble->SetVolume(0.5f);
                m_rumble->SetPitch(0.0f);
            }
            if (pillar) pillar->m_slowReturn = false;
            m_mashTimer -= m_dt;
        } else {
            // With the timer run out, a pillar still at the bottom silences the rumble, while one
            // part of the way up keeps it at half volume and a slightly lower pitch.
            if (pillar && pillar->GetProgress() <= 0.0f) {
                if (m_rumble) m_rumble->Stop(true);
            } else if (m_rumble) {
                m_rumble->SetVolume(0.25f);
                m_rumble->SetPitch(-0.05f);
            }
            if (pillar) pillar->m_slowReturn = true;
        }
        // Full progress ends the climb even while the mash timer still runs. The rumble is stopped
        // here because the branch above may just have set its volume.
        if (pillar && pillar->GetProgress() >= 1.0f) {
            if (m_rumble) m_rumble->Stop(true);
            Request(16);
        }
        break;
    case 16: {
        // Read before the entry block starts the sequence, so the blinking begins on a later tick
        // than the animation.
        const bool surprised = m_sprite && m_sprite->IsSequence("surprised");
        if (surprised) {
            // A cycle of 20 frames, ten at the default colour and ten white: frame 25 gives 5 and
            // stays default, frame 35 gives 15 and turns white.
            ControllerLight::SetAll(m_scene.m_framesInState % 20 < 10 ? ControllerLight::GetDefault() : kCampfireWhite);
        } else {
            ControllerLight::SetAll(ControllerLight::GetDefault());
        }
        if (Entry()) {
            if (m_sprite) m_sprite->Play("surprised");
            m_npc->FaceRight();
            if (camera) camera->AddShake(2.0f, 1.0f);
            // Made once and then reused, also by campfire 3. It is a component of Mona's, but its
            // position follows the player's transform.
            if (!m_exclamation && player) {
                m_exclamation = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
                m_exclamation->SetAnb("objects/fishingRod.anb");
                m_exclamation->SetParent(&player->m_transform, qzRenderComponent::kSync_Position);
                m_exclamation->Play("exclamation");
                m_npc->AddComponent(m_exclamation, true);
            }
            if (m_exclamation) {
                m_exclamation->m_localOffset = qzVec3(0.0f, 6.4f, 0.9f);
                m_exclamation->SetVisible(true);
            }
            CampfireStopMusic();
            // UpdateDance clears this hold on each call. State 16 does not call it, so the dance
            // code does not undo the value set here.
            if (tqWorld* world = tqWorld::TryGet()) world->m_bControlHold = 1;
            CampfireSound(326);
            CampfireSound(147);
        }
        if (At(0.5f)) {
            // The second cue halves the mark's height above the player, from 6.4 to 3.2.
            if (m_exclamation) m_exclamation->m_localOffset.y = 3.2f;
            CampfireSound(326);
        }
        if (At(1.0f)) {
            ReturnToHub();
            if (m_rumble) m_rumble->Stop(true);
            // Back on the floor where Mona dances.
            if (player) player->PlaceAt(qzVec3(player->GetPosition().x, m_home.y, player->GetPosition().z));
            if (m_exclamation) m_exclamation->SetVisible(false);
            StartTalk(m_sceneKey);
            if (m_sprite) m_sprite->Play("embarassed");
            m_scene.RequestState(17);
            m_npc->FaceRight();
            // The blink may have stopped on white, and state 17 never sets the light, so it has to
            // be restored before leaving.
            ControllerLight::SetAll(ControllerLight::GetDefault());
        }
        break;
    }
    case 17: {
        if (Entry()) {
            // Here m_talkStarted means that the player has reached their mark, not that a dialogue
            // began. The exit test below depends on it.
            m_talkStarted = m_runBackMona = m_runBackPlague = 0;
            m_npc->FaceLeft();
            // Held at 1 for this talk and put back to 0 on the way out; a new exit from this state
            // would have to reset it as well.
            m_talk->m_playersTurnInstead = 1;
        }
        if (dialogue.HasTrigger("runBackMona")) m_runBackMona = 1;
        // Latched, so the walk goes on after the trigger has passed. A finished dialogue counts as
        // the trigger, which keeps a skipped talk from leaving the player without a cue.
        if (dialogue.HasTrigger("runBackPlague") || dialogue.IsFinished()) m_runBackPlague = 1;
        bool walking = false;
        if (m_runBackMona) {
            if (m_npc->GetPosition().x > m_home.x) {
                walking = true;
                m_npc->FaceLeft();
                if (m_sprite && !m_sprite->IsSequence("walk")) m_sprite->Play("walk");
                // Moves at 10 units per second, capped by the distance left, so she lands exactly
                // on m_home.x. With 0.1 to go and a step of 0.16 she moves 0.1, and the next tick
                // takes the branch that turns her right and sets her idle.
                m_npc->SetPosition(m_npc->GetPosition() - qzVec3(std::min(10.0f * m_dt, m_npc->GetPosition().x - m_home.x), 0.0f, 0.0f));
            } else if (m_sprite && m_sprite->IsSequence("walk")) {
                m_npc->FaceRight();
                m_sprite->Play("idle");
            }
        }
        // The check on walking keeps this from replacing her walk animation while she is still on
        // the way.
        if ((dialogue.HasTrigger("idle") || dialogue.IsFinished()) && !walking) {
            if (m_sprite && !m_sprite->IsSequence("idle")) m_sprite->Play("idle");
            CampfireMusic();
        }
        if (dialogue.HasTrigger("embarassed") && m_sprite && !m_sprite->IsSequence("idleAngry")) m_sprite->Play("idleAngry");
        if (m_runBackPlague && player && !m_talkStarted) {
            const float x = player->GetPosition().x;
            // The mark is a band from 4.8 up to 8 right of home. At 9 the player is pushed left,
            // at 4 pushed right, and at 6 the forced input is cleared and the arrival latched.
            if (x >= m_home.x + 8.0f) {
                player->m_forcedInput[Player::kForcedLeft] = 1;
            } else if (x < m_home.x + 4.8f) {
                player->m_forcedInput[Player::kForcedRight] = 1;
            } else {
                m_npc->FaceTowardX(x);
                player->ClearForcedInput();
                m_talkStarted = 1;
            }
        }
        // Mona faces left for as long as she walks, so asking for her to face right also holds the
        // exit until she is home.
        if (m_talkStarted && dialogue.IsFinished() && m_npc->IsFacingRight()) {
            CampfireMusic();
            if (m_sprite) m_sprite->Play("idle");
            m_talk->m_playersTurnInstead = 0;
            CampfireInput(false);
            StartDeferred(false);
            Request(4);
        }
        break;
    }
    default: break;
    }
}

// State 18 hands over the essence and jams the lever, 19 asks for three pulls, 20 goes dark, 21
// flickers back as Percy walks in, and 22 holds the talk before state 4.
void NPCBehaviorLabHub::UpdateCampfire3(int32_t state) {
    Player* player = CampfirePlayer();
    DialogueManager& dialogue = DialogueManager::Get();
    qzGameCamera* camera = m_env->m_camera;
    // The black view is drawn anew on each dark call, so a dark phase lasts only as long as the
    // caller keeps asking for it.
    auto blackout = [&](bool dark) {
        if (dark) {
            FlashView(kCampfireBlack);
            ControllerLight::SetAll(kCampfireDark);
        } else {
            ControllerLight::SetAll(ControllerLight::GetDefault());
        }
    };
    // Counts steps of at least 0.05 seconds. The timer is reset without carrying the remainder and
    // moves one step per call at most, so a long frame stretches a flicker instead of skipping it.
    // The count has no upper limit; callers test for the values they want.
    auto countFlashes = [&]() {
        m_flashTimer -= m_dt;
        if (m_flashTimer <= 0.0f) {
            m_flashTimer = 0.05f;
            ++m_flashCount;
        }
    };
    switch (state) {
    case 18: {
        CampfireInput(false);
        if (Entry() && player) {
            m_npc->FaceTowardX(player->GetPosition().x);
            player->ClearForcedInput();
            m_talkStarted = 1;
            StartTalk(m_sceneKey);
        }
        PlagueEssence* essence = Essence();
        // The flag is needed beside the reference: once the essence is gone the reference is empty
        // again, and without the flag a second one would be made. State 22 clears it for the next
        // run.
        if (!essence && !m_essenceCreated && (dialogue.IsFinished() || dialogue.HasTrigger("dropEssence")) && player) {
            auto* made = new PlagueEssence(m_env, PlayerPresentPoint(player), nullptr, m_campfireBoss);
            PresentEssence(made, true);
            qzEntity::AddChild(m_env->GetRootEntity(), made);
            qzEntityRef::Set(&m_essence, made);
            m_essenceCreated = 1;
            player->PlayAnim("presentItem", -1, 1.0f, true);
            m_lever->SetVisible(true);
            m_lever->Play("leverFlip", 1, 1.0f, true);
            // The local essence pointer is still null here, so the rest of the state waits for the
            // next tick, which reads the new reference.
            return;
        }
        if (!essence) return;
        if (player && player->GetAnim() && player->GetAnim()->IsSequence("presentItem") &&
            player->GetAnim()->GetSequenceTime() > 1.0f) {
            player->PlayAnim("idle", -1, 1.0f, true);
        }
        // Essence state 21 is the cue for the lever. The first tick takes the else branch and
        // starts the pull; later ticks find the sequence running and time the sounds from it.
        if (essence->GetState() == 21) {
            if (m_sprite && m_sprite->IsSequence("pullLeverStuck")) {
                const float at = m_sprite->GetSequenceTime();
                // m_scratch serves as a latch, so the sound plays once after 0.7 seconds and not
                // on each later frame. It is set back to 0 on leaving.
                if (at > 0.7f && m_scratch == 0.0f) {
                    m_scratch = 1.0f;
                    CampfireSound(168);
                }
                if (at > 1.5f) {
                    m_scratch = 0.0f;
                    m_stuckAttempt = 0;
                    m_stuckPress = 0;
                    Request(19);
                }
            } else {
                m_lever->Play("leverPulledStuck", 1, 1.0f, true);
                // The separate lever is hidden for the pull, and state 22 shows it again when Mona
                // lets go.
                m_lever->SetVisible(false);
                if (m_sprite) m_sprite->Play("pullLeverStuck", 1, 1.0f, true);
                CampfireSound(170);
                CampfireSound(167);
            }
        }
        break;
    }
    // Runs once per attempt by requesting itself. The attempt number picks the line spoken on
    // entry, and the third completed pull leads to the blackout.
    case 19: {
        CampfireInput(false);
        if (Entry()) {
            m_holdAccumulator = 0.0f;
            static const char* const kStuck[3] = {"MonaCampfire_3_Stuck1_01", "MonaCampfire_3_Stuck2_01",
                                                  "MonaCampfire_3_Stuck3_01"};
            StartTalk(kStuck[std::min(m_stuckAttempt, 2)]);
            if (tqWorld* world = tqWorld::TryGet()) world->PlayMusic(kStuckMusic);
        }
        if (m_pulseTimer > 0.0f) {
            // Fades from 1 to 0 as the half-second pulse runs out. At 0.5 left, rg is 250 - 230 =
            // 20 and bl is 250 - 25 = 225; close to zero both approach 250, so the tint fades
            // towards a pale grey.
            const float v = 2.0f * m_pulseTimer;
            const uint32_t rg = uint32_t(250 - int32_t(230.0f * v)) & 0xFF, bl = uint32_t(250 - int32_t(25.0f * v)) & 0xFF;
            ControllerLight::SetAll(0xFF000000u | bl << 16 | rg << 8 | rg);
            m_pulseTimer -= m_dt;
        } else {
            // A falling grey ramp that repeats every 12 frames: 116 on frame 0, 66 on frame 6, 25
            // on frame 11, then back up to 116.
            const uint32_t c = uint32_t(116 - int32_t(float(m_scene.m_framesInState % 12) / 12.0f * 100.0f)) & 0xFF;
            ControllerLight::SetAll(0xFF000000u | c << 16 | c << 8 | c);
        }
        if (!dialogue.IsFinished() || !player) break;
        // The first 0.3 seconds after the line pass without reading the pad, so a direction held
        // through the dialogue does not count at once. Beyond that, only time with left held is
        // added, and letting go pauses the sum without clearing it.
        if (m_holdAccumulator <= 0.3f) {
            m_holdAccumulator += m_dt;
        } else if (PadHeld("left") > 0.0f) {
            m_pulseTimer = 0.5f;
            // The two counters are equal only until the first press of an attempt, so each attempt
            // plays one sound: 545, then 546, then 547.
            if (m_stuckPress == m_stuckAttempt && m_stuckPress < 3) {
                CampfireSound(545 + m_stuckPress, tqWorld::kMusicScene);
                ++m_stuckPress;
            }
            player->m_forcedInput[Player::kForcedLeft] = 1;
            m_holdAccumulator += m_dt;
        } else {
            player->ClearForcedInput();
        }
        // About 0.2 seconds of holding left, on top of the 0.3 of waiting, completes a pull.
        if (m_holdAccumulator > 0.5f) {
            player->ClearForcedInput();
            ++m_stuckAttempt;
            if (m_stuckAttempt >= 3) {
                Request(20);
            } else {
                // Asks for the state already running, so that the entry block runs again, clears
                // the accumulator and speaks the next line.
                m_scene.RequestState(19);
            }
        }
        break;
    }
    case 20: {
        const float t = m_scene.GetStateTime();
        if (Entry()) {
            if (qzSoundScene* music = qzSoundManager::Get().GetScene(tqWorld::kMusicScene)) music->StopAll(true);
            CampfireSound(250);
            m_flashTimer = 0.05f;
            m_flashCount = 0;
        }
        countFlashes();
        // Dark at counts 0 and 2, lit at 1 and 3, and dark from 4 on: two short flickers before
        // the lights stay out.
        blackout(m_flashCount != 1 && m_flashCount != 3);
        // State 19 leaves this above 0.5. It is cleared here because the state reuses it for the
        // silence between lines.
        if (t < 1.2f) m_holdAccumulator = 0.0f;
        // Started before the finished check below, so that check looks at this line and not at an
        // older dialogue.
        if (At(1.2f)) StartTalk("MonaCampfire_3_Dark1_01");
        if (t > 1.2f && dialogue.IsFinished()) {
            const float before = m_holdAccumulator;
            m_holdAccumulator += m_dt;
            // Comparing the values before and after the step fires the second line once, on the
            // tick that crosses 0.6. The sum then stands still until that line ends and needs 1.4
            // seconds more to reach 2.
            if (before < 0.6f && m_holdAccumulator >= 0.6f) StartTalk("MonaCampfire_3_Dark1_02");
            if (m_holdAccumulator >= 2.0f) Request(21);
        }
        break;
    }
    case 21: {
        if (Entry()) {
            CampfireSound(386);
            m_flashTimer = 0.05f;
            m_flashCount = 0;
            if (!Percy()) {
                NPC* percy = MakeCharacter(kPercyBank, m_npc->GetPosition() - qzVec3(8.0f, 0.0f, 0.0f), OBJECTTYPE_NPC_PASSERBY);
                percy->m_cullMode = 0;
                if (percy->m_sprite) percy->m_sprite->Play("walk");
                qzEntityRef::Set(&m_percy, percy);
            }
            CampfireStopMusic();
        }
        if (NPC* percy = Percy()) {
            percy->FaceRight();
            // Percy starts 8 units to the left and stops 2.4 short of Mona, a walk of 5.6. At 10
            // units per second the half second of this state covers about 5, and the entry of
            // state 22 then sets him idle.
            if (percy->GetPosition().x <= m_npc->GetPosition().x - 2.4f) {
                if (percy->m_sprite && !percy->m_sprite->IsSequence("walk")) percy->m_sprite->Play("walk", -1, 1.5f);
                // The walk begun when he was created has no speed given, and the line above skips
                // a sequence already running, so the speed is set here as well.
                if (percy->m_sprite) percy->m_sprite->m_speed = 1.5f;
                percy->SetPosition(percy->GetPosition() + qzVec3(10.0f * m_dt, 0.0f, 0.0f));
            } else if (percy->m_sprite && !percy->m_sprite->IsSequence("idle")) {
                percy->m_sprite->Play("idle");
            }
        }
        countFlashes();
        // The reverse of state 20: dark only at counts 1, 3 and 5, and lit from 6 on.
        blackout(m_flashCount == 1 || m_flashCount == 3 || m_flashCount == 5);
        if (m_scene.GetStateTime() > 0.5f) Request(22);
        break;
    }
    case 22: {
        if (Entry()) {
            StartTalk("MonaCampfire_3_05");
            if (m_exclamation) {
                m_exclamation->m_localOffset.y = 3.52f;
                m_exclamation->SetVisible(false);
            }
            // As in state 17, this flag records that the player has reached their distance; it
            // does not track the dialogue.
            m_talkStarted = 0;
            m_percyJump = 0;
            if (NPC* percy = Percy()) {
                if (percy->m_sprite) percy->m_sprite->Play("idle");
            }
        }
        // The end of the dialogue stands in for both triggers, so skipping the talk still moves
        // the actors and brings the music back.
        if (dialogue.HasTrigger("percyJump") || dialogue.IsFinished()) m_percyJump = 1;
        if (dialogue.HasTrigger("percyLeave") || dialogue.IsFinished()) m_percyLeave = 1;
        if (m_percyLeave) CampfireMusic();
        CampfireInput(false);
        // Timed by Mona's own sequence and not by the state, so the turns come only after she has
        // left the stuck lever animation.
        if (m_sprite && !m_sprite->IsSequence("pullLeverStuck")) {
            const float at = m_sprite->GetSequenceTime();
            if (at > 1.2f && player) {
                player->FaceLeft();
                if (m_exclamation) m_exclamation->SetVisible(false);
            }
            if (at > 3.2f) m_npc->FaceRight();
        }
        if (m_percyJump && !m_talkStarted && player) {
            if (m_sprite && m_sprite->IsSequence("pullLeverStuck")) {
                m_sprite->Play("idle");
                m_lever->SetVisible(true);
            }
            m_npc->FaceLeft();
            // The player is pushed right until 4.2 units from Mona, with the exclamation mark
            // showing on the way. Reaching that distance sets the flag that the exit below waits
            // for.
            if (std::fabs(player->GetPosition().x - m_npc->GetPosition().x) < 4.2f) {
                if (m_exclamation) m_exclamation->SetVisible(true);
                player->m_forcedInput[Player::kForcedRight] = 1;
            } else {
                player->ClearForcedInput();
                m_talkStarted = 1;
            }
        }
        if (dialogue.IsFinished() && m_talkStarted) {
            m_npc->FaceRight();
            if (player) player->FaceLeft();
            if (m_exclamation) m_exclamation->SetVisible(false);
            StartDeferred(false);
            CampfireInput(false);
            m_essenceCreated = 0;
            Request(4);
        }
        break;
    }
    default: break;
    }
    (void)camera;
}

// State 23 raises Percy on a pillar and starts the talk; any other state passed in is handled as
// 24, which tips him away.
void NPCBehaviorLabHub::UpdateCampfire4(int32_t state) {
    Player* player = CampfirePlayer();
    DialogueManager& dialogue = DialogueManager::Get();
    qzGameCamera* camera = m_env->m_camera;
    const float t = m_scene.GetStateTime();
    if (state == 23) {
        if (m_sprite) m_sprite->SetVisible(false);
        if (Entry()) {
            CampfireStopMusic();
            // Percy has to exist before the pillars are spawned, because pillar 1 takes him as its
            // rider just below.
            SpawnPercy();
            if (camera) {
                camera->SetFollowEnabled(false);
                camera->SetOverrideActive(true);
            }
            if (!Pillar(0)) {
                CampfireSound(169);
                CampfireSound(147);
                CampfireInput(false);
                m_settleTime = 0.0f;
                m_npc->m_cullMode = 0;
                StartRumble();
                const float rise[kPillarCount] = {-24.0f, -24.0f, -24.0f, -24.0f, -24.0f, -24.0f};
                SpawnPillars(camera ? camera->GetViewHeight() * 0.5f : 0.0f, 2.4f, qzTween::kLinear, 2.0f, 2.5f, rise,
                             2.0f, false, true);
                if (TransitionPillar* carrier = Pillar(1)) carrier->m_townRider = Percy();
            }
        }
        if (At(2.1f)) {
            CampfireSound(144);
            if (m_rumble) m_rumble->Stop(true);
        }
        // The latch makes the arrival run once. The finished check sits in the else branch, so it
        // cannot run on the tick that starts the first line.
        if (t > 2.6f && !m_arrivalDone && !AnyPillarMoving()) {
            m_arrivalDone = 1;
            KillPillars(1);
            // Percy's pillar stays up, held, until the next state tips it.
            if (TransitionPillar* held = Pillar(1)) {
                held->m_slowReturn = true;
                held->m_returnAllowed = false;
            }
            if (camera) {
                camera->SetFollowEnabled(true);
                camera->SetOverrideActive(false);
            }
            FreeHero(player);
            m_npc->m_cullMode = 3;
            StartTalk("MonaCampfire_4_01");
        } else if (m_arrivalDone && t > 2.6f && dialogue.IsFinished()) {
            // This line is still being spoken when state 24 begins, and the cue there at 1.3
            // seconds cuts it short.
            StartTalk("MonaCampfire_4_02");
            Request(24);
        }
        return;
    }
    // State 24.
    TransitionPillar* pillar = Pillar(1);
    if (Entry()) {
        if (pillar) {
            // Releases the hold put on in state 23, without which the new tip would start on a
            // held pillar.
            pillar->m_slowReturn = false;
            pillar->StartTip(2, 2.5f, -40.0f);
        }
        CampfireSound(147);
        CampfireSound(169);
        StartRumble();
    }
    if (At(1.3f)) {
        CampfireSound(365);
        dialogue.SkipToEnd();
        StartTalk("MonaCampfire_4_03");
    }
    if (At(2.0f)) CampfireSound(144);
    if (t > 2.5f && pillar && pillar->m_move.IsDone()) {
        // The riders are let go before Percy is marked dead and the pillar killed, so the pillar
        // keeps no pointer to him. Emptying the slot makes this block run once and opens the exit
        // below.
        pillar->m_townRider = nullptr;
        pillar->m_heroRider = nullptr;
        if (NPC* percy = Percy()) {
            percy->MarkDead();
            qzEntityRef::Set(&m_percy, nullptr);
        }
        pillar->Kill();
        qzEntityRef::Set(&m_pillars[1], nullptr);
        if (m_rumble) m_rumble->Stop(true);
    }
    if (t > 2.75f && !Pillar(1) && dialogue.IsFinished()) {
        if (tqWorld* world = tqWorld::TryGet()) world->PlayMusic(kCampfireMusic);
        if (!m_campfireKey.empty()) {
            StartDeferred(true);
            m_essenceToPresent = 0;
        }
        Request(25);
    }
}

// Called each tick until the dialogue ends. Campfire 5 goes to state 28 on a completed save and
// otherwise to Percy's shop talk and 26; campfire 4 returns control and goes to 1; the other
// scenes open the shop talk first.
void NPCBehaviorLabHub::UpdateCampfireEnd() {
    UpdateEssenceHandover();
    StartDeferred(m_hubScene != kScene_Campfire5);
    if (!DialogueManager::Get().IsFinished()) return;
    if (m_hubScene == kScene_Campfire5 && SaveManager::Get()->GetActiveRecord().uGameCompleteCount != 0) {
        Request(28);
    } else if (m_hubScene == kScene_Campfire5) {
        StartTalk("PercyShop_HealthUpgrade");
        // Set to the hub before leaving, so a later pass through here no longer takes the campfire
        // 5 branches.
        m_hubScene = kScene_Hub;
        Request(26);
    } else if (m_hubScene == kScene_Campfire4) {
        CampfireInput(true);
        Request(1);
    } else {
        OpenShopTalk();
        Request(1);
    }
}

// State 28 waits for the talk and for the essences to settle; any other state is handled as 29,
// where Percy pulls the lever and the essences are used up.
void NPCBehaviorLabHub::UpdateCampfire5(int32_t state) {
    Player* player = CampfirePlayer();
    DialogueManager& dialogue = DialogueManager::Get();
    const float t = m_scene.GetStateTime();
    PlagueEssence* held = Essence();
    if (state == 28) {
        // Starts the talk once, when the held essence reaches state 22, or when there is none and
        // the dialogue has ended. The pending bit goes into the save record in the same step.
        if (!m_sixthTalkStarted && t > 1.0f &&
            ((held && held->GetState() == 22) || (!held && dialogue.IsFinished()))) {
            m_sixthTalkStarted = 1;
            StartTalk("MonaCampfire_6_01");
            SaveManager::Get()->GetActiveRecord().uDialogueFlags |= m_pendingBit;
        }
        if (!held && dialogue.IsFinished() && t > 2.0f) {
            if (PlagueEssence* last = LastEssence()) {
                if (last->GetState() == 28) {
                    Request(29);
                } else {
                    // Hurries the last essence along while the scene waits for it to reach state
                    // 28.
                    last->m_speed = 1.5f;
                }
            }
        }
        return;
    }
    // State 29.
    NPC* percy = Percy();
    qzAnimComponent* percyAnim = percy ? percy->m_sprite : nullptr;
    if (Entry()) {
        m_lever->Play("leverPulled", 1, 1.0f, true);
        m_lever->SetVisible(false);
        if (percyAnim) percyAnim->Play("pullLever", 1, 1.0f, true);
        int32_t asked = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // At most 50 living essences get the request: with 60 in the stage, the last ten
            // visited are passed over.
            if (child->m_objectType == OBJECTTYPE_PLAGUE_ESSENCE && !child->IsDead() && asked < 50) {
                static_cast<PlagueEssence*>(child)->RequestState(29);
                ++asked;
            }
        });
    }
    // The new-frame test limits the shake and sound to the moment frame 4 appears, rather than
    // every tick it is shown.
    if (percyAnim && percyAnim->IsSequence("pullLever") && percyAnim->IsPlaying() && percyAnim->IsNewFrame() &&
        percyAnim->GetFrameIndex() == 4) {
        if (m_env->m_camera) m_env->m_camera->AddShake(15.0f, 0.3f);
        CampfireSound(166);
    }
    if (At(4.4f)) {
        if (m_env->m_camera) m_env->m_camera->AddShake(10.0f, 0.3f);
        qzVec3 at;
        if (m_env->m_pSpawnManager) m_env->m_pSpawnManager->GetNamedPointPosition(kMachinePoint, at);
        auto* made = new PlagueEssence(m_env, at, nullptr, 0);
        made->RequestState(30);
        qzEntity::AddChild(m_env->GetRootEntity(), made);
    }
    // Switching to idle makes this test fail from then on, so the lever is brought back only once.
    if (percyAnim && percyAnim->IsSequence("pullLever") && !percyAnim->IsPlaying()) {
        percyAnim->Play("idle");
        m_lever->SetVisible(true);
        CampfireInput(false);
    }
    if (At(6.4f) && player) {
        player->PlayAnim("presentItem", -1, 1.0f, true);
        player->FaceRight();
    }
    if (t > 11.0f) {
        // Counts every living essence in the stage, including the one made at 4.4 seconds, so the
        // scene lasts beyond 11 seconds until the last one is gone.
        bool any = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_PLAGUE_ESSENCE && !child->IsDead()) any = true;
        });
        if (!any) {
            CampfireSound(154);
            if (player) {
                player->PlayAnim("idle", -1, 1.0f, true);
                const qzVec3 p = player->GetPosition();
                // The sparkles use the player's position at this moment but belong to Mona, so
                // they do not follow the player afterwards.
                m_npc->AddComponent(new SparkleComponent(20, m_env, p.x, p.y, p.z, 2.0f, 2.0f, 0.0f, -1.0f), true);
            }
            CampfireInput(true);
            Request(1);
            ControllerLight::SetAll(ControllerLight::GetDefault());
        }
    }
}
