#pragma once
// A defeated stage master eating at the tower hub's table ("towerBoss"): the asset manager picks one master per
// visit (none before a stage is cleared). Talking to him the first time sets his bit of uTowerFlags, which counts
// toward the tower's achievement; he pays nothing. Now and then he plays his time-out.
#include <cstdint>

#include "towns/NPCShopKeeper.h"

class qzAnimComponent;

class NPCBehaviorTowerBoss : public NPCShopKeeper {
public:
    static constexpr int32_t kMasters = 8;
    static constexpr float kTimeOutMin = 10.0f, kTimeOutMax = 20.0f;
    static constexpr float kSpriteDepth = 4.3f, kLocalZ = 4.0f;
    static constexpr int32_t kPaletteOfLast = 545;  // the last master's bank takes its own palette

    struct MasterRow {
        uint32_t rewardBit;
        const char* line;
    };
    static const MasterRow kMasterRows[kMasters];

    // The master the asset manager picked for this visit.
    NPCBehaviorTowerBoss(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim);
    // The given master (-1 or out of range: none).
    NPCBehaviorTowerBoss(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, int32_t master);
    static int32_t PickedMaster();
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // The master's line starts every talk.
    void ChooseDialogue();

    qzAnimComponent* m_anim;
    uint32_t m_rewardBit = 0;
    uint8_t m_wasTalking = 0;
    uint8_t m_reacted = 0;
    float m_timeOut = 0.0f;
    int32_t m_master = -1;
};
