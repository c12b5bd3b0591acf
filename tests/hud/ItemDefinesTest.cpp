/*
 * Reads the static item table through ItemDefines and holds it to expected values. Sampled rows
 * are compared column by column, then come the rows without a bank, the kind of prompt text by
 * type, and the answer for types outside the table. Everything goes through Get, which returns a
 * reference to a row, so no fixture is needed and the tests can run in any order.
 */
#include "hud/ItemDefines.h"

#include <gtest/gtest.h>

#include <string>

namespace item_defines_test {

// The expected content of one row. A -1 in frame, bankPalette or itemPalette is compared like any
// other value; it does not mean that the column is skipped.
struct SpotRow {
    int32_t type;
    const char* name;
    const char* bank;
    const char* sequence;
    int32_t frame;
    int32_t sound;
    int32_t sparkles;
    int32_t bankPalette;
    int32_t itemPalette;
};

// Values as the pickup and icon tables give them.
constexpr SpotRow kSpotRows[] = {
    {1, "apple", "objects/apple.anb", "idle", -1, 284, 3, -1, -1},
    {3, "chicken", "objects/chicken.anb", "idle", -1, 284, 6, -1, -1},
    {12, "armorBounder", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 4},
    {17, "armorToad", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 202},
    {27, "armorPlagueOrnate", "HUD/pqArmor.anb", "Default", 0, 290, 6, 236, 238},
    {29, "songScroll", "objects/songScroll.anb", "idle", 0, 291, 6, -1, -1},
    {36, "anchor", "HUD/items.anb", "relics", 9, 290, 6, -1, -1},
    {44, "chalice", "HUD/chalice.anb", "Default", 0, 290, 6, 133, 133},
    {49, "ichorCelerity", "HUD/chalice.anb", "Default", 0, 284, 3, 133, 136},
    {58, "plagueCoin", "objects/plagueCoin.anb", "idle", -1, 559, 2, -1, -1},
    {87, "detonateSparkler", "menus/plagueInventory.anb", "burstFrost", 0, 290, 2, -1, -1},
    {101, "artifact_gravetolvin", "objects/graveDiggersTolvin.anb", "idle", -1, 290, 8, -1, -1},
    {139, "upgradeDarkness", "objects/willBoost.anb", "idle", -1, 674, 6, -1, 480},
    {141, "powerUpRisk", "objects/riskCheckpoint.anb", "pickup", -1, 696, 6, -1, -1},
    {150, "soulLantern", "HUD/vorozerRelicIcons.anb", "lantern", 0, 290, 2, -1, -1},
    {161, "armorVorozerRisk", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 395},
    {172, "crownCoinPiece", "objects/crownCoinIngot.anb", "idle", -1, 559, 2, -1, -1},
    {203, "fairyTolvin", "HUD/kingItems.anb", "fairyTolvin", 0, 290, 2, -1, -1},
};

TEST(ItemDefinesTest, SpotRowsCarryBothTablesColumns) {
    for (const SpotRow& spot : kSpotRows) {
        // Adds the type to the failure messages below, which would otherwise show only the two
        // values that differ.
        SCOPED_TRACE(spot.type);
        const ItemDefine& row = ItemDefines::Get(spot.type);
        EXPECT_STREQ(row.name, spot.name);
        EXPECT_STREQ(row.bank, spot.bank);
        EXPECT_STREQ(row.sequence, spot.sequence);
        EXPECT_EQ(row.frame, spot.frame);
        EXPECT_EQ(row.collectSound, spot.sound);
        EXPECT_EQ(row.sparkleCount, spot.sparkles);
        EXPECT_EQ(row.bankPalette, spot.bankPalette);
        EXPECT_EQ(row.itemPalette, spot.itemPalette);
    }
}

TEST(ItemDefinesTest, ShopButtonsAndEmptyRowsHaveNoBankOrSparkles) {
    for (int32_t type : {0, 50, 53, 54, 57, 102, 137, 140}) {
        SCOPED_TRACE(type);
        // EXPECT_STREQ tells a null pointer from an empty string, so these rows must hold a real
        // empty text.
        EXPECT_STREQ(ItemDefines::Get(type).bank, "");
        EXPECT_EQ(ItemDefines::Get(type).sparkleCount, 0);
    }
    EXPECT_STREQ(ItemDefines::Get(54).name, "shopSoldOut");
    EXPECT_STREQ(ItemDefines::Get(140).name, "shopSoldOut");
    // The name key here is one blank, not an empty text; the two are different values in this
    // table.
    EXPECT_STREQ(ItemDefines::Get(54).nameKey, " ");
    EXPECT_STREQ(ItemDefines::Get(51).descKey, "shop_exit_dumbril_desc");
}

// Prompt keys: a key on the listed rows, an empty text on the listed ranges, a single blank elsewhere.
TEST(ItemDefinesTest, PromptKeyKindFollowsTheRowLists) {
    // Sorts a prompt into E for empty, B for exactly one blank and K for anything else. Building
    // the std::string needs a non-null pointer, so the tested rows must have a text even when it
    // is empty.
    auto kindOf = [](int32_t type) {
        const std::string prompt = ItemDefines::Get(type).promptKey;
        return prompt.empty() ? 'E' : prompt == " " ? 'B' : 'K';
    };
    // The cases sit on the edges of the runs: 58 is K and 59 is E, then 78 is E and 79 is K again.
    // A row list that is off by one at such an edge fails here.
    const struct { int32_t type; char kind; } cases[] = {
        {0, 'B'}, {1, 'B'}, {15, 'B'}, {16, 'K'}, {17, 'K'}, {18, 'B'}, {28, 'K'}, {29, 'B'}, {30, 'K'},
        {31, 'K'}, {32, 'B'}, {33, 'K'}, {44, 'K'}, {45, 'B'}, {46, 'B'}, {47, 'K'}, {49, 'K'}, {50, 'B'},
        {58, 'K'}, {59, 'E'}, {78, 'E'}, {79, 'K'}, {84, 'K'}, {85, 'E'}, {98, 'E'}, {99, 'K'}, {101, 'K'},
        {102, 'E'}, {134, 'E'}, {135, 'B'}, {138, 'K'}, {140, 'B'}, {144, 'K'}, {145, 'K'}, {146, 'E'},
        {203, 'E'},
    };
    for (const auto& c : cases) EXPECT_EQ(kindOf(c.type), c.kind) << "type " << c.type;
    EXPECT_STREQ(ItemDefines::Get(79).promptKey, "alchemy_powderBlack_desc_sh");
    EXPECT_STREQ(ItemDefines::Get(33).promptKey, "relic_wand_prompt");
    EXPECT_STREQ(ItemDefines::Get(47).promptKey, "chalice_healthmagic_prompt");
    EXPECT_STREQ(ItemDefines::Get(90).nameKey, "alchemy_relicBigBomb_name");
    EXPECT_STREQ(ItemDefines::Get(84).descKey, "alchemy_powderTracer_desc");
    EXPECT_STREQ(ItemDefines::Get(146).nameKey, "relic_spq_sickle_name");
    EXPECT_STREQ(ItemDefines::Get(157).descKey, "relic_spq_caltrops_desc_lvl1");
}

TEST(ItemDefinesTest, TypeOutsideTheTableReadsTheEmptyRow) {
    EXPECT_TRUE(ItemDefines::IsValid(203));
    // -1 and 204 lie just outside the valid range, whose last type is 203.
    for (int32_t type : {-1, 204, 100000}) {
        EXPECT_FALSE(ItemDefines::IsValid(type));
        // Compares addresses, so the fallback must be row 0 itself and not a row with equal
        // content.
        EXPECT_EQ(&ItemDefines::Get(type), &ItemDefines::Get(0));
    }
}

}  // namespace item_defines_test
