// The hall of honour: which runs engrave (an equal score needs a shorter time), the initials' wrap-around and an
// at-once Enter storing "AAA", the time format's limits, a stage index past the tables storing nothing, and the
// table's input delay and timeout.
#include "frontend/HallOfHonorEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "hud/InterfaceRig.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "qzKeyboard.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace hall_of_honor_env_test {

class HallOfHonorEnvTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_session = SessionManager::Get();
        // The tables are copied whole, since LoadSessionFile and an engraved run both change them
        // in the shared session.
        m_savedScores = m_session->m_highScores;
        m_savedTable = m_session->m_highScoreTable;
        m_savedPending = qzWorldManager::s_pendingState;
        m_savedActiveEffect = qzWorldManager::s_activeEffect;
        m_savedPrevious = qzWorldManager::s_previousState;
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        m_session->LoadSessionFile();  // the default tables: stage 0's last row holds 1 in 600 s
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        // The table's timeout is expected to ask for this same state at the end of the last test.
        qzWorldManager::s_previousState = GAMESTATE_MENU_DEMOEND;
    }
    void TearDown() override {
        m_env.reset();
        // The session holds the menu strings it loaded; a later suite's strings under the same name must load anew.
        m_session->ReleaseSessionFile();
        m_session->m_highScores = m_savedScores;
        m_session->m_highScoreTable = m_savedTable;
        // The run is cleared as well, so that a later screen in this process does not find a score
        // waiting to be engraved.
        m_session->m_highScoreRunScore = 0;
        m_session->m_highScoreRunTime = 0.0;
        // A requested switch leaves its transition effects behind; later tests of the process must not see them.
        DeleteTransitionEffects();
        qzWorldManager::s_activeEffect = m_savedActiveEffect;
        qzWorldManager::s_pendingState = m_savedPending;
        qzWorldManager::s_previousState = m_savedPrevious;
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        InterfaceRig::TearDown();
    }
    // The run has to be in the session before the screen is built. The single step brings the
    // screen to its first state, engraving or table, which the tests then read.
    HallOfHonorEnv& Make(uint8_t stage, uint32_t score, double time) {
        m_session->m_highScoreTable = stage;
        m_session->m_highScoreRunScore = score;
        m_session->m_highScoreRunTime = time;
        m_env = std::make_unique<HallOfHonorEnv>();
        m_env->Update(kStep);
        return *m_env;
    }
    // The button is down for one step and up for the next, so pressing the same one again counts
    // as a new press.
    void Press(std::initializer_list<int> buttons) {
        Input(buttons);
        m_env->Update(kStep);
        Input({});
        m_env->Update(kStep);
    }
    // Row 9 is the last of stage 0's table. The name is read as exactly three characters, so no
    // terminator is needed after them.
    std::string LastRowName() const { return std::string(m_session->GetHighScoreEntry(0, 9, 0).m_name, 3); }

    SessionManager* m_session = nullptr;
    std::unique_ptr<HallOfHonorEnv> m_env;
    decltype(SessionManager::m_highScores) m_savedScores{};
    uint8_t m_savedTable = 0;
    int32_t m_savedPending = 0, m_savedPrevious = 0;
    SaveSlotRecord m_savedRecord;
    int32_t m_savedActiveEffect = 0;
};

TEST_F(HallOfHonorEnvTest, AnEqualScoreEngravesOnlyWithAShorterTime) {
    struct Case {
        uint8_t stage;
        uint32_t score;
        double time;
        int32_t state;
    };
    // The last row holds 1 in 600 s: the same score in 599 s beats it, in 600 s it does not, and a
    // score of 0 loses however short the time. Stage 3 has no table, so 5000 points there engrave
    // nothing.
    const Case cases[] = {
        {0, 1, 599.0, HallOfHonorEnv::kState_Engrave},
        {0, 1, 600.0, HallOfHonorEnv::kState_Table},
        {0, 0, 1.0, HallOfHonorEnv::kState_Table},
        {3, 5000, 1.0, HallOfHonorEnv::kState_Table},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Make(c.stage, c.score, c.time).GetState(), c.state) << "stage " << int(c.stage) << ", " << c.score
                                                                      << " in " << c.time << " s";
    }
    EXPECT_EQ(m_env->GetRowText(0), nullptr) << "a stage past the tables shows no rows";
    // This is still the screen of the last case. A run that was not engraved shows its own score
    // beside the table, whereas after engraving the pointer is null.
    ASSERT_NE(m_env->GetYourScore(), nullptr);
}

