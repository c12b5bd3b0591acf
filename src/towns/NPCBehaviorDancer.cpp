/*
 * Runs the dance as a numbered step machine. A finished "Dance" dialogue sets the dancing mode,
 * and from then on Update calls RunStep each frame with a flag that marks a step's first frame.
 * Steps advance through Next, apart from the credits' jump from step 3 to step 11. Step 16 hands
 * over to FinishDance, which undoes the locks on input and menu, brings the level music back and
 * rewinds to step 0 so the dance can be asked for again. In the credits that hand-over is skipped
 * and the dancer stays in step 16.
 */
#include "towns/NPCBehaviorDancer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/DanceMoves.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kPickupState = 9;
constexpr int32_t kMaxSpectators = 10;
constexpr float kDepthRate = 7.0f;
const qzVec3 kScrollDrop(0.0f, 4.8f, 0.0f);

SaveSlotRecord& DancerSlot() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

uint32_t NPCBehaviorDancer::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorDancer::NPCBehaviorDancer(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, bool credits)
    : m_npc(npc), m_talk(talk), m_anim(anim), m_home(npc->GetPosition()), m_credits(credits ? 1 : 0) {
    if (m_anim) m_startDepth = m_targetDepth = m_anim->m_localOffset.z;
    // The credits start at step 1 because step 0 changes the music and locks the menu and input,
    // which FinishDance would have to undo. The entry flag is already 1, so step 1 still gets its
    // first-frame setup.
    if (m_credits) {
        m_mode = kMode_Dancing;
        m_step = 1;
        if (m_anim) m_anim->m_localOffset.z = 1.6f;
        return;
    }
    const SaveSlotRecord& slot = DancerSlot();
    // Without the progress bit the "pre" line is used even if the dance was seen. With it, the
    // seen bit chooses between the regular line and the "post" one.
    const char* line = !(slot.uProgressFlags & kLichYardBit) ? "NPC_dancer_spq_pre_01"
                       : (slot.uDialogueFlags & kSeenBit)    ? "NPC_dancer_01"
                                                             : "NPC_dancer_spq_post_01";
    if (m_talk) m_talk->SetOverrideKey(line, 1);
}

void NPCBehaviorDancer::Play(const char* name, int32_t loops, float speed, bool restart) {
    if (m_anim) m_anim->Play(name, loops, speed, restart);
}

bool NPCBehaviorDancer::Is(const char* name) const { return m_anim && m_anim->IsSequence(name); }

bool NPCBehaviorDancer::Ended() const { return !m_anim || m_anim->GetLoopsLeft() == 0; }

bool NPCBehaviorDancer::Motion() const { return m_anim && m_anim->GetPropertyBool("motion"); }

void NPCBehaviorDancer::SetInput(bool on) { DanceMoves::SetPlayersInput(on); }

// The new step does not run in this call; its entry branch runs on the next update.
void NPCBehaviorDancer::Next() {
    ++m_step;
    m_stepTimer = 0.0f;
    m_stepEntered = 1;
}

void NPCBehaviorDancer::Update(float dt) {
    if (!m_npc) return;
    const bool talking = m_talk && m_talk->m_talking;
    // m_playersWalked limits the walk to once per talk: it is set on the first talking frame and
    // cleared when the talk ends or the dance begins.
    if (talking && m_mode != kMode_Dancing) {
        if ((DancerSlot().uProgressFlags & kLichYardBit) && !m_playersWalked) {
            DanceMoves::WalkPartnersIn(m_npc->GetPosition().x, true);
            m_playersWalked = 1;
        }
    } else {
        m_playersWalked = 0;
    }

    DialogueManager& dialogue = DialogueManager::Get();
    // Waits for the dialogue to close before starting. The trigger must be cleared, or each later
    // frame would raise the entry flag again and return before any step could run. This test
    // stands above the mode checks, so a repeat dance can start from the done mode.
    if (dialogue.HasTrigger("Dance") && dialogue.IsFinished()) {
        m_mode = kMode_Dancing;
        m_stepEntered = 1;
        dialogue.ClearTrigger();
        return;
    }

    // The steps only set m_targetDepth; the sprite slides there here at 7 units a second, so a
    // change of 3 takes about 0.43 seconds. The credits keep the depth they were given.
    if (!m_credits && m_anim && m_anim->m_localOffset.z != m_targetDepth) {
        DanceMoves::Approach(m_anim->m_localOffset.z, m_targetDepth, kDepthRate * dt);
    }

    if (m_mode == kMode_Done) {
        if (Ended()) Play("idle", -1);
        return;
    }
    if (m_mode != kMode_Dancing) return;
    m_danceTime += dt;
    m_stepTimer += dt;
    // The flag is taken and cleared before RunStep, because Next may raise it for the following
    // step during the call. Clearing it afterwards would lose that step's entry branch.
    const bool entry = m_stepEntered != 0;
    m_stepEntered = 0;
    RunStep(dt, entry);
}

