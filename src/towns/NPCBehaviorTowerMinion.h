#pragma once
// A stage master's minion in the tower hub ("towerMinion"): shown once its stage is cleared, it pays 600 gems at
// the end of the first talk and sets its bit of uTowerFlags; later talks use its ordinary line. The bits of the
// tower's minions and masters together unlock an achievement. The stage table and that test serve the patrons
// and the master too.
#include <cstdint>

#include "towns/NPCShopKeeper.h"

class qzSpawnPoint;

class NPCBehaviorTowerMinion : public NPCShopKeeper {
public:
    static constexpr uint16_t kFirstTalkReward = 600;
    static constexpr uint32_t kAchievement = 77;
    // Bits 0..16 of uTowerFlags are counted, except the minions of these three stages.
    static constexpr uint32_t kCountedBits = 0x1FFFFu & ~0x2Au;
    static constexpr uint32_t kIronWhaleBit = 0x8;
    static constexpr float kIronWhaleLift = 0.8f;

    struct StageRow {
        const char* appearOn;
        uint32_t progressBit;  // uProgressFlags: the stage is cleared
        uint32_t rewardBit;    // uTowerFlags: its minion was talked to
    };
    // The row of an "appearOn" value; null for a value that names no stage.
    static const StageRow* FindStage(const char* appearOn);
    // Whether the point's "appearOn" names a stage not yet cleared (its character stays hidden).
    static bool HiddenByStage(const qzSpawnPoint* point);
    // Unlocks the achievement once every counted bit is set.
    static void TestAchievement();
    // Sets a reward bit the first time, asking for a save.
    static void SetRewardBit(uint32_t bit);

    NPCBehaviorTowerMinion(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint32_t m_rewardBit = 0;
    uint8_t m_wasTalking = 0;
    uint8_t m_rewardEnabled = 1;
};
