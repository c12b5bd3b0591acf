/*
 * Pins the game state table from several sides, so that a shifted, missing or mistyped row shows
 * up in at least one test. Selected rows are compared column by column, enumerators are tied to
 * their row numbers, and a pass over the whole table checks rules that hold for every row. Further
 * tests fix the kind of each state range, the order of the categories, the zero row after the last
 * state and the stop on a bad index. Adding or moving a state means updating the row numbers, the
 * ranges and the counts together.
 */
#include "tables/GameState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// One expected row. A null and an empty string mean different things in pakName and levelPath, so
// write each as the table holds it: state 187 has an empty level path, state 271 a null one.
struct RowCase {
    int32_t state;
    const char* enumName;
    const char* displayName;
    const char* pakName;  // null: no pack
    const char* levelPath;
    const char* category;
    int32_t kind;
    int32_t mode;
};

// Puts quotes round real strings, so a null pointer, an empty string and even the text null all
// compare as different and print clearly when a check fails.
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : std::string("null"); }

// Rows whose every column is fixed by the game's data.
const RowCase kKnownRows[] = {
    {3, "GAMESTATE_BATTLE_GYM", "Battle Gym", nullptr, "levels/gyms/battle_gym", "Gyms", 1, 4},
    {8, "GAMESTATE_CARTING", "???", nullptr, "levels/gyms/lost_city_cart", "Gyms", 4, 0},
    {11, "GAMESTATE_PLAINS", "Plains Intro", "plainsOfPassage", "levels/core/plainsOfPassage", "Levels", 1, 0},
    {23, "GAMESTATE_VILLAGE", "Village", "village", "levels/event/village", "Events", 1, 1},
    {29, "GAMESTATE_LV_ARENA", "LV Arena", "lv_arena", "levels/event/lv_arena", "Events", 1, 1},
    {30, "GAMESTATE_LV_BATTLEGROUND", "LV Battleground", "lv_battleground", "levels/event/lv_battleground", "Events", 1, 5},
    {40, "GAMESTATE_SEPIA_POST", "Sepia Tower Post", "sepiaTowerPost", "levels/event/sepiaTowerPost", "Events", 1, 6},
    {46, "GAMESTATE_ENCOUNTER_BLACK_OSTREL", "Encounter BlackOstrel", "encounter_BlackOstrel",
     "levels/encounter/encounter_BlackOstrel", "Encounters", 1, 2},
    {54, "GAMESTATE_CHALLENGE_01", "Challenge 01 Dagger Dash", "challenge_01", "levels/challenge/challenge_01",
     "Challenge 1-10", 1, 3},
    {104, "GAMESTATE_CHALLENGE_KINGTQ", "TQ - King", "haughtfen", "levels/core/zavodudov", "Boss Challenge TQ", 1, 3},
    {186, "GAMESTATE_MENU_SPLASH", "Splash Screen", "challenge_01", "", "Menus", 3, 0},
    {187, "GAMESTATE_MENU_TITLE", "Title Screen", nullptr, "", "Menus", 3, 0},
    {188, "GAMESTATE_MENU_FILE_SELECT", "File Select", "character_select", "", "Menus", 3, 0},
    {199, "GAMESTATE_MENU_CREDITS", "Credits", "credits_roll", "", "Menus", 3, 0},
    {202, "GAMESTATE_MENU_STAGE_TALLY", "Stage Tally", "tallyMenu", "", "Menus", 3, 0},
    {205, "GAMESTATE_CINEMA_ENDING_FLYBY_START", "Ending-Village", "credits_village", "levels/ending/credits_village",
     "Cinematics", 1, 6},
    {229, "GAMESTATE_BATTLE_SETUP", "Battle Setup Menu", "battle_menu", "", "Battle", 3, 0},
    {231, "GAMESTATE_BATTLE_VILLAGE", "Battle Village", "battle_village", "levels/battleMode/battle_village", "Battle", 1, 4},
    {247, "GAMESTATE_RUVIDAD_DECK", "Ruvidad Deck Screen", nullptr, "", "King game", 3, 0},
    {255, "GAMESTATE_RUVIDAD_RANDOM", "Ruvidad Gym random AI", nullptr, "", "King game", 3, 0},
    {268, "GAMESTATE_RUVIDAD_13", "Ruvidad 13", nullptr, "", "King game", 3, 0},
    {269, "GAMESTATE_DEVINIT", "Dev Init", nullptr, "", "Dev", 2, 0},
    {270, "GAMESTATE_STARTUP", "Startup", nullptr, "", "Dev", 2, 0},
    {271, "GAMESTATE_BLANK", "BlankGameState", nullptr, nullptr, "Dev", 5, 0},
};
}  // namespace

