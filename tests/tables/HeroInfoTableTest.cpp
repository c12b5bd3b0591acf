/*
 * Spot-checks columns of the four hero rows, picking values that set one hero apart from the
 * others, and the fallback for an index outside the table.
 */
#include "tables/HeroInfoTable.h"

#include <gtest/gtest.h>

TEST(HeroInfoTable, FourHeroesAndTheFirstForAnyOtherIndex) {
    EXPECT_EQ(sizeof(HeroInfoTable::kRows) / sizeof(HeroInfoTable::kRows[0]), 4u);
    const CharacterInfo& reaper = HeroInfoTable::Get(2);
    EXPECT_STREQ(reaper.m_name, "Vorozer Ostrel");
    EXPECT_STREQ(reaper.m_pakName, "vorozerPlayer.pak");
    EXPECT_STREQ(reaper.m_bottomScreenAnimAlt, "menus/bottomScreenVorozer_3ds.anb");
    EXPECT_EQ(reaper.m_colour, 0xFF78F8DCu);
    EXPECT_EQ(reaper.m_paletteId, 391);
    EXPECT_EQ(reaper.m_campaignBit, 4);
    const CharacterInfo& king = HeroInfoTable::Get(3);
    EXPECT_STREQ(king.m_armourHudAnim, "HUD/tqArmor.anb") << "the crowned hero wears the armoured hero's HUD";
    EXPECT_EQ(king.m_dialoguePrefixIndex, 5);
    EXPECT_EQ(king.m_levelCampaign, 4);
    EXPECT_EQ(HeroInfoTable::Get(1).m_extraId, 144);
    EXPECT_EQ(HeroInfoTable::Get(0).m_pakName, nullptr);
    // Compares addresses, so an index just past either end (4 or -1) must return row 0 itself, not
    // a row with equal contents.
    EXPECT_EQ(&HeroInfoTable::Get(4), &HeroInfoTable::Get(0));
    EXPECT_EQ(&HeroInfoTable::Get(-1), &HeroInfoTable::Get(0));
}
