// What the alchemist's equipped arcana costs and whether the reaper can pay for his current relic: the meter
// looks of the HUD read both.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "PlayerFixture.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/VorozerOstrel.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"

namespace hero_magic_cost_test {

class HeroMagicCostTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        player_test::WriteHeroFiles(*m_folder);
        // The active record is shared state returned by reference. The copy has to be taken before
        // the next line overwrites it with a default record, and TearDown puts it back.
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        SessionManager::Get()->Reset();
        // Built after the device, the hero files and the clean session, and released first in
        // TearDown, before the base class takes its own part down.
        m_env = std::make_unique<tqEnv>(kGameStateMode_Stage);
        m_env->m_camera = &m_camera;
    }
    void TearDown() override {
        m_env.reset();
        ClearNameCodes();
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        qzRenderTestEnv::TearDown();
    }
    // The session's reset keeps the name codes.
    static void ClearNameCodes() {
        std::fill(std::begin(SessionManager::Get()->m_nameCodes), std::end(SessionManager::Get()->m_nameCodes), 0);
    }
    SaveSlotRecord m_savedRecord;
    qzGameCamera m_camera;
    std::unique_ptr<tqEnv> m_env;
};

TEST_F(HeroMagicCostTest, ArcanaCostByItemNameCodeOutfitAndFreeMagic) {
    struct Case {
        uint32_t item;
        uint8_t armour;
        int32_t code;  // a name code to switch on, -1 none
        bool freeMagic;
        int32_t cost;
    };
    // The cap of outfit 6 only ever lowers a cost: 75 becomes 25, while 20 stays 20. A matching
    // name code or free magic brings the cost to 0, whatever the item's price.
    const Case cases[] = {
        {90, 1, -1, false, 25}, {91, 1, -1, false, 73}, {92, 1, -1, false, 25}, {93, 1, -1, false, 60},
        {94, 1, -1, false, 25}, {95, 1, -1, false, 50}, {96, 1, -1, false, 75}, {97, 1, -1, false, 20},
        {98, 1, -1, false, 10},
        {0, 1, -1, false, 0},    // nothing equipped
        {89, 1, -1, false, 0},   // a burst is no arcana
        {96, 6, -1, false, 25},  // outfit 6 caps dear arcana at 25
        {97, 6, -1, false, 20},
        {91, 1, 7, false, 0},    // its own name code frees it
        {91, 1, 10, false, 73},  // another arcana's code does not
        {96, 6, 9, false, 0},
        {93, 1, -1, true, 0},
    };
    PlagueOstrel alchemist(m_env.get(), nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    for (const Case& c : cases) {
        // Codes would otherwise carry over between rows. Code 7 left on from one row would make
        // item 91 free in the next, which expects the full 73.
        ClearNameCodes();
        if (c.code >= 0) SessionManager::Get()->SetNameCode(uint32_t(c.code), true);
        // The hero is built once, before the loop, so the cost has to be read from the record on
        // every call. Entry 4 holds the arcana.
        SaveManager::Get()->GetActiveRecord().rPlayerEquipment[4] = c.item;
        alchemist.m_armour = c.armour;
        alchemist.m_infiniteMagic = c.freeMagic ? 1 : 0;
        EXPECT_EQ(alchemist.GetArcanaCost(), c.cost) << "item " << c.item << " armour " << int(c.armour) << " code "
                                                     << c.code << " free " << c.freeMagic;
    }
}

TEST_F(HeroMagicCostTest, ReaperRelicAffordabilityByDarknessOrHealth) {
    // Slot 13 costs 10, slot 20 costs 25, slot 21 costs 20, slot 14 costs 10.
    struct Case {
        const char* name;
        uint8_t combinedMeter;
        int32_t slot;
        uint8_t magic;
        float health;
        bool freeMagic;
        bool unaffordable;
    };
    // With meter 0 the darkness is compared with the cost: 9 is short of 10, and exactly 10 is
    // enough. With meter 1 slots 20 and 21 are paid in health instead, so 24.5 is short of 25 even
    // with 100 magic. Free magic overrides both.
    const Case cases[] = {
        {"darkness short", 0, 13, 9, 20.0f, false, true},
        {"darkness enough", 0, 13, 10, 1.0f, false, false},
        {"darkness short, magic free", 0, 13, 0, 1.0f, true, false},
        {"alternate: slot 20 with too little health", 1, 20, 100, 24.5f, false, true},
        {"alternate: slot 20 with enough health", 1, 20, 0, 25.0f, false, false},
        {"alternate: slot 21 with too little health", 1, 21, 100, 19.0f, false, true},
        {"alternate: slot 20, magic free", 1, 20, 0, 1.0f, true, false},
        {"alternate: other slots are never short", 1, 14, 0, 1.0f, false, false},
    };
    VorozerOstrel reaper(m_env.get(), nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    for (const Case& c : cases) {
        // One reaper serves all rows, so each row writes all five fields and nothing is left over
        // from the row before.
        reaper.m_combinedMeter = c.combinedMeter;
        reaper.m_subWeapon = c.slot;
        reaper.m_magic = c.magic;
        reaper.m_combat.m_health = c.health;
        reaper.m_infiniteMagic = c.freeMagic ? 1 : 0;
        EXPECT_EQ(reaper.IsCurioUnaffordable(), c.unaffordable) << c.name;
    }
}

}  // namespace hero_magic_cost_test
