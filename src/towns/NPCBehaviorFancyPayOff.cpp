/*
 * Settles whether a paid townsperson is in town. The constructor and Update ask the same Leaves():
 * true at the start marks the NPC dead, true later sends it walking.
 */
#include "towns/NPCBehaviorFancyPayOff.h"

#include <cstdlib>

#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kStoryBit = 1u << 29;
constexpr int32_t kArrivalFive = 5;
}  // namespace

uint32_t NPCBehaviorFancyPayOff::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

uint32_t NPCBehaviorFancyPayOff::PaymentBit(const char* index) {
    const int32_t i = index ? std::atoi(index) : 0;
    // "3" gives 0x10 << 2, which is 0x40; a null, non-numeric or out-of-range index gives 0.
    return i >= 1 && i <= 3 ? 0x10u << (i - 1) : 0u;
}

NPCBehaviorFancyPayOff::NPCBehaviorFancyPayOff(NPC* npc, qzSpawnPoint* point, NPCTalkComponent* talk)
    : m_npc(npc), m_talk(talk), m_bit(PaymentBit(point ? point->GetProperty(kIndexProperty) : nullptr)) {
    if (m_npc && Leaves()) m_npc->m_flags |= kEntityFlag_Dead;
}

bool NPCBehaviorFancyPayOff::Leaves() const {
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const int32_t arrival = SessionManager::Get()->m_arrivalValue;
    // For this player type, arrival 0 never counts as away, and arrival 5 counts only once the
    // story bit is set.
    const bool alchemistAway = slot.uPlayerType == PLAYERTYPE_PLAGUE && arrival != 0 &&
                              ((slot.uDialogueFlags & kStoryBit) != 0 || arrival != kArrivalFive);
    return alchemistAway || (slot.uDialogueFlags & m_bit) == m_bit;
}

void NPCBehaviorFancyPayOff::Update(float) {
    // An NPC already walking straight gets no second order, and the open dialogue finishes first.
    if (!m_npc || m_npc->m_straightWalker || !Leaves() || !DialogueManager::Get().IsFinished()) return;
    m_npc->SetWalkAnims(qzVec3(1.0f, 0.0f, 0.0f), kWalkOffSpeed);
}
