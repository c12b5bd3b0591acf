/*
 * Decides when a talk opens whether it will be a refill, and hands the potion over when that talk
 * ends. m_rewardPending carries the decision from Open to OnTalkEnded. The save keeps a copy of
 * the progress flags from the last refill, and a difference from it is what earns the next one.
 */
#include "towns/NPCBehaviorRecruitReward.h"

#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "save/SaveData.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorRecruitReward::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorRecruitReward::NPCBehaviorRecruitReward(NPC* npc, NPCTalkComponent* talk)
    : NPCBehaviorHearAll(npc, talk, &SaveSlotRecord::uMaryLinesHeard) {}

void NPCBehaviorRecruitReward::Open() {
    const SaveSlotRecord& slot = Slot();
    // Exclusive-or leaves the bits that changed since the last refill: 0b0111 now against 0b0011
    // then gives 0b0100. Bits above the low twelve are masked out and earn nothing.
    const bool cleared = ((slot.uProgressFlags ^ slot.uProgressFlagsRecruitReward) & kStageBits) != 0;
    if (slot.uPlayerPotion < ItemPickup::GetHealthBagCapacity(slot) && cleared) {
        SetLine(kRefillLine);
        m_rewardPending = 1;
        return;
    }
    NPCBehaviorHearAll::Open();
}

// The refill goes straight to player 0, who holds it up. The refill talk is none of her numbered lines: it marks
// none of them heard.
bool NPCBehaviorRecruitReward::OnTalkEnded() {
    if (!m_rewardPending) return true;
    m_rewardPending = 0;
    SaveSlotRecord& slot = Slot();
    // Taking the copy here uses up the cleared stages, so a further refill needs another change in
    // the stage bits.
    slot.uProgressFlagsRecruitReward = slot.uProgressFlags;
    tqEnv* env = m_npc ? static_cast<tqEnv*>(m_npc->GetEnv()) : nullptr;
    Player* player = env ? env->m_pPlayer[0] : nullptr;
    if (!env || !player) return false;
    auto* potion = new ItemPickup(env, nullptr, player->GetPosition(), kPotionItem);
    potion->m_value = 0;
    qzEntity::AddChild(env->GetRootEntity(), potion);
    if (potion->OnCollected(player) && potion->GetState() != ItemPickup::kStateShownCollected) {
        potion->SetItemState(ItemPickup::kStateShownCollected);
    }
    player->m_jumpBuffer = 0;
    player->m_stateFlags = kHoldItemFlags;
    if (player->GetState() != kHoldItemState) player->RequestState(kHoldItemState);
    m_talk->m_sound.Play(0, kSoundRefill);
    return false;
}
