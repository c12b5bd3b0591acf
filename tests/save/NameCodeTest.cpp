/*
 * Checks the name codes from their table to their effect on a running session. A player's name is
 * matched by its hash, the edition decides whether the code found may be used, and a code can be a
 * bundle that brings in others. Choosing a save slot takes the hash stored there, rebuilds the
 * session's flags from it and switches the notification queue off while a code applies. The
 * edition, the session and the save slots are shared state, so tests set what they need before
 * they act.
 */
#include "save/NameCode.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/Game.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzHashString.h"
#include "qzNotificationQueue.h"

TEST(NameCodeTest, TableHoldsEveryCodeWithItsCategoryAndTextHash) {
    const NameCode::Row* table = NameCode::GetTable();
    std::map<int32_t, int> categories;
    std::set<uint32_t> hashes;
    // Hashes must be non-zero, because FindByHash(0) answers -1, and distinct, because a hash has
    // to lead to a single code. The category counts below add up to 395, which must equal kCount,
    // so a new code means changing one of them.
    for (int32_t id = 0; id < NameCode::kCount; ++id) {
        ++categories[table[id].category];
        EXPECT_NE(table[id].hash, 0u) << "id " << id;
        EXPECT_EQ(table[id].hash, qzHashString(NameCode::GetText(id))) << "id " << id;
        hashes.insert(table[id].hash);
    }
    EXPECT_EQ(hashes.size(), size_t(NameCode::kCount)) << "every text names one code";
    EXPECT_EQ(categories, (std::map<int32_t, int>{{0, 339}, {1, 3}, {2, 4}, {3, 27}, {4, 1}, {5, 1}, {6, 20}}));
    EXPECT_EQ(table[210].category, 3);
    EXPECT_EQ(table[390].category, 6);
    EXPECT_EQ(table[392].category, 5);
}

TEST(NameCodeTest, LookupsFindOnlyTheCodesTheEditionAllows) {
    const struct {
        int32_t edition;
        int32_t id;
        bool found;
    } cases[] = {
        {kEdition_First, 100, true},      {kEdition_First, 210, false},   {kEdition_Alchemist, 210, true},
        {kEdition_First, 334, false},     {kEdition_All, 334, true},      {kEdition_First, 239, false},
        {kEdition_Reaper, 239, true},     {kEdition_All, 204, false},     {kEdition_All, 200, false},
        {kEdition_All, 392, false},       {kEdition_All, 393, false},     {kEdition_All, 391, true},
    };
    for (const auto& c : cases) {
        // The edition is global and FindByName reads it, so it is set before each lookup and put
        // back to kEdition_All after the loop. Codes 200, 204, 392 and 393 are not found even with
        // kEdition_All.
        Game::SetEdition(c.edition);
        EXPECT_EQ(NameCode::FindByName(NameCode::GetText(c.id)), c.found ? c.id : -1)
            << "edition " << c.edition << " id " << c.id;
    }
    Game::SetEdition(kEdition_All);
    EXPECT_EQ(NameCode::FindByName(nullptr), -1);
    EXPECT_EQ(NameCode::FindByName(""), -1);
    EXPECT_EQ(NameCode::FindByName("Ordinary Name"), -1);
    EXPECT_EQ(NameCode::FindByHash(0), -1);
}

TEST(NameCodeTest, BundlesImplyTheirMembersAndTheirMembersMembers) {
    // A code implies itself, as 100 does, and the relation runs through several levels: 347 brings
    // 268, which in turn brings 175.
    const struct {
        int32_t bundle;
        int32_t code;
        bool implied;
    } cases[] = {
        {268, 175, true}, {268, 268, true}, {100, 101, false}, {100, 100, true},
        {388, 179, true}, {347, 268, true}, {347, 175, true},  {391, 232, true}, {255, 175, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameCode::Implies(c.bundle, c.code), c.implied) << c.bundle << " -> " << c.code;
    }
    const int32_t members[] = {100, 256};
    // The code looked for comes first, then the number of ids and the ids. Here 256 is the one
    // that brings 175.
    EXPECT_TRUE(NameCode::ImpliesAny(175, 2, members));
    EXPECT_FALSE(NameCode::ImpliesAny(176, 2, members));
    const NameCode::Members bundle388 = NameCode::GetMembers(388);
    // The count includes repeats, so it is not the number of distinct members. The ASSERT also
    // guards the read of ids[7].
    ASSERT_EQ(bundle388.count, 10u) << "179 is listed twice";
    EXPECT_EQ(bundle388.ids[7], 179);
    EXPECT_EQ(NameCode::GetMembers(245).count, 0u);
}

TEST(NameCodeTest, ActivatingABundleSetsItsMembersAndItself) {
    SessionManager* session = SessionManager::Get();
    session->Reset();
    session->ActivateNameCode(348);
    for (uint32_t code : {157u, 15u, 114u, 348u}) EXPECT_TRUE(session->IsNameCodeActive(code)) << code;
    EXPECT_FALSE(session->IsNameCodeActive(158));

    session->Reset();
    session->ActivateNameCode(391);
    EXPECT_TRUE(session->IsNameCodeActive(232));
    EXPECT_TRUE(session->IsNameCodeActive(391));

    session->ActivateNameCode(268);  // through 256 to 175, through 265 to 237
    EXPECT_TRUE(session->IsNameCodeActive(175));
    EXPECT_TRUE(session->IsNameCodeActive(237));
    // m_nameCodesActive is a switch over the flags as a whole: code 175 answered true just above,
    // and its own flag isn't touched here.
    session->m_nameCodesActive = 0;
    EXPECT_FALSE(session->IsNameCodeActive(175)) << "inactive name codes answer false";
}

TEST(NameCodeTest, ChoosingASlotRebuildsTheCodesAndTheAchievementSwitch) {
    Game::SetEdition(kEdition_All);
    SessionManager* session = SessionManager::Get();
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    SaveSlotRecord* slots = SaveData::GetFileData().slots;
    slots[0] = SaveSlotRecord();
    slots[1] = SaveSlotRecord();
    slots[1].m_rCheatName = qzHashString(NameCode::GetText(348));
    slots[2] = SaveSlotRecord();
    slots[2].m_rCheatName = qzHashString("no code at all");

    // A flag set by hand that slot 1's code 348 doesn't bring. It has to be gone after the slot is
    // chosen, which shows that old flags are cleared and not merely added to.
    session->SetNameCode(17, true);
    SaveManager::Get()->SetActiveSlot(1);
    EXPECT_EQ(queue->m_enabled, 0);
    EXPECT_TRUE(session->IsNameCodeActive(114));
    EXPECT_FALSE(session->IsNameCodeActive(17)) << "the flags are rebuilt";

    SaveManager::Get()->SetActiveSlot(0);
    EXPECT_EQ(queue->m_enabled, 1);
    EXPECT_FALSE(session->IsNameCodeActive(114));

    // The stored hash is not enough to switch the queue off; it must also find a code. Slot 2
    // holds the hash of a text that is no code, so it behaves like slot 0.
    SaveManager::Get()->SetActiveSlot(2);
    EXPECT_EQ(queue->m_enabled, 1) << "a hash that finds no code is no code";
}
