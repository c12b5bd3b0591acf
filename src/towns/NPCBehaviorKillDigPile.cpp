/*
 * Decides once which line and animation the NPC settles on. Until m_done is set, each update tries
 * the verdict kept in the spawn point, then the state of the stage's pile spawn points, then the
 * results of the live piles. The first to answer goes through Settle, which ends the search.
 */
#include "towns/NPCBehaviorKillDigPile.h"

#include "objects/DigPile.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

uint32_t NPCBehaviorKillDigPile::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void NPCBehaviorKillDigPile::Settle(const char* line, const char* sequence, float speed, float memo) {
    if (m_talk) m_talk->SetOverrideKey(line, 1);
    if (m_npc->m_sprite) m_npc->m_sprite->Play(sequence, -1, speed);
    // A memo of 0 means nothing new to remember, so a stored verdict is not overwritten.
    if (m_spawnPoint && memo != 0.0f) m_spawnPoint->m_objectValues[1] = memo;
    m_done = 1;
}

bool NPCBehaviorKillDigPile::AllPilesUsed() const {
    const tqEnv* env = static_cast<const tqEnv*>(m_npc->GetEnv());
    // Without an environment or spawn manager the piles count as used up, the same answer as 0 ==
    // 0 for a stage that has none.
    if (!env || !env->m_pSpawnManager) return true;
    uint32_t piles = 0, used = 0;
    env->m_pSpawnManager->GetPoints().ForEach([&](const qzSpawnPoint* point) {
        if (point->m_objectType != kWatchedType) return;
        ++piles;
        if (point->m_record.m_state == kSpawnState_Gone) ++used;
    });
    return piles == used;
}

void NPCBehaviorKillDigPile::Update(float) {
    if (m_done || !m_npc) return;
    const float memo = m_spawnPoint ? m_spawnPoint->m_objectValues[1] : 0.0f;
    // This has to come before the pile tests, or a respawned NPC could reach another verdict.
    if (memo == kMemoWatching) return Settle(kWatchingLine, "watching", 1.0f, 0.0f);
    if (memo == kMemoCelebrating) return Settle(kCelebratingLine, "celebrate", 1.3f, 0.0f);
    if (AllPilesUsed()) {
        const char* line = m_spawnPoint ? m_spawnPoint->GetProperty("dialogEvent") : nullptr;
        return Settle(line, "celebrate", 1.0f, 0.0f);
    }
    qzAnimComponent* sprite = m_npc->m_sprite;
    const bool idle = sprite && sprite->IsSequence("idle");
    tqEnv* env = static_cast<tqEnv*>(m_npc->GetEnv());
    qzEntity* found[kMaxPiles] = {};
    const uint32_t count = env ? env->GetEntitiesByType(kWatchedType, found, kMaxPiles) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* pile = static_cast<const DigPile*>(found[i]);
        // Result 1 is tested first, so it wins if a pile has both set.
        if (pile->m_results[1]) return Settle(kWatchingLine, "watching", 1.0f, kMemoWatching);
        if (pile->m_results[0]) return Settle(kCelebratingLine, "celebrate", 1.3f, kMemoCelebrating);
        // Health below or above the full value marks a pile as touched; asking for idle keeps the
        // watching loop from restarting.
        if (pile->m_combat.m_health != DigPile::kMaxHealth && idle) {
            sprite->Play("watching", -1, 1.0f);
            break;
        }
    }
    if (sprite && sprite->IsSequence("watching") && env && env->m_pPlayer[0]) {
        m_npc->FaceDirection(env->m_pPlayer[0]->GetPosition().x - m_npc->GetPosition().x);
    }
}
