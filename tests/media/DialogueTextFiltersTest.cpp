/*
 * Checks the rewriting of dialogue text: name codes that swap words, macros such as "@t" that
 * insert values, and the replace functions on their own. Filter copies a text into a full-size
 * buffer and runs ApplyNameCodeFilters on it in place. The values come from the session, the save
 * record, the minigame record and the language, which a test sets before filtering and the fixture
 * restores afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hud/MinigameScore.h"
#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzControllerActRecorder.h"
#include "qzPlatform.h"
#include "support/qzRenderTestEnv.h"

namespace {
class DialogueTextFiltersTest : public ::testing::Test {
protected:
    // The language, the session and the save record belong to the process: the next test finds them as before.
    void SetUp() override {
        m_language = qzPlatform::Get().GetLanguage();
        memcpy(m_nameCodes, m_session.m_nameCodes, sizeof(m_nameCodes));
        m_minigame = MinigameScore::s_current;
        memcpy(m_songScrollName, m_session.m_songScrollName, sizeof(m_songScrollName));
        m_savedSlot = m_slot;
        // The expectations are written for language 0; a test that needs another one sets it and
        // goes back.
        qzPlatform::Get().SetLanguage(0);
    }
    void TearDown() override {
        qzPlatform::Get().SetLanguage(m_language);
        memcpy(m_session.m_nameCodes, m_nameCodes, sizeof(m_nameCodes));
        MinigameScore::s_current = m_minigame;
        memcpy(m_session.m_songScrollName, m_songScrollName, sizeof(m_songScrollName));
        m_slot = m_savedSlot;
    }
    // The filters change the text in place and may lengthen it, so a literal cannot be passed
    // directly. The "%s" keeps percent signs in the text from being read as conversions.
    std::string Filter(const char* text) {
        char buffer[DialogueManager::kTextBufferSize];
        snprintf(buffer, sizeof(buffer), "%s", text);
        DialogueManager::ApplyNameCodeFilters(buffer);
        return buffer;
    }
    // Both are references, so assigning m_savedSlot to m_slot in TearDown overwrites the shared
    // save record itself.
    SessionManager& m_session = *SessionManager::Get();
    SaveSlotRecord& m_slot = SaveManager::Get()->GetActiveRecord();
    uint32_t m_language = 0;
    uint8_t m_nameCodes[SessionManager::kNameCodeBytes] = {};
    MinigameScore m_minigame;
    char m_songScrollName[sizeof(SessionManager::m_songScrollName)] = {};
    SaveSlotRecord m_savedSlot = {};
};
}  // namespace

TEST_F(DialogueTextFiltersTest, NameCodesRewriteWordsByLanguage) {
    EXPECT_EQ(Filter("I see you "), "I see you ") << "no code active";
    m_session.SetNameCode(207, true);
    EXPECT_EQ(Filter("I see you "), "Meesa see yoosa ");
    // Switched off before the next code is tried, so that each result comes from one code alone.
    m_session.SetNameCode(207, false);

    m_session.SetNameCode(209, true);
    qzPlatform::Get().SetLanguage(1);
    EXPECT_EQ(Filter("Ostrel, Ostrel et ostrel"), "Prout, Prout et prout");
    qzPlatform::Get().SetLanguage(0);
    EXPECT_EQ(Filter("Tolvin's magic"), "Butt's butt");
}

TEST_F(DialogueTextFiltersTest, ValueMacros) {
    // 3725 s are 1 h, 2 min and 5 s; the half second is dropped and the hour is not padded.
    m_slot.fPlayTime = 3725.5;
    EXPECT_EQ(Filter("Time @t!"), "Time 1:02:05!");
    // 4000000 s are 1111 h, 6 min and 40 s. Only the hours are cut, to 999.
    m_slot.fPlayTime = 4000000.0;
    EXPECT_EQ(Filter("@t"), "999:06:40") << "hours capped, minutes and seconds true";
    m_slot.rStats[0] = 7;
    m_slot.uWaylinkWins = 3;
    EXPECT_EQ(Filter("@d/@w @p"), "7/3 Rival");
    // More is marked as turned in (0x1F) than as collected (0x7), so the difference would be below
    // zero without the limit.
    m_slot.uMealTicketCollected = 0x7;
    m_slot.uMealTicketTurnedIn = 0x1F;
    EXPECT_EQ(Filter("@q"), "0") << "never negative";
    EXPECT_EQ(Filter("plain text"), "plain text");

    MinigameScore::s_current.m_score = 12;
    MinigameScore::s_current.m_target = 150;
    snprintf(m_session.m_songScrollName, sizeof(m_session.m_songScrollName), "%s", "Aria 2");
    qzPlatform::Get().SetLanguage(5);
    EXPECT_EQ(Filter("@g @r"), "\xEF\xBC\x91\xEF\xBC\x92 Aria 2") << "full-width digits; @r unchanged";
    qzPlatform::Get().SetLanguage(0);
    EXPECT_EQ(Filter("@g/@h"), "12/150") << "the minigame record's score and target";
}

TEST_F(DialogueTextFiltersTest, SessionClockAndFirstPlayerCounters) {
    // The reset gives the clock its limit of 180, which the first check relies on.
    m_session.Reset();
    m_session.m_clockTime = 42.7f;
    EXPECT_EQ(Filter("@f @e"), "180 42") << "the clock's limit after a reset, then its time truncated";
    m_session.m_stageRecords[0].m_counters[0] = 5;
    m_session.m_stageRecords[0].m_counters[1] = 9;
    // A different value in the second record shows that "@y" does not read it.
    m_session.m_stageRecords[1].m_counters[0] = 77;
    EXPECT_EQ(Filter("@y @z"), "5 9");
    // TearDown does not restore the clock or the counters, so they are cleared here.
    m_session.Reset();
}

TEST(DialogueReplace, GrowthStopsAtTheBufferAndKanaWordsAreKept) {
    char text[DialogueManager::kTextBufferSize];
    snprintf(text, sizeof(text), "%s", "\xE3\x81\x82" "ABC ABC");  // a hiragana letter, then two words
    // The first ABC directly follows a kana letter and is kept; the second follows a space and is
    // replaced, which is enough for true.
    EXPECT_TRUE(ReplaceAll(text, "ABC", "WXYZ"));
    EXPECT_STREQ(text, "\xE3\x81\x82" "ABC WXYZ");

    // 2039 + 6 makes 2045 characters. One replacement adds two and reaches 2047, the most that
    // fits before the terminator; another would need 2049.
    std::string longText(2039, 'a');
    longText += " ab ab";
    snprintf(text, sizeof(text), "%s", longText.c_str());
    EXPECT_TRUE(ReplaceFirst(text, "ab", "abcd"));
    EXPECT_EQ(strlen(text), 2047u);
    EXPECT_EQ(std::string(text).substr(2039), " abcd ab") << "the second would pass 2047 characters";
    EXPECT_FALSE(ReplaceFirst(text, "zz", "zzz"));
}

namespace {
class DialogueRecordingMacro : public qzRenderTestEnv {};
}  // namespace

// "@a" says whether both input recordings exist.
TEST_F(DialogueRecordingMacro, OneOnlyWithBothRecordings) {
    // Each call starts from a fresh "@a", because the filter overwrites the macro with its result.
    // The files are looked up again every time, so a recording written between two calls is
    // noticed.
    auto filter = [] {
        char buffer[DialogueManager::kTextBufferSize] = "rec @a";
        DialogueManager::ApplyNameCodeFilters(buffer);
        return std::string(buffer);
    };
    EXPECT_EQ(filter(), "rec 0");
    WriteSaveFile(qzControllerActRecorder::kRecordingNames[0], "x");
    EXPECT_EQ(filter(), "rec 0") << "the second is missing";
    WriteSaveFile(qzControllerActRecorder::kRecordingNames[1], "y");
    EXPECT_EQ(filter(), "rec 1");
}