TEST(GameState, KnownRowsHoldTheirColumns) {
    for (const RowCase& c : kKnownRows) {
        // The checks in the loop share their source lines, so the trace is what tells which state
        // failed.
        SCOPED_TRACE("state " + std::to_string(c.state));
        const GameStateInfo& row = GameStateInfo::Get(c.state);
        EXPECT_STREQ(row.m_enumName, c.enumName);
        EXPECT_STREQ(row.m_displayName, c.displayName);
        EXPECT_EQ(Text(row.m_pakName), Text(c.pakName));
        EXPECT_EQ(Text(row.m_levelPath), Text(c.levelPath));
        EXPECT_STREQ(row.m_category, c.category);
        EXPECT_EQ(row.m_kind, c.kind);
        EXPECT_EQ(row.m_mode, c.mode);
    }
}

// Several cases sit at the edges of groups, such as 103, 160, 161 and 185, where an enumerator
// added or dropped earlier shifts every later number.
TEST(GameState, EnumeratorsIndexTheirOwnRows) {
    const struct {
        GameState state;
        int32_t number;
        const char* name;
    } cases[] = {
        {GAMESTATE_MOBILITY_GYM, 0, "GAMESTATE_MOBILITY_GYM"},
        {GAMESTATE_CHALLENGE_01, 54, "GAMESTATE_CHALLENGE_01"},
        {GAMESTATE_CHALLENGE_50, 103, "GAMESTATE_CHALLENGE_50"},
        {GAMESTATE_CHALLENGE_POLARKQ, 160, "GAMESTATE_CHALLENGE_POLARKQ"},
        {GAMESTATE_CHALLENGE_FIGURE_1, 161, "GAMESTATE_CHALLENGE_FIGURE_1"},
        {GAMESTATE_CHALLENGE_FIGURE_COOP_5, 185, "GAMESTATE_CHALLENGE_FIGURE_COOP_5"},
        {GAMESTATE_MENU_LEVELMAP, 189, "GAMESTATE_MENU_LEVELMAP"},
        {GAMESTATE_CINEMA_ENDING_VILLAGE, 221, "GAMESTATE_CINEMA_ENDING_VILLAGE"},
        {GAMESTATE_VIBRATION, 227, "GAMESTATE_VIBRATION"},
        {GAMESTATE_RUVIDAD_1, 256, "GAMESTATE_RUVIDAD_1"},
        {GAMESTATE_BLANK, 271, "GAMESTATE_BLANK"},
    };
    for (const auto& c : cases) {
        // Both checks are needed: the number catches a shift in the enum, the name a shift in the
        // table. If both moved by the same amount, only the number would show it.
        EXPECT_EQ(static_cast<int32_t>(c.state), c.number) << c.name;
        EXPECT_STREQ(GameStateInfo::Get(c.state).m_enumName, c.name) << "row " << c.number;
    }
}

TEST(GameState, EveryRowKeepsTheTableInvariants) {
    // Indexed directly by kind, which runs from 1 to 5, so slot 0 stays unused.
    int kindCount[6] = {};
    for (int32_t s = 0; s < kGameStateCount; ++s) {
        SCOPED_TRACE("state " + std::to_string(s));
        const GameStateInfo& row = GameStateInfo::Get(s);
        ASSERT_NE(row.m_enumName, nullptr);
        EXPECT_EQ(std::strncmp(row.m_enumName, "GAMESTATE_", 10), 0) << row.m_enumName;
        ASSERT_NE(row.m_displayName, nullptr);
        EXPECT_GT(std::strlen(row.m_displayName), 0u);
        ASSERT_NE(row.m_category, nullptr);
        // These bounds are ASSERTs because the kind indexes kindCount below. A value outside 1 to
        // 5 must end the test before the increment writes past the array.
        ASSERT_GE(row.m_kind, 1);
        ASSERT_LE(row.m_kind, 5);
        EXPECT_GE(row.m_mode, 0);
        EXPECT_LE(row.m_mode, 6);
        ++kindCount[row.m_kind];
        // Gameplay and cart rows must name a level under levels/. Rows of the other kinds have
        // none, held either as an empty string or as null.
        if (row.m_kind == kGameStateKind_Gameplay || row.m_kind == kGameStateKind_Cart) {
            ASSERT_NE(row.m_levelPath, nullptr);
            EXPECT_EQ(std::strncmp(row.m_levelPath, "levels/", 7), 0) << row.m_levelPath;
        } else if (row.m_levelPath) {
            EXPECT_STREQ(row.m_levelPath, "");
        }
        // A stage's pack carries its level's short name; an empty name would load ".pak".
        if (row.m_pakName) {
            EXPECT_GT(std::strlen(row.m_pakName), 0u);
        }
        // Comparing with earlier rows only covers each pair once and never sets a row against
        // itself.
        for (int32_t other = 0; other < s; ++other)
            EXPECT_STRNE(GameStateInfo::Get(other).m_enumName, row.m_enumName) << "same name as state " << other;
    }
    // The five counts add up to 272, one for each state from 0 to 271. A new state has to raise
    // one of them, and has to fit the ranges in KindsFollowTheStateRanges too.
    EXPECT_EQ(kindCount[kGameStateKind_Gameplay], 216);
    EXPECT_EQ(kindCount[kGameStateKind_Developer], 2);
    EXPECT_EQ(kindCount[kGameStateKind_Menu], 50);
    EXPECT_EQ(kindCount[kGameStateKind_Cart], 3);
    EXPECT_EQ(kindCount[kGameStateKind_None], 1);
}

