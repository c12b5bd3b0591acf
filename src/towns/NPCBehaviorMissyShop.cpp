/*
 * Runs a hint seller who is either a shop keeper or an actor in the ending. The constructor picks
 * her line and pose, and the game state decides whether she starts in the shop or pacing. The shop
 * state waits for a talk to end and records it in the save. Pacing, running off and jumping follow
 * one another without a way back, all measured from the home position taken at construction.
 */
#include "towns/NPCBehaviorMissyShop.h"

#include <cmath>

#include "hud/ShopMenu.h"
#include "save/SaveData.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

uint32_t NPCBehaviorMissyShop::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorMissyShop::NPCBehaviorMissyShop(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    ChooseDialogue();
    UpdatePose();
    // Both the pacing range and the take-off point are measured from here.
    if (npc) m_home = npc->GetPosition();
    if (qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_START) m_state = kState_Pacing;
}

void NPCBehaviorMissyShop::ChooseDialogue() {
    if ((Slot().uDialogueFlags & kMetBit) == 0) {
        m_introPending = 1;
        SetLine("banterMissyIntro_01");
    } else {
        SetLine("banterMissyShop_01");
    }
}

void NPCBehaviorMissyShop::Play(const char* sequence) {
    if (m_npc && m_npc->m_sprite && !m_npc->m_sprite->IsSequence(sequence)) m_npc->m_sprite->Play(sequence, -1);
}

// Excited while a cleared stage still hides its ticket, on a first play-through only.
void NPCBehaviorMissyShop::UpdatePose() {
    const SaveSlotRecord& slot = Slot();
    if (slot.uGameCompleteCount == 0) {
        for (const Hint& hint : kHints) {
            // A hint counts when its stage is cleared and its ticket is missing: for {4, 2},
            // progress bit 2 is set and ticket bit 4 is clear. One such hint is enough.
            if ((slot.uMealTicketCollected & (1u << hint.ticketBit)) == 0 && (slot.uProgressFlags & (1u << hint.stageBit))) {
                if (m_npc && m_npc->m_sprite) m_npc->m_sprite->SetSequence("excited");
                return;
            }
        }
    }
    Play("idle");
}

void NPCBehaviorMissyShop::Update(float dt) {
    if (!m_npc) return;
    qzVec3 position = m_npc->GetPosition();
    if (m_state == kState_Jumping) {
        // Half the acceleration goes in before the move and half after, so the arc does not depend
        // on the frame length.
        m_velocity += m_acceleration * (0.5f * dt);
        position += m_velocity * dt;
        m_npc->SetPosition(position);
        m_velocity += m_acceleration * (0.5f * dt);
    }
    switch (m_state) {
        case kState_Shop:
            if (m_talk && m_talk->m_talking) {
                m_wasTalking = 1;
            } else if (m_wasTalking) {
                // Reached once per talk, on the first update after it ends.
                m_wasTalking = 0;
                SaveSlotRecord& slot = Slot();
                if ((slot.uDialogueFlags & kBoughtBit) == 0 && m_talk && m_talk->m_shop &&
                    m_talk->m_shop->GetPurchaseCount() > 0) {
                    slot.uDialogueFlags |= kBoughtBit;
                }
                // Must be set before ChooseDialogue, which reads it to move from the introduction
                // to the shop line.
                slot.uDialogueFlags |= kMetBit;
                ChooseDialogue();
            }
            break;
        case kState_Pacing: {
            Play("run");
            position.x += m_npc->ApplyFacing(kPaceSpeed * dt);
            m_npc->SetPosition(position);
            m_flipTimer -= dt;
            // The timer starts at 0, so she turns on the first update. Later dashes last 0.1 to
            // 0.2 seconds, 1.2 to 2.4 units at her pacing speed, unless the range cuts them short.
            if (std::fabs(m_home.x - position.x) > kPaceRange || m_flipTimer <= 0.0f) {
                if (m_npc->IsFacingLeft()) m_npc->FaceRight();
                else m_npc->FaceLeft();
                m_flipTimer = qzRandomRange(0.1f, 0.2f);
            }
            qzEnv* env = m_npc->GetEnv();
            const qzVec3 point(position.x, position.y + kViewLift, position.z);
            if (env && env->m_camera && env->m_camera->IsRectInView(point, -kViewInset, -kViewInset)) {
                m_state = kState_RunningOff;
            }
            break;
        }
        case kState_RunningOff:
            m_npc->FaceRight();
            position.x += kRunSpeed * dt;
            m_npc->SetPosition(position);
            // With home at x 100 she takes off once past 109.6.
            if (position.x > m_home.x + kRunOffRange) {
                m_state = kState_Jumping;
                m_velocity = qzVec3(8.0f, 20.0f, 0.0f);
                m_acceleration = qzVec3(0.0f, -64.0f, 0.0f);
                if (m_npc->m_sprite) m_npc->m_sprite->m_localOffset.z = -4.0f;
            }
            break;
        // From 20 upwards at -64 she peaks after about 0.31 seconds; the falling sequence starts
        // at a speed of -4, after 0.375 seconds.
        case kState_Jumping: Play(m_velocity.y <= kFallingSpeed ? "jumpFall" : "jumpRise"); break;
        default: break;
    }
}
