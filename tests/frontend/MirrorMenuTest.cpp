// The magic mirror's stage rules: which rows are listed and where, which row is selected when the list is built,
// what counts as cleared and how the activation ends.
#include "frontend/MirrorMenu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qzHashString.h"

namespace mirror_menu_test {

// Progress bits of the eight bosses the count reads (bits 1 to 8), the plains (bit 0) and the tower top (bit 9).
constexpr uint32_t kPlains = 1u;
constexpr uint32_t kEightBosses = 0x1FEu;
constexpr uint32_t kTowerTop = 0x200u;
constexpr uint32_t kSevenBosses = kEightBosses & ~0x100u;

TEST(MirrorStageTable, ElevenRowsWithTheirStatesAndBits) {
    struct Spot {
        int32_t row, state;
        uint32_t bit;
        const char* stage;
    };
    const Spot spots[] = {{0, 13, 128, "mmap_village"}, {4, 11, 1, "mmap_plains"}, {5, 20, 512, "mmap_tower1"},
                          {6, 22, 2048, "mmap_tower4"}, {10, 19, 4, "mmap_flying"}};
    for (const Spot& s : spots) {
        const MirrorStageRow& row = MirrorMenu::GetRow(s.row);
        EXPECT_EQ(row.m_gameState, s.state) << s.row;
        EXPECT_EQ(row.m_progressBit, s.bit) << s.row;
        EXPECT_STREQ(row.m_stageNameKey, s.stage) << s.row;
    }
    EXPECT_EQ(MirrorMenu::GetRow(5).m_portraitBank, nullptr);
    EXPECT_EQ(MirrorMenu::GetRow(6).m_bustBank, nullptr);
    EXPECT_EQ(MirrorMenu::kRows, 11);
}

TEST(MirrorMenuList, TheBossesBeatenDecideTheStagesAndTheirPlaces) {
    struct Case {
        bool locked;
        uint32_t progress;
        int32_t count;
        float firstX, lastX;
        bool towerListed;
    };
    const Case cases[] = {
        {false, kSevenBosses | kPlains, 9, -11.1f, 8.1f, false},
        {false, kEightBosses, 10, -12.3f, 9.3f, true},
        {false, kEightBosses | kTowerTop, 11, -13.5f, 10.5f, true},
        {false, kTowerTop, 9, -11.1f, 8.1f, false},  // the tower top needs the eight bosses too
        {true, kEightBosses | kTowerTop, 2, -2.7f, -0.3f, false},
    };
    for (const Case& c : cases) {
        int32_t rows[MirrorMenu::kMaxListed];
        const int32_t count = MirrorMenu::ListRows(c.locked, c.progress, rows);
        EXPECT_EQ(count, c.count) << c.progress;
        EXPECT_EQ(MirrorMenu::StageCount(c.locked, c.progress), c.count) << c.progress;
        EXPECT_NEAR(MirrorMenu::ListItemX(0, count), c.firstX, 1e-4f) << c.progress;
        EXPECT_NEAR(MirrorMenu::ListItemX(count - 1, count), c.lastX, 1e-4f) << c.progress;
        bool tower = false;
        for (int32_t i = 0; i < count; ++i) tower = tower || strcmp(MirrorMenu::GetRow(rows[i]).m_stageNameKey, "mmap_tower1") == 0;
        EXPECT_EQ(tower, c.towerListed) << c.progress;
    }
    int32_t rows[MirrorMenu::kMaxListed];
    ASSERT_EQ(MirrorMenu::ListRows(true, 0, rows), 2);
    EXPECT_EQ(rows[0], 3);
    EXPECT_EQ(rows[1], 4);
}

TEST(MirrorMenuList, TheSelectionFollowsTheSavedNodeKeyAndFallsBackToTheFirstRow) {
    int32_t rows[MirrorMenu::kMaxListed];
    const int32_t count = MirrorMenu::ListRows(false, 0, rows);
    const uint32_t plains = qzHashString("plains");
    EXPECT_EQ(MirrorMenu::NodeKeyOf(4), plains);
    struct Case {
        bool locked;
        int32_t remembered;
        uint32_t node;
        int32_t row;
    };
    const Case cases[] = {
        {false, -1, plains, 4},
        {false, -1, qzHashString("ironwhale"), 9},
        {false, -1, 12345u, 0},                      // no row has the key
        {false, -1, qzHashString("tower1"), 0},      // not listed before the eighth boss
        {false, 8, plains, 8},                       // back from the information dialogue
        {true, -1, plains, 4},
    };
    for (const Case& c : cases) {
        int32_t locked[MirrorMenu::kMaxListed];
        const int32_t lockedCount = MirrorMenu::ListRows(true, 0, locked);
        const int32_t row = c.locked ? MirrorMenu::InitialRow(true, c.remembered, c.node, locked, lockedCount)
                                     : MirrorMenu::InitialRow(false, c.remembered, c.node, rows, count);
        EXPECT_EQ(row, c.row) << c.node << " " << c.remembered;
    }
}

TEST(MirrorMenuActivation, TheThirdAndSixthBossesAmbushUntilTheirDialogueBitIsSet) {
    constexpr uint32_t kThreeBosses = 0x2u | 0x4u | 0x8u;
    constexpr uint32_t kSixBosses = 0x7Eu;
    constexpr uint32_t kBit13 = 1u << 13, kBit14 = 1u << 14;
    struct Case {
        int32_t cutscene;
        uint32_t progress;
        int32_t row;
        uint32_t dialogue;
        int32_t kind;
    };
    const Case cases[] = {
        {0, kThreeBosses, 4, 0, MirrorMenu::kActivation_DarkAcolyte},
        {0, kThreeBosses, 4, kBit13, MirrorMenu::kActivation_Warp},
        {0, kThreeBosses, 2, 0, MirrorMenu::kActivation_Warp},  // cleared: Zavodudov's bit 2 is set
        {0, kThreeBosses | kPlains, 4, 0, MirrorMenu::kActivation_Warp},
        {0, kSixBosses, 3, 0, MirrorMenu::kActivation_Whip},
        {0, kSixBosses, 3, kBit14, MirrorMenu::kActivation_Warp},
        {104, 0, 4, 0, MirrorMenu::kActivation_DarkAcolyte},
        {111, kThreeBosses, 4, 0, MirrorMenu::kActivation_Whip},
        {0, 0, 4, 0, MirrorMenu::kActivation_Warp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MirrorMenu::ChooseActivationKind(c.cutscene, c.progress, c.row, c.dialogue), c.kind)
            << c.cutscene << " " << c.progress << " " << c.row << " " << c.dialogue;
    }
}

}  // namespace mirror_menu_test