// Does nothing while he is rising or above the floor. After landing it cancels the gravity added
// in each frame, and the end clip starts once, since the held clip is no longer playing on later
// calls.
void NPCBehaviorDancer::Land(float floorY, float& vx, const char* held, const char* end) {
    if (m_vy > 0.0f || m_npc->GetPosition().y > floorY) return;
    m_vy = 0.0f;
    vx = 0.0f;
    if (Is(held)) Play(end, 1, 1.0f, true);
}

// Steps 6 to 9: a leap across the room by the facing.
void NPCBehaviorDancer::LeapStep(float dt, bool entry, float up, float gravity, float fall, float vx) {
    if (entry) {
        Play("spin", 1);
        m_vy = up;
        m_vx = vx;
    }
    // Land must come between the gravity and the Move, so that the landing frame already moves
    // with zero speed. With the values the caller passes, 15 up and 49 gravity, the rise lasts
    // about 0.31 seconds.
    m_vy = std::max(m_vy - gravity * dt, fall);
    Land(m_home.y + kFloorRise, m_vx, "danceTransitionHold", "danceTransitionHoldEnd");
    m_npc->Move(qzVec3(m_npc->ApplyFacing(m_vx), m_vy, 0.0f));
    // The order is spin, hold, hold end, next step. If he lands during the spin, he stands still
    // until it runs out, and the hold is then closed by Land on the following update.
    if (Ended()) {
        if (Is("danceTransitionHoldEnd")) Next();
        else if (Is("spin")) Play("danceTransitionHold", -1);
    }
}

