/*
 * Plays a timed duet between the dancer and the first player, then pays the reward. A finished
 * "Dance" dialogue starts RunStep, which goes through steps 0 to 12 and calls FinishDance. That
 * opens a closing dialogue, and the same step counter carries on through the finish, the leap and
 * the gone step. The player input and pause locks set in step 0 last until GiveReward releases
 * them. The beaten bit it saves makes the constructor mark the dancer dead on a later visit.
 */
#include "towns/NPCBehaviorDancerPartner.h"

#include <algorithm>
#include <cmath>

#include "hud/HUD.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/DanceMoves.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzSoundEvent.h"

namespace {
constexpr float kPartnerOffsetRate = 7.0f;
constexpr int32_t kPartnerSoundTurn = 312, kPartnerSoundLeap = 93;
// Bounds the controller light effect, which runs while the step is below this value; the finish
// step sets the default colour again.
constexpr int32_t kPartnerLastDanceStep = 13;

SaveSlotRecord& PartnerSlot() { return SaveManager::Get()->GetActiveRecord(); }
Player* PartnerFirstPlayer() { return PlayerUtil::GetPlayer(0); }

void PartnerPauseAllowed(bool allowed) {
    if (tqWorld* world = tqWorld::TryGet()) world->m_bPauseAllowed = allowed;
}

void PartnerEffects(bool paused) {
    tqWorld* world = tqWorld::TryGet();
    if (!world) return;
    if (paused) world->PauseEffectScene();
    else world->ResumeEffectScene();
}

void PartnerPlayerAnim(const char* name, float speed) {
    if (Player* player = PartnerFirstPlayer()) player->PlayAnim(name, -1, speed, false);
}
}  // namespace

uint32_t NPCBehaviorDancerPartner::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorDancerPartner::NPCBehaviorDancerPartner(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim)
    : m_npc(npc), m_talk(talk), m_anim(anim), m_start(npc->GetPosition()) {
    if (m_anim) m_offsetTarget = m_offsetRest = m_anim->m_localOffset.y;
    m_npc->AddComponent(&m_sound, false);
    if (PartnerSlot().uDialogueFlags & kBeatenBit) {
        m_npc->MarkDead();
        return;
    }
    if (m_talk) m_talk->SetOverrideKey("NPC_dancer1_01", 1);
}

NPCBehaviorDancerPartner::~NPCBehaviorDancerPartner() {
    // The sound component is a member of this object, so it is silenced and taken off the NPC
    // before its storage goes away.
    m_sound.StopAll();
    m_npc->RemoveComponent(&m_sound);
}

void NPCBehaviorDancerPartner::Play(const char* name, int32_t loops, float speed, bool restart) {
    if (m_anim) m_anim->Play(name, loops, speed, restart);
}

bool NPCBehaviorDancerPartner::Is(const char* name) const { return m_anim && m_anim->IsSequence(name); }

bool NPCBehaviorDancerPartner::Ended() const { return !m_anim || m_anim->GetLoopsLeft() == 0; }

bool NPCBehaviorDancerPartner::Motion() const { return m_anim && m_anim->GetPropertyBool("motion"); }


// Resets everything a step may rely on: the entry flag, its clock and the one-time latch.
void NPCBehaviorDancerPartner::Next() {
    ++m_step;
    m_entered = 1;
    m_stepTime = 0.0f;
    m_once = 0;
}

// The step's one-time action, when its time passes the mark.
void NPCBehaviorDancerPartner::Once(float at, void (NPCBehaviorDancerPartner::*what)()) {
    // The latch is shared by the whole step, so a step can have one such action. Some steps test
    // m_once directly and use the same slot.
    if (m_once || m_stepTime < at) return;
    m_once = 1;
    (this->*what)();
}

void NPCBehaviorDancerPartner::PlayerTurnsAway() {
    if (Player* player = PartnerFirstPlayer()) {
        // Facing the dancer first makes the flip end with the player's back to him, whichever way
        // the player stood before.
        player->FaceTowardX(m_npc->GetPosition().x);
        player->FlipFacing();
    }
    m_sound.Play(0, kPartnerSoundTurn);
}

