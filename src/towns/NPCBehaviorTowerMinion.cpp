/*
 * Ties a stage's progress bit to a one-time talk reward and a bit of uTowerFlags. The constructor
 * finds the stage through the spawn point's properties and prepares the line and the reward of the
 * coming talk; Update waits for that talk to end, switches to the later line, clears the reward
 * and records the bit. The static helpers need no minion object, which lets other characters use
 * them.
 */
#include "towns/NPCBehaviorTowerMinion.h"

#include <cstring>

#include "media/DialogueManager.h"
#include "qzAnimComponent.h"
#include "qzNotificationQueue.h"
#include "qzSpawnPoint.h"
#include "save/SaveManager.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

namespace {
// The two masks follow different orders, so neither can be derived from the other: lichyardClear
// tests progress bit 0x80 but sets 0x40, and plainsClear tests 0x1 but sets 0x100.
const NPCBehaviorTowerMinion::StageRow kStages[] = {
    {"haughtfenkeepClear", 0x2, 0x1},     {"lichyardClear", 0x80, 0x40},          {"lostcityClear", 0x8, 0x4},
    {"ironwhaleClear", 0x10, 0x8},        {"blasteryClear", 0x20, 0x10},          {"clockworktowerClear", 0x40, 0x20},
    {"flyingmachineClear", 0x4, 0x2},     {"strandedshipClear", 0x100, 0x80},     {"plainsClear", 0x1, 0x100},
};
// The plains minion still drops one gem at every later talk.
constexpr const char* kPlainsLine = "plainsMinion_01";
}  // namespace

uint32_t NPCBehaviorTowerMinion::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

const NPCBehaviorTowerMinion::StageRow* NPCBehaviorTowerMinion::FindStage(const char* appearOn) {
    if (!appearOn) return nullptr;
    for (const StageRow& row : kStages) {
        if (std::strcmp(row.appearOn, appearOn) == 0) return &row;
    }
    return nullptr;
}

bool NPCBehaviorTowerMinion::HiddenByStage(const qzSpawnPoint* point) {
    const StageRow* row = point ? FindStage(point->GetProperty("appearOn")) : nullptr;
    return row && !(Slot().uProgressFlags & row->progressBit);
}

void NPCBehaviorTowerMinion::TestAchievement() {
    // The mask is 0x1FFFF without bits 1, 3 and 5, which gives 0x1FFD5; flags of exactly 0x1FFD5
    // pass although those three minions were not talked to.
    if ((Slot().uTowerFlags & kCountedBits) != kCountedBits) return;
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievement, 0.0f);
}

void NPCBehaviorTowerMinion::SetRewardBit(uint32_t bit) {
    uint32_t& flags = Slot().uTowerFlags;
    if (flags & bit) return;
    flags |= bit;
    if (SaveManager::Exists()) SaveManager::Get()->RequestSave(true);
}

NPCBehaviorTowerMinion::NPCBehaviorTowerMinion(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    const qzSpawnPoint* point = npc ? npc->m_spawnPoint : nullptr;
    if (point && point->GetProperty("noReward")) m_rewardEnabled = 0;
    if (const StageRow* row = point ? FindStage(point->GetProperty("appearOn")) : nullptr) {
        if (Slot().uProgressFlags & row->progressBit) {
            m_rewardBit = row->rewardBit;
            if (m_rewardBit == kIronWhaleBit && npc->m_sprite) npc->m_sprite->m_localOffset.y = kIronWhaleLift;
        } else {
            npc->MarkDead();
        }
    }
    SetLine(point ? point->GetProperty("dialogInitial") : nullptr);
    // A non-zero m_rewardBit implies a non-null point, since the bit is taken from a row found
    // through it; the property lookup below relies on that.
    if (!m_rewardBit || !m_rewardEnabled || !talk) return;
    if (!(Slot().uTowerFlags & m_rewardBit)) {
        talk->m_moneyReward = kFirstTalkReward;
    } else if (const char* line = point->GetProperty("dialog"); line && std::strcmp(line, kPlainsLine) == 0) {
        talk->m_moneyReward = 1;
    }
}

void NPCBehaviorTowerMinion::Update(float) {
    if (!m_talk) return;
    if (m_talk->m_talking) {
        m_wasTalking = 1;
        return;
    }
    // m_wasTalking turns the end of a talk into a single event; without it the code below would
    // run on every idle frame with a finished dialogue.
    if (!m_wasTalking || !DialogueManager::Get().IsFinished()) return;
    m_wasTalking = 0;
    // A minion without a stage row keeps its initial line. The noReward property does not stop
    // this path: it withholds the gems, but the bit is still recorded.
    if (!m_rewardBit) return;
    SetLine(m_npc && m_npc->m_spawnPoint ? m_npc->m_spawnPoint->GetProperty("dialog") : nullptr);
    m_talk->m_moneyReward = 0;
    SetRewardBit(m_rewardBit);
    TestAchievement();
}