void NPCBehaviorDancer::RunStep(float dt, bool entry) {
    tqWorld* world = tqWorld::TryGet();
    switch (m_step) {
    case 0:
        if (entry) {
            if (world) {
                world->StopMusic();
                world->PlayMusic(kMusicDance);
                world->m_bMenuAllowed = false;
            }
            Play("idle", 5, 2.0f, true);
            SetInput(false);
        }
        if (Ended()) Next();
        break;
    case 1:
        if (entry) {
            m_npc->FaceLeft();
            Play("danceTransition", 1);
        }
        if (Motion()) m_npc->Move(qzVec3(m_credits ? -2.0f : -2.5f, 0.0f, 0.0f));
        // The step's time limit is tested before the clip's end, so the step moves on even in the
        // middle of a clip.
        if (m_stepTimer > 2.5f) {
            Next();
        } else if (Is("danceTransition") && Ended()) {
            m_npc->FaceRight();
            Play("dance2", 5);
        }
        break;
    case 2:
        if (entry) {
            Play("spin", 1);
            CueSpectators(kCue_Cheer, true);
        }
        if (Motion()) m_npc->Move(qzVec3(m_credits ? 2.0f : 3.25f, 0.0f, 0.0f));
        if (m_stepTimer > 2.75f) Next();
        else if (Is("spin") && Ended()) Play("dance2", 5);
        break;
    case 3:
        if (entry) {
            Play("spin", 1);
            m_targetDepth = 3.0f;
            for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
                if (Player* p = PlayerUtil::GetPlayerActive(i)) p->StartSpecialHurt();
            }
        }
        if (m_stepTimer >= 3.25f) {
            // Skips the jump and the leaps. This sets by hand what Next would set, with a
            // different step number.
            if (m_credits) {
                m_step = 11;
                m_stepTimer = 0.0f;
                m_stepEntered = 1;
            } else {
                Next();
            }
        } else if (Is("spin") && Ended()) {
            Play("dance1", 7);
        }
        break;
    case 4:
        if (entry) {
            Play("spin", 1);
            m_vy = 19.0f;
        }
        m_vy = std::max(m_vy - 48.0f * dt, -28.0f);
        // The depth change and the floor test wait until the jump has passed its top, about 0.4
        // seconds in (19 / 48). The local vx only satisfies Land, as this jump goes straight up.
        if (m_vy <= 0.0f) {
            m_targetDepth = 6.0f;
            float vx = 0.0f;
            Land(m_home.y + kFloorRise, vx, "danceTransitionHold", "danceTransitionHoldEnd");
        }
        m_npc->Move(qzVec3(0.0f, m_vy, 0.0f));
        if (Ended()) {
            if (Is("danceTransitionHoldEnd")) {
                CueSpectators(kCue_Cheer, false);
                Next();
            } else if (Is("spin")) {
                m_npc->FaceDirection(m_npc->IsFacingLeft() ? 1.0f : -1.0f);
                Play("danceTransitionHold", -1);
            }
        }
        break;
    case 5:
        if (entry) Play("dance2", -1);
        if (Motion()) m_npc->Move(qzVec3(-4.0f, 0.0f, 0.0f));
        if (m_stepTimer > 2.0f) Next();
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        // Four leaps share this code. The turn on entering step 8 sends the last two back against
        // the first two.
        if (entry && m_step == 8) m_npc->FaceDirection(m_npc->IsFacingLeft() ? 1.0f : -1.0f);
        LeapStep(dt, entry, 15.0f, 49.0f, -32.0f, 11.0f);
        break;
    case 10:
        if (entry) Play("dance2", -1);
        if (m_stepTimer >= 1.2f) Next();
        break;
    case 11:
    case 12: {
        if (entry) {
            if (m_step == 12) m_npc->FaceDirection(m_npc->IsFacingLeft() ? 1.0f : -1.0f);
            Play("dance1Step", 1);
            m_vy = 10.0f;
        }
        m_vy = std::max(m_vy - 32.0f * dt, -32.0f);
        // The slide eases from 23 to 0 over 0.8 seconds, for example 11.5 at 0.4. It is worked out
        // anew each frame, so Land has to come after it to keep him still once he is down.
        const float k = std::min(m_stepTimer / 0.8f, 1.0f);
        m_vx = 23.0f * (1.0f - k);
        Land(m_credits ? m_home.y : m_home.y + kFloorRise, m_vx, "dance1Step", "dance1StepEnd");
        m_npc->Move(qzVec3(m_npc->ApplyFacing(m_vx), m_vy, 0.0f));
        if (Is("dance1StepEnd") && Ended()) Next();
        break;
    }
    case 13:
        if (entry) Play("dance2", -1);
        if (Motion()) m_npc->Move(qzVec3(m_credits ? 0.0f : 5.0f, 0.0f, 0.0f));
        if (m_stepTimer >= 1.3f) Next();
        break;
    case 14:
        if (entry) Play("dance1", -1, 1.0f, true);
        // Testing for "dance1" makes this switch happen once, as the new clip no longer matches.
        if (m_stepTimer >= 1.5f && Is("dance1")) Play("danceTransition", -1);
        if (m_stepTimer >= 2.25f) Next();
        break;
    case 15:
        if (entry) {
            m_npc->FaceRight();
            Play("spin", 3, 1.0f, true);
            m_vy = 25.0f;
        }
        m_vy = std::max(m_vy - 46.0f * dt, -24.0f);
        if (m_vy <= 0.0f) {
            // The sprite is put back to 1.8 on each frame of the descent and landing, so the slide
            // to the starting depth in Update takes hold only after this step.
            m_targetDepth = m_startDepth;
            if (m_anim) m_anim->m_localOffset.z = 1.8f;
            if (m_npc->GetPosition().y <= m_home.y) {
                // Restores x as well as height, which removes whatever sideways drift the earlier
                // steps left.
                m_npc->SetPosition(m_home);
                m_vy = 0.0f;
                if (Is("danceTransitionHold")) Play("danceTransitionHoldEnd", 1);
            }
        }
        m_npc->Move(qzVec3(0.0f, m_vy, 0.0f));
        if (Ended()) {
            if (Is("danceTransitionHoldEnd")) {
                Next();
            } else if (Is("spin")) {
                m_npc->FaceDirection(m_npc->IsFacingLeft() ? 1.0f : -1.0f);
                Play("danceTransitionHold", -1);
            }
        }
        break;
    case 16:
        if (entry) {
            m_npc->FaceRight();
            Play("end", 1);
        }
        if (m_stepTimer >= 0.6f) CueSpectators(kCue_Bow, false);
        if (m_stepTimer >= 1.3f && !m_credits) {
            FinishDance();
            return;
        }
        if (Is("end") && Ended()) Play("idle", -1);
        break;
    default: break;
    }
}

