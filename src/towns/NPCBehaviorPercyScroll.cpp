/*
 * Moves the collector and trades scrolls for money, both from Update: Move runs first and handles
 * the run-in and leap, then the talk, the exchange and the tosses follow. The save's collected and
 * turned-in masks are the shared state, and a scroll is waiting while its bit is set in the first
 * only. Exchange moves bits across during a talk and counts the tosses owed; Toss plays those out
 * after the talk and then lets him talk again. The line is chosen ahead of a talk, so
 * ChooseDialogue has to run again after the masks or the met bit change.
 */
#include "towns/NPCBehaviorPercyScroll.h"

#include "hud/GearItems.h"
#include "media/DialogueManager.h"
#include "enemies/SkullObject.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace {
const qzVec3 kSheetAt(-0.4f, 3.2f, 0.0f);
constexpr int32_t kSheetCull = 2;

SaveSlotRecord& ScrollSlot() { return SaveManager::Get()->GetActiveRecord(); }

// Counts just the low kScrollCount bits: 0b1011 gives 3, while a bit at position 47 or above adds
// nothing.
int32_t Bits(uint64_t mask) {
    int32_t n = 0;
    for (int32_t i = 0; i < NPCBehaviorPercyScroll::kScrollCount; ++i) n += int32_t((mask >> i) & 1u);
    return n;
}
}  // namespace

uint32_t NPCBehaviorPercyScroll::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

int32_t NPCBehaviorPercyScroll::Waiting() {
    const SaveSlotRecord& slot = ScrollSlot();
    // With 0b0111 collected and 0b0011 turned in, 0b0100 is left and one scroll is waiting.
    return Bits(slot.uSongScrollsCollected & ~slot.uSongScrollsTurnedIn);
}

int32_t NPCBehaviorPercyScroll::TurnedIn() { return Bits(ScrollSlot().uSongScrollsTurnedIn); }

// m_spot takes the spawn position before the arrival branch moves him off screen, as the leap
// needs it for its landing point.
NPCBehaviorPercyScroll::NPCBehaviorPercyScroll(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim)
    : m_npc(npc), m_talk(talk), m_env(env), m_spot(npc->GetPosition()), m_anim(anim) {
    ChooseDialogue();
    if (!(ScrollSlot().uMapEncounterFlags & kArrivalBit)) return;
    if (m_talk) m_talk->m_enabled = false;
    m_runningIn = 1;
    if (m_env && m_env->m_camera) {
        const qzBox view = m_env->m_camera->GetViewRect();
        // Starts beyond the right edge of the view and a little above its bottom, at his own
        // depth.
        const qzVec3 at(view.GetMax().x + kEdgeMargin, view.GetMin().y + kEdgeMargin, m_npc->GetPosition().z);
        m_npc->SetPosition(at);
    }
    m_npc->FaceLeft();
    Play("walk", -1);
}

void NPCBehaviorPercyScroll::Play(const char* name, int32_t loops) {
    if (m_anim) m_anim->Play(name, loops, 1.0f);
}

bool NPCBehaviorPercyScroll::Is(const char* name) const { return m_anim && m_anim->IsSequence(name); }

void NPCBehaviorPercyScroll::ChooseDialogue() {
    // Rearms the exchange for the next talk; Update ignores the trigger while this is set.
    m_exchanged = 0;
    if (!m_talk) return;
    const int32_t waiting = Waiting();
    const char* line = "songScrollsPercy_intro_01";
    if (ScrollSlot().uDialogueFlags & kMetBit) {
        if (waiting > 0) {
            line = waiting == 1 ? "songScrollsPercy_scrollNew_01" : "songScrollsPercy_scrollNewMulti_01";
            // Move turns this into the "excited" sequence on its next standing frame. Leaving
            // "idle" also stops Update from choosing the line again each frame.
            m_excitedPending = 1;
        } else {
            line = TurnedIn() < kComplete ? "songScrollsPercy_greet_01" : "songScrollsPercy_complete_01";
        }
    }
    m_talk->SetOverrideKey(line, 1);
}

void NPCBehaviorPercyScroll::Move(float dt) {
    // Half of the acceleration goes in before the step and half after, which keeps the leap on the
    // same parabola at different frame times. From rest with -64 and dt 0.1, the first half gives
    // -3.2 and the step -0.32, exactly half of 64 times 0.01.
    m_velocity += m_acceleration * (dt * 0.5f);
    const qzVec3 to = m_npc->GetPosition() + m_velocity * dt;
    m_npc->SetPosition(to);  // a body is moved and woken with it
    m_velocity += m_acceleration * (dt * 0.5f);

    const qzVec3 at = m_npc->GetPosition();
    switch (m_move) {
    case kMove_Standing:
        if (m_runningIn) {
            m_npc->SetPosition(at - qzVec3(kRunSpeed * dt, 0.0f, 0.0f));
            // The run goes left, so he takes off at the first position no more than kLeapAhead, 8
            // units, to the right of his spot.
            if (m_npc->GetPosition().x <= m_spot.x + kLeapAhead) {
                m_acceleration = qzVec3(0.0f, kGravity, 0.0f);
                m_runningIn = 0;
                m_move = kMove_Rising;
                Play("jumpRise", -1);
                m_velocity = qzPhysicsUtils::ComputeLaunchVelocity(m_npc->GetPosition(), m_spot, kGravity,
                                                                   kLeapHeight, false);
            }
        } else if (m_excitedPending) {
            Play("excited", -1);
            m_excitedPending = 0;
        }
        break;
    case kMove_Rising:
        if (m_velocity.y < 0.0f) Play("jumpFall", -1);
        // Falling begins once he is above the spot's height, not at the top of the leap. He may
        // take off from below that height, where the landing test would already hold.
        if (at.y > m_spot.y) m_move = kMove_Falling;
        break;
    case kMove_Falling:
        if (at.y <= m_spot.y) {
            m_npc->FaceRight();
            // A frame's step can end below the spot, so he is put exactly on it. Clearing
            // acceleration and velocity keeps Move from pulling him further down.
            m_npc->SetPosition(m_spot);
            if (m_talk) m_talk->m_enabled = true;
            m_acceleration = qzVec3();
            m_velocity = qzVec3();
            m_move = kMove_Standing;
            Play("idle", -1);
        }
        break;
    }
}

