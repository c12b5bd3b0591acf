/*
 * Looks up the owner's node, its linked node and the room anew on each update, then shifts the
 * owner once by the room's offset and afterwards moves it by the room's velocity.
 */
#include "objects/MovingRoomRider.h"

#include "objects/MovingRoom.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzSpawnPoint.h"

void MovingRoomRider::Update(float) {
    const qzSpawnPoint* node = m_pNode ? m_pNode : m_pOwnerEntity ? m_pOwnerEntity->m_spawnPoint : nullptr;
    const qzSpawnPoint* parent = node ? node->m_linkedPoint : nullptr;
    qzEntity* entity = parent ? parent->m_entity : nullptr;
    if (!entity || entity->m_objectType != OBJECTTYPE_MOVING_ROOM) return;
    const auto* room = static_cast<const MovingRoom*>(entity);
    // Reached only once a room was found, so a room that appears late still gives its offset
    // first.
    if (m_firstUpdate) {
        m_pOwnerEntity->SetPosition(m_pOwnerEntity->GetPosition() + room->m_offset);
        m_firstUpdate = false;
    } else {
        m_pOwnerEntity->Move(room->m_velocity);
    }
}