void NPCBehaviorDancer::FinishDance() {
    SaveSlotRecord& slot = DancerSlot();
    const char* song = m_npc->m_spawnPoint ? m_npc->m_spawnPoint->GetProperty("SONG") : nullptr;
    const int32_t index = song ? std::atoi(song) : 0;
    // The range test keeps the shift within 64 bits. A SONG of "5" tests bit 5, a spawn point
    // without the property tests bit 0, and an index out of range counts as not collected.
    const bool collected = index >= 0 && index < 64 && ((slot.uSongScrollsCollected >> index) & 1u);
    auto* env = static_cast<tqEnv*>(m_npc->GetEnv());
    // The save bit alone would not stop a second scroll if the dance were repeated before the
    // first was picked up; m_songGiven does.
    if (!collected && !m_songGiven && env) {
        auto* scroll = new ItemPickup(env, m_npc->m_spawnPoint, m_npc->GetPosition() + kScrollDrop, kSongScrollItem);
        if (scroll->GetState() != kPickupState) scroll->SetItemState(kPickupState);
        scroll->m_objectType = OBJECTTYPE_PICKUP;
        qzEntity::AddChild(m_npc, scroll);
        m_songGiven = 1;
    }
    // From here on the constructor and the talk both use the regular line.
    slot.uDialogueFlags |= kSeenBit;
    if (m_talk) m_talk->SetOverrideKey("NPC_dancer_01", 1);
    CueSpectators(kCue_Rest, false);
    SetInput(true);
    m_mode = kMode_Done;
    if (tqWorld* world = tqWorld::TryGet()) {
        world->m_bMenuAllowed = true;
        world->StopMusic();
        world->PlayLevelMusic();
        world->SetMusicParameter(0, 2.0f);
    }
    m_step = 0;
    m_stepTimer = 0.0f;
}

void NPCBehaviorDancer::CueSpectators(int32_t cue, bool skipSome) {
    if (m_credits || !m_npc->GetEnv()) return;
    struct Look {
        const char* name;
        bool skippable;
        const char* cheer;
        const char* bow;
    };
    // With skipSome only the king reacts, as in the cheer of step 2; the cheer of step 4 reaches
    // all three.
    static const Look kLooks[] = {{"swamp", true, "wave", "jazzHands"},
                                  {"king", false, "clap", "hey"},
                                  {"barkeep", true, "celebrate", "hey"}};
    int32_t seen = 0;
    const float dancerX = m_npc->GetPosition().x;
    m_npc->GetEnv()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // The limit counts every NPC looked at, not those that match, so a named spectator after
        // the tenth NPC child gets no cue. The type test must come before the cast to NPC.
        if (seen >= kMaxSpectators || child->m_objectType != OBJECTTYPE_NPC) return;
        ++seen;
        auto* npc = static_cast<NPC*>(child);
        for (const Look& look : kLooks) {
            if (!npc->IsNamed(look.name) || (skipSome && look.skippable) || !npc->m_sprite) continue;
            if (cue == kCue_Rest) {
                npc->m_sprite->Play("idle", -1);
                npc->FaceRight();
            } else if (cue == kCue_Cheer) {
                npc->m_sprite->Play(look.cheer, -1);
                npc->FaceDirection(dancerX - npc->GetPosition().x);
            } else {
                npc->m_sprite->Play(look.bow, 1);
            }
        }
    });
}
