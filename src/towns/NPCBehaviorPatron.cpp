/*
 * Does its setting up in the constructor and nothing after it: the talk is switched off, the cull
 * mode comes from the spawn kind, the sprite gets its depth, and a character hidden by the stage
 * check is marked dead. Update is empty, so a change in the save during the visit has no effect
 * here.
 */
#include "towns/NPCBehaviorPatron.h"

#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorTowerMinion.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorPatron::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

int32_t NPCBehaviorPatron::CullModeForKind(uint32_t kind) {
    switch (kind) {
    case 3: return 0;
    case 4: case 11: case 12: return 2;
    case 5: case 6: return 1;
    case 7: case 8: return 5;
    default: return -1;
    }
}

NPCBehaviorPatron::NPCBehaviorPatron(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    if (talk) talk->m_enabled = false;
    const qzSpawnPoint* point = npc->m_spawnPoint;
    if (point) {
        const int32_t cull = CullModeForKind(point->m_record.m_kind);
        if (cull >= 0) npc->m_cullMode = cull;
    }
    // Without "d" the local offset still gets kDefaultDepth, 1.8, but the sprite's depth bias
    // keeps the value it had.
    const bool hasDepth = point && point->GetProperty("d");
    const float depth = hasDepth ? point->GetPropertyFloat("d") : kDefaultDepth;
    if (qzAnimComponent* sprite = npc->m_sprite) {
        sprite->m_sprite.m_underHud = 1;
        if (hasDepth) sprite->m_sprite.m_depthBias = depth;
        sprite->m_localOffset.z = depth;
    }
    if (NPCBehaviorTowerMinion::HiddenByStage(point)) npc->MarkDead();
}