// Steps 2 and 4: the dancer holds his pose, the effects freeze, and the reaper turns its back.
void NPCBehaviorDancerPartner::HeldPose(bool entry, bool faceRight) {
    if (entry) {
        if (faceRight) m_npc->FaceRight();
        else m_npc->FaceLeft();
        Play("endHold", 1, 1.0f, true);
    }
    // The pause is requested on each frame from 0.4 seconds on and is not lifted here. Steps 3 and
    // 5, which follow the two poses, resume the effects on entry, so a reordering of the steps
    // must keep that pairing.
    if (m_stepTime >= 0.4f) PartnerEffects(true);
    Once(1.1f, &NPCBehaviorDancerPartner::PlayerTurnsAway);
    if (m_stepTime > 2.5f) Next();
}

// One update of a jump whose upward speed the caller has set on entry. The flag picks when he
// turns: after the landing clip, just before the next step, or in the air when the spin runs out.
void NPCBehaviorDancerPartner::Leap(float dt, float gravity, float fall, float floorY, float vx, bool flipAfterEnd) {
    m_jumpSpeed = std::max(m_jumpSpeed - gravity * dt, fall);
    m_vx = vx;
    // The caller passes vx again on each frame, so landing has to zero it each time; otherwise he
    // would slide through the landing clip.
    if (m_jumpSpeed <= 0.0f && m_npc->GetPosition().y <= floorY) {
        m_vx = 0.0f;
        m_jumpSpeed = 0.0f;
        if (Is("danceTransitionHold")) Play("danceTransitionHoldEnd", 1, 1.0f, true);
    }
    m_npc->Move(qzVec3(m_npc->ApplyFacing(m_vx), m_jumpSpeed, 0.0f));
    if (!Ended()) return;
    if (Is("danceTransitionHoldEnd")) {
        if (flipAfterEnd) m_npc->FlipFacing();
        Next();
    } else if (Is("spin")) {
        if (!flipAfterEnd) m_npc->FlipFacing();
        Play("danceTransitionHold", -1);
    }
}

void NPCBehaviorDancerPartner::Update(float dt) {
    // A beaten dancer is marked dead in the constructor, and this also stops the script after the
    // gone step.
    if (m_npc->IsDead()) return;
    // 1. Co-op partners are walked beside the dancer once a talk.
    const bool talking = m_talk && m_talk->m_talking;
    // Talking only re-arms the walk. The walk itself comes on a later update, once the talk is
    // over or the dance has begun, and needs the progress bit.
    if (talking && (m_mode == kMode_Waiting || m_mode == kMode_Finishing)) {
        m_walkInDone = 0;
    } else if ((PartnerSlot().uProgressFlags & kWalkInProgress) && !m_walkInDone) {
        DanceMoves::WalkPartnersIn(m_npc->GetPosition().x, false);
        m_walkInDone = 1;
    }
    // 2. The dance is asked for.
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.HasTrigger("Dance") && dialogue.IsFinished()) {
        m_mode = kMode_Dancing;
        m_entered = 1;
        // Consumes the request so that it starts the dance once. The return leaves the first step
        // to the next update, with its entry flag raised.
        dialogue.ClearTrigger();
        return;
    }
    // 3. The sprite settles back to its rest height.
    if (m_anim) DanceMoves::Approach(m_anim->m_localOffset.y, m_offsetRest, kPartnerOffsetRate * dt);
    // 4.
    if (m_mode == kMode_Finishing) {
        if (Ended()) Play("idle", -1);
        return;
    }
    if (m_mode != kMode_Dancing) return;
    // 5.
    m_stepTime += dt;
    tqWorld* world = tqWorld::TryGet();
    if (m_step < kPartnerLastDanceStep && world && world->HasMusic()) {
        // The colour follows the music in whole seconds and repeats every 20. At 50.6 seconds, 50
        // % 20 is 10 and f is 0.5, which gives the components 2, 70 and 12.
        const float p = world->GetMusicRef()->GetPositionSeconds();
        const float f = float(int32_t(p) % 20) / 20.0f;
        ControllerLight::SetAll(
            DanceMoves::LightColour(uint32_t(5.0f * f), uint32_t(20.0f + 100.0f * f), uint32_t(25.0f * f)));
    }
    // Cleared before RunStep, since a step that ends calls Next and raises the flag for its
    // successor.
    const bool entry = m_entered != 0;
    m_entered = 0;
    RunStep(dt, entry);
}