TEST_F(HallOfHonorEnvTest, TheInitialsWrapAndEnterAtOnceStoresThem) {
    HallOfHonorEnv& env = Make(0, 1, 100.0);
    ASSERT_EQ(env.GetState(), HallOfHonorEnv::kState_Engrave);
    Press({kLeft});
    EXPECT_EQ(env.GetCursor(), 2) << "left on the first letter";
    Press({kRight});
    EXPECT_EQ(env.GetCursor(), 0) << "right on the third letter";
    Press({kUp});
    EXPECT_STREQ(env.GetInitials(), "ZAA") << "up on 'A'";
    Press({kDown});
    Press({kDown});
    EXPECT_STREQ(env.GetInitials(), "BAA") << "down on 'Z' wraps to 'A', then 'B'";
    // Takes the first letter from B back to A, so the stored name shows that Enter accepts the
    // initials at once, with the cursor still on the first letter.
    Press({kUp});
    Key(qzKeyboard::kKeyReturn, true);
    env.Update(kStep);
    Key(qzKeyboard::kKeyReturn, false);
    env.Update(kStep);
    EXPECT_EQ(env.GetState(), HallOfHonorEnv::kState_Table);
    EXPECT_EQ(LastRowName(), "AAA");
    EXPECT_EQ(m_session->GetHighScoreEntry(0, 9, 0).m_score, 1u);
    EXPECT_EQ(env.GetBlinkRow(), env.GetRowText(9)) << "the engraved row blinks";
    EXPECT_EQ(env.GetYourScore(), nullptr);
}

TEST_F(HallOfHonorEnvTest, AStagePastTheTablesStoresNothing) {
    // The whole set of tables is compared, so a write that landed in another stage's rows would be
    // noticed too.
    const auto before = m_session->m_highScores;
    m_session->InsertHighScore("ZZZ", 3, 99999, 1.0f);
    EXPECT_FALSE(m_session->IsHighScore(3, 99999, 1.0f));
    EXPECT_EQ(m_session->m_highScores, before);
}

TEST_F(HallOfHonorEnvTest, TimesShowMinutesAndSecondsUpToTwoHours) {
    struct Case {
        float seconds;
        const char* shown;
    };
    // Fractions are dropped, so 3599.9 s shows 59:59. The last second below two hours also shows
    // 59:59, from 7200 s on the text stays at 99:99, and a negative time or NaN shows zero.
    const Case cases[] = {{61.0f, "01:01"},    {3599.9f, "59:59"}, {7199.0f, "59:59"},
                          {7200.0f, "99:99"},  {90000.0f, "99:99"}, {-5.0f, "00:00"},
                          {std::numeric_limits<float>::quiet_NaN(), "00:00"}};
    for (const Case& c : cases) {
        char text[16];
        HallOfHonorEnv::FormatTime(c.seconds, text, sizeof(text));
        EXPECT_STREQ(text, c.shown) << c.seconds;
    }
}

TEST_F(HallOfHonorEnvTest, TheTableIgnoresEarlyPressesAndLeavesAfterTwoMinutes) {
    // A score of 0 does not rank, so the screen opens on the table without engraving.
    HallOfHonorEnv& env = Make(0, 0, 30.0);
    ASSERT_EQ(env.GetState(), HallOfHonorEnv::kState_Table);
    Press({kA});
    EXPECT_FALSE(qzWorldManager::IsStatePending()) << "a press within 1.5 s";
    // With the three steps already taken this ends at about 119 s. The 1.5 s after it cross the
    // 120 s limit with enough margin for the rounding of thousands of added steps.
    for (float t = 0.0f; t < 119.0f; t += kStep) env.Update(kStep);
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    for (float t = 0.0f; t < 1.5f; t += kStep) env.Update(kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_DEMOEND);
}

}  // namespace hall_of_honor_env_test
