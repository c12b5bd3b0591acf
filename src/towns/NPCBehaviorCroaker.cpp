/*
 * Keeps a joke teller's progress in the save and, once its lines are all heard, switches the talk
 * to random order.
 */
#include "towns/NPCBehaviorCroaker.h"

#include "qzNotificationQueue.h"
#include "save/SaveData.h"
#include "towns/NPCBehaviorHearAll.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorCroaker::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorCroaker::NPCBehaviorCroaker(NPC* npc, NPCTalkComponent* talk, uint8_t variant)
    : NPCShopKeeper(npc, talk), m_variant(variant) {}

void NPCBehaviorCroaker::Update(float) {
    SaveSlotRecord& slot = Slot();
    // A reference, so marking a line changes the save record itself. Each variant has its own
    // field, and the two do not share progress.
    uint32_t& heard = m_variant ? slot.uCroakerLinesHeard2 : slot.uCroakerLinesHeard;
    if (m_firstUpdate) {
        m_firstUpdate = 0;
        NPCBehaviorHearAll::OpenWithFirstUnheard(m_talk, heard);
    }
    if (!m_talk->m_postAnimPlaying) return;
    if (!NPCBehaviorHearAll::MarkHeard(heard, m_talk->m_dialogIndex, m_talk->m_keyCount)) return;
    m_talk->m_order = NPCTalkComponent::kOrder_Random;
    if (m_variant == 0) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievement, kAchievementDelay);
    }
}
