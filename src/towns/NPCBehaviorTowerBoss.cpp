/*
 * Sets up one stage master from a table row, then watches his talk and his idle animation. The
 * constructor settles what depends on the index: bank, palette, reward bit and line; an index
 * outside the table leaves the character hidden, mute and marked dead. Update latches a running
 * talk in m_wasTalking and, once the dialogue has finished, hands the reward bit to
 * NPCBehaviorTowerMinion, which stores it and tests the achievement.
 */
#include "towns/NPCBehaviorTowerBoss.h"

#include "media/AssetManager.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "save/BodySwap.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorTowerMinion.h"
#include "towns/NPCTalkComponent.h"

const NPCBehaviorTowerBoss::MasterRow NPCBehaviorTowerBoss::kMasterRows[kMasters] = {
    {0x200, "zavodudovBoss_01"},      {0x800, "lostcityBoss_01"},      {0x1000, "ironwhaleBoss_01"},
    {0x2000, "blasteryBoss_01"},      {0x4000, "clockworktowerBoss_01"}, {0x400, "flyingmachineBoss_01"},
    {0x8000, "strandedshipBoss_01"},  {0x10000, "lichyardBoss_01"},
};

uint32_t NPCBehaviorTowerBoss::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

int32_t NPCBehaviorTowerBoss::PickedMaster() {
    return AssetManager::Exists() ? AssetManager::Get()->GetTowerEatingVariant() : -1;
}

NPCBehaviorTowerBoss::NPCBehaviorTowerBoss(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim)
    : NPCBehaviorTowerBoss(npc, talk, anim, PickedMaster()) {}

NPCBehaviorTowerBoss::NPCBehaviorTowerBoss(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, int32_t master)
    : NPCShopKeeper(npc, talk), m_anim(anim) {
    // Bad indices fold to -1, so a sign test is enough before indexing kMasterRows: 7 is the last
    // valid row and 8 becomes -1.
    m_master = master >= 0 && master < kMasters ? master : -1;
    if (m_master < 0) {
        if (m_anim) m_anim->SetVisible(false);
        if (m_talk) m_talk->m_enabled = false;
        npc->MarkDead();
    } else {
        m_timeOut = qzRandomRange(kTimeOutMin, kTimeOutMax);
        if (m_anim) {
            const char* bank = AssetManager::GetTowerEatingPath(m_master);
            qzTexture* palette = nullptr;
            // Row 7 keeps its bank path and asks for a palette; the other rows pass their path
            // through the body-swap remap and a null palette.
            if (m_master == kMasters - 1) {
                palette = PaletteManager::Exists() ? PaletteManager::Get()->GetPalette(kPaletteOfLast, false) : nullptr;
            } else {
                bank = BodySwap::RemapAnimBankPathByName(bank);
            }
            m_anim->SetAnb(bank, palette);
            m_anim->Play("idle", -1, 1.0f);
        }
        m_rewardBit = kMasterRows[m_master].rewardBit;
        ChooseDialogue();
    }
    if (m_anim) {
        m_anim->m_sprite.m_depthBias = kSpriteDepth;
        m_anim->m_localOffset.z = kLocalZ;
    }
}

void NPCBehaviorTowerBoss::ChooseDialogue() {
    if (m_master >= 0) SetLine(kMasterRows[m_master].line);
}

void NPCBehaviorTowerBoss::Update(float dt) {
    if (!m_talk) return;
    if (m_talk->m_talking) {
        m_wasTalking = 1;
        // m_reacted limits the reaction to one play per talk; it is cleared when the dialogue has
        // finished.
        if (!m_reacted && m_anim && m_anim->HasSequence("react")) {
            m_reacted = 1;
            m_anim->Play("react", 1, 1.0f, true);
        }
    } else if (m_wasTalking && DialogueManager::Get().IsFinished()) {
        m_wasTalking = 0;
        m_reacted = 0;
        // The bit goes in before the test, so the talk that completes the set can unlock the
        // achievement at once. On a repeat talk SetRewardBit finds the bit set and asks for no
        // save.
        if (m_rewardBit) NPCBehaviorTowerMinion::SetRewardBit(m_rewardBit);
        NPCBehaviorTowerMinion::TestAchievement();
    }
    if (!m_anim) return;
    // The countdown runs in idle alone, so a reaction pauses it. A new delay of 10 to 20 is drawn
    // even when the bank has no timeOut sequence.
    if (m_timeOut > 0.0f && m_anim->IsSequence("idle")) {
        m_timeOut -= dt;
        if (m_timeOut <= 0.0f) {
            if (m_anim->HasSequence("timeOut")) m_anim->Play("timeOut", 1, 1.0f, false);
            m_timeOut = qzRandomRange(kTimeOutMin, kTimeOutMax);
        }
    }
    if (m_anim->GetLoopsLeft() == 0 && !m_anim->IsSequence("idle")) m_anim->Play("idle", -1, 1.0f);
}
