/*
 * Compares name hashes stored in tables across several classes with qzHashString run on the same
 * names, so a stored value that drifts from its name or slot is caught. It also checks the search
 * over such tables and the values some globals start with.
 */
#include "tables/NameTables.h"

#include <gtest/gtest.h>

#include "enemies/LiquidSamurai.h"
#include "enemies/OstrelEnemy.h"
#include "enemies/OstrelMaceEnemy.h"
#include "enemies/ScienceBarrel.h"
#include "frontend/LevelMapEnv.h"
#include "heroes/KingOstrel.h"
#include "heroes/PlagueBomb.h"
#include "hud/LocalizedSequence.h"
#include "qzHashString.h"

TEST(NameTablesTest, EntriesAreTheRunTimeHashOfTheirNames) {
    EXPECT_EQ(KingOstrel::s_idleSequenceHash, qzHashString("idle"));
    EXPECT_EQ(KingOstrel::s_idleReadySequenceHash, qzHashString("idleReady"));
    EXPECT_EQ(LiquidSamurai::s_formHashes[2], qzHashString("MULTI"));
    EXPECT_EQ(PlagueBomb::s_sequenceHashes[5], qzHashString("wire"));
    EXPECT_EQ(OstrelMaceEnemy::s_typeHashes[1], qzHashString("patrolStart"));
    EXPECT_EQ(s_titleSequenceTable[5].m_japaneseSequenceHash, qzHashString("title_tolvinJPN"));
    EXPECT_EQ(s_titleSequenceTable[0].m_bankHash, qzHashString("menus/titleScreen.anb"));
    EXPECT_EQ(LevelMapEnv::s_coverTable[3].m_nameHash, qzHashString("cover_3"));
    EXPECT_EQ(LevelMapEnv::s_coverTable[3].m_value, 187);
    EXPECT_EQ(LevelMapEnv::s_coverTable[4].m_value, 511);
}

// A name that is absent gives -1, and so does one that differs only in case: master is entry 4,
// Master is not found.
TEST(NameTablesTest, SearchTakesTheFirstEqualEntryAndIsCaseSensitive) {
    EXPECT_EQ(FindNameHashIndex(OstrelEnemy::s_typeHashes, qzHashString("master")), 4);
    EXPECT_EQ(FindNameHashIndex(OstrelEnemy::s_typeHashes, qzHashString("Master")), -1);
    EXPECT_EQ(FindNameHashIndex(OstrelEnemy::s_typeHashes, qzHashString("normal")), 0);
    EXPECT_EQ(FindNameHashIndex(LiquidSamurai::s_formHashes, qzHashString("sword")), -1);
    // With 9 at indices 1 and 2, the answer 1 shows that the search runs from the front and stops
    // at the first match.
    constexpr uint32_t kRepeated[3] = {7, 9, 9};
    EXPECT_EQ(FindNameHashIndex(kRepeated, 9u), 1);
}

TEST(NameTablesTest, BothHorizontalBarrelDirectionsPlayTheSameSequences) {
    const auto& rows = ScienceBarrel::s_launchSequenceTable;
    // Rows 2 and 3 must match in all three sequences, while rows 0 and 1 must launch differently.
    EXPECT_EQ(rows[2].m_openIdle, rows[3].m_openIdle);
    EXPECT_EQ(rows[2].m_launchIntro, rows[3].m_launchIntro);
    EXPECT_EQ(rows[2].m_launch, rows[3].m_launch);
    EXPECT_EQ(rows[1].m_launch, qzHashString("downLaunch"));
    EXPECT_NE(rows[0].m_launch, rows[1].m_launch);
}

// Passes only while nothing run earlier in the same process has changed these globals.
TEST(NameTablesTest, StartUpGlobalsHoldTheirValues) {
    EXPECT_FLOAT_EQ(g_cardRowOffset, 4.1f);
    EXPECT_EQ(g_lastEnemyHitPos.x, 0.0f);
    EXPECT_EQ(g_roomLayerCount, 0u);
}
