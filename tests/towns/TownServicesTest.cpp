// What the scenes and the save-slot card call of the town characters: an NPC found by its spawn name, its
// signal and its walk off, and the counts of song sheets.
#include <gtest/gtest.h>

#include "save/SaveData.h"
#include "stage/tqEnv.h"
#include "towns/LuanNPC.h"
#include "towns/NPC.h"
#include "towns/SongScroll.h"
#include "qzHashString.h"
#include "qzLevelProperty.h"
#include "qzSpawnPoint.h"

namespace town_services_test {

TEST(TownServicesTest, SheetCountsTakeBitsZeroToFortySixOfTheirOwnMask) {
    SaveSlotRecord record;
    record.uSongScrollsCollected = 0x3;
    // Bits 0, 5 and 46 count; the alchemist's songs from bit 47 on do not.
    record.uSongScrollsTurnedIn = (uint64_t(1) << 0) | (uint64_t(1) << 5) | (uint64_t(1) << 46) | (uint64_t(1) << 47) |
                                  (uint64_t(1) << 63);
    EXPECT_EQ(SongScroll::CountCollected(record), 2u);
    EXPECT_EQ(SongScroll::CountPlayed(record), 3u);
    EXPECT_EQ(SongScroll::CountUnplayed(record), 1u) << "bit 0 is handed in, bit 1 is not";
}

TEST(TownServicesTest, AnNpcIsNamedByItsSpawnNameAndWalksOffFacingItsWay) {
    tqEnv env{0};
    const qzLevelProperty properties[] = {{qzHashString(NPC::kNameProperty), "bard"}};
    qzSpawnPoint point;
    point.m_properties = properties;
    point.m_propertyCount = 1;
    NPC* npc = new NPC(&env, &point, qzVec3(2.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
    qzEntity::AddChild(env.GetRootEntity(), npc);
    EXPECT_TRUE(npc->IsNamed("bard"));
    EXPECT_FALSE(npc->IsNamed("bar"));
    EXPECT_FALSE(npc->IsNamed(nullptr));
    NPC* unnamed = new NPC(&env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
    qzEntity::AddChild(env.GetRootEntity(), unnamed);
    EXPECT_FALSE(unnamed->IsNamed("bard"));

    npc->WalkOff(-0.2f, 1.0f, 0.0f, 2.0f);
    EXPECT_TRUE(npc->IsFacingLeft());
    EXPECT_EQ(npc->m_cullMode, 0);
    EXPECT_FLOAT_EQ(npc->GetWalkOffSpeed(), -7.5f);
    npc->Update(0.5f);
    EXPECT_FLOAT_EQ(npc->GetPosition().x, 2.0f - 3.75f);
    EXPECT_FLOAT_EQ(npc->GetPosition().y, 0.0f);
}

TEST(TownServicesTest, LuanRunsToItsTarget) {
    tqEnv env{0};
    LuanNPC* luan = new LuanNPC(&env, nullptr, qzVec3());
    qzEntity::AddChild(env.GetRootEntity(), luan);
    luan->SetTargetPosition(4.0f, -1.0f, 0.0f);
    EXPECT_TRUE(luan->m_move);
    EXPECT_FALSE(luan->m_roam);
    EXPECT_FLOAT_EQ(luan->GetTargetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(luan->GetTargetPosition().y, -1.0f);
}

}  // namespace town_services_test
