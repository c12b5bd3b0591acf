// The body swap screen: its rows and options by language and player count, moving past the second player's
// row, the default and opposite buttons, leaving from the pause menu, and the slider's steps.
#include "frontend/BodySwapEnv.h"

#include <gtest/gtest.h>

#include "hud/InterfaceRig.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzPlatform.h"
#include "qzWorldManager.h"

namespace body_swap_env_test {

class BodySwapEnvTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedLanguage = qzPlatform::Get().GetLanguage();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
    }
    void TearDown() override {
        qzPlatform::Get().SetLanguage(m_savedLanguage);
        SessionManager::Get()->m_multiplayer = 0;
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        InterfaceRig::TearDown();
    }
    static int32_t RowOf(const BodySwapEnv& screen, int32_t character, int32_t player) {
        for (int32_t i = 0; i < screen.GetRowCount(); ++i) {
            const BodySwapEnv::Row& row = screen.GetRow(i);
            if (row.m_characterIndex == character && row.m_playerIndex == player) return i;
        }
        return -1;
    }
    uint32_t m_savedLanguage = 0;
};

TEST_F(BodySwapEnvTest, OutsideEnglishEveryRowHasTwoOptionsAndTheAllRowsTextOptionsDoNothing) {
    qzPlatform::Get().SetLanguage(kLanguage_French);
    BodySwapEnv screen(true, false);
    EXPECT_EQ(screen.GetRowCount(), 4 + 12) << "the special rows and the listed characters but the last";
    for (int32_t i = 0; i < screen.GetRowCount(); ++i) {
        const BodySwapEnv::Row& row = screen.GetRow(i);
        EXPECT_EQ(row.m_optionCount, row.m_characterIndex >= BodySwapEnv::kRow_All && row.m_characterIndex < 0 &&
                                             row.m_characterIndex != BodySwapEnv::kRow_All
                                         ? 1
                                         : 2)
            << "row " << i;
    }
    screen.Apply(screen.GetRow(0), BodySwapEnv::kTextFemale);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uBodyTextType, 0u);
    screen.Apply(screen.GetRow(0), BodySwapEnv::kBodyFemale);
    EXPECT_FALSE(BodySwap::IsShownMale(0, false));
}

TEST_F(BodySwapEnvTest, InEnglishCharacterRowsHaveATextColumn) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    SessionManager::Get()->m_multiplayer = 1;
    BodySwapEnv screen(true, false);
    EXPECT_EQ(screen.GetRowCount(), 4 + 12 + 1);
    EXPECT_EQ(screen.GetRow(RowOf(screen, 0, 0)).m_optionCount, 4);
    EXPECT_EQ(screen.GetRow(RowOf(screen, 0, 1)).m_optionCount, 2) << "the second player's body only";
    EXPECT_EQ(RowOf(screen, 0, 1), RowOf(screen, 0, 0) + 1);
    EXPECT_EQ(RowOf(screen, 16, 0), -1);
}

TEST_F(BodySwapEnvTest, MovingFromTheTextColumnPassesTheSecondPlayersRow) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    SessionManager::Get()->m_multiplayer = 1;
    BodySwapEnv screen(true, false);
    const int32_t first = RowOf(screen, 0, 0), second = RowOf(screen, 0, 1);
    struct Case {
        int32_t column, direction, from, to;
    };
    const Case cases[] = {{2, 1, first, second + 1}, {3, 1, first, second + 1}, {2, -1, second + 1, first},
                          {1, 1, first, second},     {0, -1, second + 1, second}};
    for (const Case& c : cases) {
        screen.m_row = c.from;
        screen.m_column = c.column;
        screen.MoveVertical(c.direction);
        EXPECT_EQ(screen.m_row, c.to) << "column " << c.column << " direction " << c.direction;
    }
}

TEST_F(BodySwapEnvTest, DefaultClearsEveryBitAndOppositeSetsThem) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    SessionManager::Get()->m_multiplayer = 1;
    BodySwapEnv screen(true, false);
    const BodySwapEnv::Row& opposite = screen.GetRow(RowOf(screen, BodySwapEnv::kRow_Opposite, 0));
    const BodySwapEnv::Row& byDefault = screen.GetRow(RowOf(screen, BodySwapEnv::kRow_Default, 0));
    screen.Apply(opposite, BodySwapEnv::kOpposite);
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    EXPECT_EQ(record.uBodyType, (1ull << 17) - 1);
    EXPECT_EQ(record.uBodyTextType, (1ull << 17) - 1);
    EXPECT_EQ(record.uBodyTypeP2, 1ull);
    screen.Apply(byDefault, BodySwapEnv::kDefault);
    EXPECT_EQ(record.uBodyType, 0u);
    EXPECT_EQ(record.uBodyTextType, 0u);
    EXPECT_EQ(record.uBodyTypeP2, 0u);
    // Every character row shows its default gender lit.
    for (int32_t i = 0; i < screen.GetRowCount(); ++i) {
        const BodySwapEnv::Row& row = screen.GetRow(i);
        if (row.m_characterIndex < 0) continue;
        const bool male = BodySwap::GetCharacter(uint32_t(row.m_characterIndex)).m_maleByDefault != 0;
        EXPECT_EQ(screen.IsOptionOn(row, BodySwapEnv::kBodyMale), male) << i;
        EXPECT_EQ(screen.IsOptionOn(row, BodySwapEnv::kBodyFemale), !male) << i;
    }
}

TEST_F(BodySwapEnvTest, BackFromThePauseMenuLeavesAtOnceUnlessTheMasksChanged) {
    {
        BodySwapEnv screen(true, true);
        screen.Back();
        EXPECT_TRUE(screen.m_leaving);
        EXPECT_FALSE(screen.m_changed);
        EXPECT_EQ(screen.m_pPrompt, nullptr);
    }
    BodySwapEnv screen(true, true);
    screen.Apply(screen.GetRow(RowOf(screen, 1, 0)), BodySwapEnv::kBodyMale);
    screen.Back();
    EXPECT_TRUE(screen.m_changed);
    EXPECT_FALSE(screen.m_leaving) << "message 31 first";
    EXPECT_NE(screen.m_pPrompt, nullptr);
}

TEST_F(BodySwapEnvTest, TheSliderStepsByTheRowsBeyondTheFiveShown) {
    qzPlatform::Get().SetLanguage(kLanguage_English);
    for (bool two : {false, true}) {
        SessionManager::Get()->m_multiplayer = two ? 1 : 0;
        BodySwapEnv screen(true, false);
        const float step = 1.0f / (two ? 12.0f : 11.0f);
        screen.m_column = 0;
        for (int32_t i = 0; i < 5; ++i) {
            screen.m_scrollLeft = 0.0f;
            screen.MoveVertical(1);
        }
        EXPECT_NEAR(screen.GetSliderValue(), step, 1e-6f) << (two ? "two players" : "one player");
        screen.m_scrollLeft = 0.0f;
        screen.MoveVertical(1);
        EXPECT_NEAR(screen.GetSliderValue(), 2.0f * step, 1e-6f);
    }
}

}  // namespace body_swap_env_test
