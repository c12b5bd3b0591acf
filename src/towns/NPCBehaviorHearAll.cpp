/*
 * Picks which numbered line a talker opens with and records each one heard as a bit in a save
 * word. The first Update chooses the opening line; after that, each talk's end marks its line, and
 * completing the set switches the order to random.
 */
#include "towns/NPCBehaviorHearAll.h"

#include "qzAssert.h"
#include "save/SaveData.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorHearAll::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorHearAll::NPCBehaviorHearAll(NPC* npc, NPCTalkComponent* talk, HeardField heard)
    : NPCShopKeeper(npc, talk), m_heard(heard) {}

void NPCBehaviorHearAll::OpenWithFirstUnheard(NPCTalkComponent* talk, uint32_t heard) {
    const int32_t tracked = talk->m_keyCount < kTrackedLines ? talk->m_keyCount : kTrackedLines;
    for (int32_t i = 0; i < tracked; ++i) {
        if (!((heard >> i) & 1u)) {
            talk->SelectDialog(i);
            return;
        }
    }
    talk->m_order = NPCTalkComponent::kOrder_Random;
    talk->NextDialog(1);
}

bool NPCBehaviorHearAll::MarkHeard(uint32_t& heard, int32_t index, int32_t keyCount) {
    if (index < 0) return false;
    if (index >= kTrackedLines) {
        static bool logged = false;
        if (!logged) qzLog("NPC lines: line %d is past the %d a character remembers; it is not marked\n", index, kTrackedLines);
        logged = true;
        return false;
    }
    const uint32_t bit = 1u << index;
    // A repeated line returns false, so completion is reported once, by the line that fills the
    // last gap.
    if (heard & bit) return false;
    heard |= bit;
    const int32_t tracked = keyCount < kTrackedLines ? keyCount : kTrackedLines;
    // Three lines give the mask 111 in binary. Shifting a 32-bit value by 32 is undefined, hence
    // the separate case.
    const uint32_t all = tracked >= 32 ? 0xFFFFFFFFu : (1u << tracked) - 1u;
    return (heard & all) == all;
}

void NPCBehaviorHearAll::Open() { OpenWithFirstUnheard(m_talk, Slot().*m_heard); }

void NPCBehaviorHearAll::Update(float) {
    // Open is virtual; called from the constructor it would not reach a derived class's override.
    if (m_firstUpdate) {
        m_firstUpdate = 0;
        Open();
    }
    const bool talking = m_talk->m_talking;
    if (m_wasTalking && !talking) {
        if (OnTalkEnded() && MarkHeard(Slot().*m_heard, m_talk->m_previousIndex, m_talk->m_keyCount)) {
            m_talk->m_order = NPCTalkComponent::kOrder_Random;
            m_talk->NextDialog(1);
        }
    }
    m_wasTalking = talking ? 1 : 0;
}