void NPCBehaviorPercyScroll::Exchange() {
    Play("idle", -1);
    m_exchanged = 1;
    SaveSlotRecord& slot = ScrollSlot();
    int32_t count = 0;
    // Scrolls are turned in one at a time, lowest bit first, so that no milestone is jumped over.
    // With 2 turned in and 5 waiting the totals run from 3 to 7, which meets 3 and 6 and owes two
    // tosses.
    while (count < kScrollCount) {
        const uint64_t waiting = slot.uSongScrollsCollected & ~slot.uSongScrollsTurnedIn;
        int32_t index = 0;
        while (index < kScrollCount && !((waiting >> index) & 1u)) ++index;
        if (index >= kScrollCount) break;
        slot.uSongScrollsTurnedIn |= uint64_t(1) << index;
        ++count;
        const int32_t total = TurnedIn();
        for (const int32_t milestone : kMilestones) {
            if (milestone != 0 && milestone == total) {
                ++m_tossCount;
                // No pause before the first toss; kTossPause applies between tosses.
                m_tossTimer = 0.0f;
            }
        }
    }
    if (count > 0) {
        Play("read", -1);
        m_sound.Play(0, kSoundRead);
        if (Player* player = PlayerUtil::GetPlayer(0)) player->AddMoney(uint32_t(count) * kPay, true, false, true, false);
        InventoryChangedFlag = true;
    }
    // With tosses owed the tip is left out, because the talk has to end before Update gets to
    // Toss.
    if (m_tossCount == 0) DialogueManager::Get().Start(kTipLine, true);
}

void NPCBehaviorPercyScroll::ThrowSheet() {
    if (!m_env) return;
    auto* sheet = new SkullObject(m_env, nullptr, m_npc->GetPosition() + kSheetAt, m_npc->IsFacingLeft() ? 1 : 0, 0,
                                  kSheetKind);
    sheet->m_cullMode = kSheetCull;
    if (sheet->m_pBody) sheet->m_pBody->m_velocity.y = kSheetFall;
    qzEntity::AddChild(m_env->GetRootEntity(), sheet);
}

// Runs one toss per pass: wait out the pause, start the sequence, throw the sheet on its frame,
// then wait for the sequence to end.
void NPCBehaviorPercyScroll::Toss(float dt) {
    if (m_tossTimer > 0.0f) {
        m_tossTimer -= dt;
        if (m_talk) {
            m_talk->m_enabled = false;
            m_talk->SetOverrideKey(nullptr, 1);
        }
        if (m_tossTimer > 0.0f) return;
    }
    if (!Is("toss")) {
        if (m_anim) m_anim->Play("toss", 1, 1.0f, true);
        return;
    }
    // Is("toss") holds only with an animation present, so m_anim needs no test from here on. The
    // new-frame test keeps a frame that lasts several updates from throwing several sheets.
    if (m_anim->IsNewFrame() && m_anim->GetFrameIndex() == kTossFrame) ThrowSheet();
    if (m_anim->GetLoopsLeft() != 0) return;
    --m_tossCount;
    m_tossTimer = kTossPause;
    // "read" fills the pause; as it is not "toss", the sequence is started again when the timer
    // runs out.
    if (m_tossCount > 0) {
        Play("read", -1);
        return;
    }
    Play("idle", -1);
    if (m_talk) m_talk->m_enabled = true;
    ChooseDialogue();
}

void NPCBehaviorPercyScroll::Update(float dt) {
    m_sound.Update(dt);
    if (!m_npc) return;
    Move(dt);
    const bool talking = m_talk && m_talk->m_talking;
    if (talking) {
        m_wasTalking = 1;
        DialogueManager& dialogue = DialogueManager::Get();
        if (dialogue.HasTrigger(kExchangeTrigger) && !m_exchanged) {
            Exchange();
            dialogue.ClearTrigger();
        }
        // Tosses earned in this talk stay queued until it has ended.
        return;
    }
    if (m_wasTalking) {
        m_wasTalking = 0;
        // The met bit is set before the next line is chosen, or the introduction would be picked
        // again.
        ScrollSlot().uDialogueFlags |= kMetBit;
        if (m_tossCount == 0) Play("idle", -1);
        ChooseDialogue();
        // Talking stays off until Toss has finished the last sheet and switches it back on.
        if (m_tossCount > 0 && m_talk) m_talk->m_enabled = false;
    }
    if (m_tossCount > 0) {
        Toss(dt);
        return;
    }
    // Catches scrolls collected since the line was last chosen.
    if (Is("idle") && Waiting() > 0) ChooseDialogue();
}
