/*
 * Polls the slot's ticket bits 3 to 5 (0x38) and, once all are set, swaps the line a single time.
 */
#include "towns/NPCBehaviorShopMealTicket.h"

#include "save/SaveData.h"

uint32_t NPCBehaviorShopMealTicket::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void NPCBehaviorShopMealTicket::Update(float) {
    if (m_soldOut || (Slot().uMealTicketCollected & kSoldTickets) != kSoldTickets) return;
    SetLine("NPC_caprimage_soldout");
    m_soldOut = 1;
}