void NPCBehaviorDancerPartner::RunStep(float dt, bool entry) {
    tqWorld* world = tqWorld::TryGet();
    Player* first = PartnerFirstPlayer();
    switch (m_step) {
        case 0:
            if (entry) {
                if (world) {
                    world->StopMusic();
                    world->PlayMusic(kMusicDance);
                }
                PartnerPauseAllowed(false);
                Play("spin", 4, 1.0f, true);
                // Input stays off through the whole dance and the closing leap; GiveReward turns
                // it back on.
                DanceMoves::SetPlayersInput(false);
            }
            m_npc->Move(qzVec3(-3.5f, 0.0f, 0.0f));
            if (Ended()) Next();
            break;
        case 1:
        case 3:
            if (entry) {
                if (m_step == 3) {
                    // Ends the freeze that the held pose of step 2 left in place.
                    PartnerEffects(false);
                    if (m_anim) m_anim->m_localOffset.z = 1.5f;
                } else {
                    m_npc->FaceLeft();
                }
                Play("danceTransition", 1, 1.0f, true);
            }
            if (Motion()) m_npc->Move(qzVec3(m_step == 1 ? 2.5f : 7.5f, 0.0f, 0.0f));
            // The time limit decides when the step ends; the clip change below only matters before
            // it is reached.
            if (m_stepTime > (m_step == 1 ? 2.5f : 2.283333f)) {
                Next();
            } else if (Is("danceTransition") && Ended()) {
                m_npc->FaceRight();
                Play("dance2", 5);
            }
            break;
        case 2: HeldPose(entry, false); break;
        case 4: HeldPose(entry, true); break;
        case 5:
        case 7: {
            const bool five = m_step == 5;
            if (entry) {
                if (five) {
                    PartnerEffects(false);
                    Play("dance1", -1);
                } else {
                    Play("spin", -1, 1.5f);
                    m_npc->FaceLeft();
                }
            }
            if (m_stepTime <= (five ? 3.0f : 1.3f)) {
                if (five) m_npc->FaceLeft();
                m_npc->Move(qzVec3(five ? -3.5f : -6.0f, 0.0f, 0.0f));
            } else {
                if (Is("spin") && Ended()) {
                    Play("dance1", -1);
                    m_npc->FaceRight();
                }
                if (m_npc->IsFacingLeft()) Play("spin", five ? 1 : 4, 1.0f, true);
                m_npc->Move(qzVec3(five ? 4.0f : 2.5f, 0.0f, 0.0f));
            }
            // Starts the player's clip while the dancer is still on the leftward part of the step,
            // which lasts 3.0 seconds in step 5 and 1.3 in step 7.
            if (!m_once && m_stepTime > 1.0f) {
                m_once = 1;
                PartnerPlayerAnim(five ? "introIdle" : "blinkSlashIntro", 0.5f);
            }
            if (m_stepTime > (five ? 5.5f : 5.0f)) Next();
            break;
        }
        case 6:
            if (entry) Play("danceTransition", 1, 1.0f, true);
            if (m_stepTime > 3.2f) Next();
            else if (Ended()) Play("dance2", -1);
            break;
        case 8:
            if (entry) {
                Play("danceTransition", 2, 1.0f, true);
                m_npc->FaceLeft();
            }
            // This step has no time limit and lasts as long as the two loops of its clip.
            if (Ended()) Next();
            break;
        case 9:
        case 10:
            if (entry) {
                Play("spin", 1, 1.0f, true);
                m_jumpSpeed = 15.0f;
                m_npc->FaceLeft();
                if (m_anim) m_anim->m_localOffset.z = 2.8f;
            }
            // Both leaps face left on entry, so the turn at the end of step 9 does not carry into
            // step 10. The negative speed of step 9 takes him against his facing, and step 10 goes
            // along it.
            Leap(dt, 49.0f, -32.0f, m_start.y + 2.2f, m_step == 9 ? -3.0f : 17.0f, true);
            break;
        case 11:
            if (entry) {
                m_npc->FaceRight();
                Play("spin", 2, 1.0f, true);
                m_jumpSpeed = 12.0f;
            }
            m_jumpSpeed = std::max(m_jumpSpeed - 46.0f * dt, -24.0f);
            if (m_jumpSpeed <= 0.0f && m_npc->GetPosition().y <= m_start.y) {
                // Only the height is snapped to the start, so he lands wherever the dance has
                // taken him. Without the snap, the last falling frame could leave him slightly
                // below it.
                m_npc->SetPosition(qzVec3(m_npc->GetPosition().x, m_start.y, m_npc->GetPosition().z));
                if (m_anim) m_anim->m_localOffset.z = 1.8f;
                m_jumpSpeed = 0.0f;
                if (Is("danceTransitionHold")) Play("danceTransitionHoldEnd", 1, 1.0f, true);
            }
            m_npc->Move(qzVec3(0.0f, m_jumpSpeed, 0.0f));
            if (Ended()) {
                if (Is("danceTransitionHoldEnd")) {
                    Next();
                } else if (Is("spin")) {
                    m_npc->FlipFacing();
                    Play("danceTransitionHold", -1);
                }
            }
            break;
        case 12:
            if (entry) {
                m_npc->FaceRight();
                Play("end", 1, 1.0f, true);
            }
            if (!m_once && m_stepTime > 1.0f) {
                m_once = 1;
                PartnerPlayerAnim("idleDownArmsCrossed", 1.0f);
            }
            if (m_stepTime > 2.0f) {
                FinishDance();
                return;
            }
            if (Is("end") && Ended()) Play("idle", -1);
            break;
        case kStepFinish:
            if (first) first->PlayAnim("idleDownArmsCrossed", -1, 1.0f, false);
            m_jumpSpeed = 0.0f;
            ControllerLight::SetAll(ControllerLight::GetDefault());
            // Waits here until the closing dialogue is over. The leap step has no entry branch, so
            // its clock and upward speed are set before switching to it.
            if (DialogueManager::Get().IsFinished()) {
                m_step = kStepLeap;
                m_stepTime = 0.0f;
                m_jumpSpeed = 22.0f;
                DanceMoves::SetPlayersInput(false);
            }
            break;
        case kStepLeap:
            DanceMoves::SetPlayersInput(false);
            if (m_anim) m_anim->m_localOffset.z = -1.2f;
            m_npc->m_cullMode = 2;
            m_npc->FaceRight();
            // The clip test stands in for an entry flag: the clip and the sound start on the first
            // frame only.
            if (!Is("danceTransition")) {
                Play("danceTransition", 1, 0.3f, true);
                m_sound.Play(0, kPartnerSoundLeap);
            }
            // There is no floor test, so he rises for about 0.42 seconds and then keeps falling.
            // At the 1.4 second mark the speed is about -51 (22 - 52 * 1.4), still short of the
            // -64 limit.
            m_jumpSpeed = std::max(m_jumpSpeed - 52.0f * dt, -64.0f);
            m_npc->Move(qzVec3(-6.0f, m_jumpSpeed, 0.0f));
            if (m_stepTime > 1.4f) GiveReward();
            break;
        // GiveReward has set this step, so the dancer is removed one update after the reward and
        // the reward is paid once.
        case kStepGone: m_npc->MarkDead(); break;
        default: break;
    }
}