TEST(GameState, TableEndsWithARowOfZeros) {
    // Reads the element just past the last state straight from the table, since Get stops on that
    // index. The table therefore has to hold kGameStateCount + 1 rows.
    const GameStateInfo& last = GameStateInfo::GetTable()[kGameStateCount];
    EXPECT_EQ(last.m_enumName, nullptr);
    EXPECT_EQ(last.m_displayName, nullptr);
    EXPECT_EQ(last.m_kind, 0);
    EXPECT_EQ(last.m_mode, 0);
}

TEST(GameState, KindsFollowTheStateRanges) {
    // The ranges join without gaps from 0 to 271, so every state is checked. They agree with the
    // counts above: kind 1 covers 8 + 175 + 17 + 16 = 216 states, kind 3 covers 19 + 7 + 2 + 22 =
    // 50.
    const struct {
        int32_t first, last, kind;
    } ranges[] = {
        {0, 7, 1}, {8, 10, 4}, {11, 185, 1}, {186, 204, 3}, {205, 221, 1}, {222, 228, 3},
        {229, 230, 3}, {231, 246, 1}, {247, 268, 3}, {269, 270, 2}, {271, 271, 5},
    };
    for (const auto& r : ranges)
        for (int32_t s = r.first; s <= r.last; ++s) EXPECT_EQ(GameStateInfo::Get(s).m_kind, r.kind) << "state " << s;
}

TEST(GameState, CategoriesGroupInFirstAppearanceOrder) {
    // The developer menu builds its groups in the order categories first appear.
    const char* expected[] = {"Gyms", "Levels", "Events", "Bonus", "Encounters", "Challenge 1-10", "Challenge 11-20",
                              "Challenge 21-30", "Challenge 31-40", "Challenge 41-50", "Boss Challenge TQ",
                              "Boss Challenge PQ", "Boss Challenge SPQ", "Boss Challenge KQ", "Figure Challenge",
                              "Menus", "Cinematics", "Utils", "Battle", "King game", "Dev"};
    size_t next = 0;
    const char* current = nullptr;
    for (int32_t s = 0; s < kGameStateCount; ++s) {
        const char* category = GameStateInfo::Get(s).m_category;
        // Rows that continue the current category are skipped, so only a change of category uses
        // up an expected name. A category that came back after another one would count as a new
        // group and fail.
        if (current && std::strcmp(current, category) == 0) continue;
        // Stops the test before expected is read past its end when the table has more groups than
        // names.
        ASSERT_LT(next, std::size(expected)) << "extra category \"" << category << "\" at state " << s;
        EXPECT_STREQ(category, expected[next]) << "at state " << s;
        // Takes the expected name, not the one found, so after one mismatch the following rows can
        // fail as well. The first state reported is the one to look at.
        current = expected[next++];
    }
    // Catches the opposite case, a table that runs out of groups before all 21 names are used.
    EXPECT_EQ(next, std::size(expected));
}

// Get must end the process on a bad index rather than return a row. EXPECT_DEATH runs each call in
// a child process and looks for qzAssert in its error output, and the DeathTest suffix makes
// googletest run this suite before the others.
TEST(GameStateDeathTest, StateWithoutRowStops) {
    EXPECT_DEATH(GameStateInfo::Get(kGameStateCount), "qzAssert");
    EXPECT_DEATH(GameStateInfo::Get(kGameStateNone), "qzAssert");
    EXPECT_DEATH(GameStateInfo::Get(-1), "qzAssert");
}