void NPCBehaviorDancerPartner::FinishDance() {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded()) dialogue.Start("NPC_danceDone_01", true);
    if (m_talk) m_talk->m_finishedSeen = 0;
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayLevelMusic();
    }
    // Sets the step directly instead of through Next. The one-time latch keeps its value, which
    // the remaining steps do not read.
    m_stepTime = 0.0f;
    m_step = kStepFinish;
    m_entered = 1;
}

// The armour, unless the reaper has it already; the dance counts as beaten either way.
void NPCBehaviorDancerPartner::GiveReward() {
    SaveSlotRecord& slot = PartnerSlot();
    auto* env = static_cast<tqEnv*>(m_npc->GetEnv());
    HUD* hud = env ? env->m_pHud[0] : nullptr;
    // Bit 0 marks the armour as owned, and both the item display and the grant are skipped when it
    // is set. A missing HUD drops only the display.
    if (!(slot.uPlayerUpgrades & 1u)) {
        if (hud) hud->ShowItemInfo(kArmorItem, false, 0, 1.0f / 60.0f);
        PlayerUtil::GrantReaperArmourBit();
    }
    SessionManager::Get()->m_stageRecords[0].m_moneyChanged = 1;
    ItemPickup::CheckCollectAchievements();
    // Must be set before the save is requested, so that the request covers the beaten state.
    slot.uDialogueFlags |= kBeatenBit;
    SaveManager::Get()->RequestSave(true);
    // Every active player is put back to idle and given input, not just the first one who danced.
    PlayerUtil::ForEachActivePlayer([](Player* player) {
        player->RequestState(Player::kStateIdle);
        player->SetInputEnabled(true);
    });
    PartnerPauseAllowed(true);
    m_step = kStepGone;
}
