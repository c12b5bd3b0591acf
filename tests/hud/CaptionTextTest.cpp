// Captions: the blink, a null key, formatted texts, and the stage intro's line chosen by hero and stage.
#include <gtest/gtest.h>

#include "hud/CaptionText.h"
#include "hud/InterfaceRig.h"
#include "save/SaveManager.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

namespace caption_text_test {

// Each test may change the global random generator, the world state and the active record's player
// type. All three outlive a test, so they are copied after the base has been set up and put back
// before it is torn down.
class CaptionTextTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedRandom = g_random;
        m_savedState = qzWorldManager::s_currentState;
        m_savedType = SaveManager::Get()->GetActiveRecord().uPlayerType;
    }
    void TearDown() override {
        g_random = m_savedRandom;
        qzWorldManager::s_currentState = m_savedState;
        SaveManager::Get()->GetActiveRecord().uPlayerType = m_savedType;
        InterfaceRig::TearDown();
    }
    qzRandom m_savedRandom;
    int32_t m_savedState = 0;
    uint32_t m_savedType = 0;
};

TEST_F(CaptionTextTest, BlinksTwentySixFramesOfEveryFifty) {
    CaptionText caption("confirm");
    EXPECT_EQ(caption.GetText(), MenuText("confirm"));
    // The steps add up to 0.43, 0.45 and 0.84 s, which at 60 frames a second is 25.8, 27 and 50.4
    // frames. Frame 25 is the last visible one of the first fifty, and frame 50 starts the next
    // round.
    const struct {
        float step;
        bool visible;
    } steps[] = {{0.43f, true}, {0.02f, false}, {0.39f, true}};  // frames 25, 27, 50
    for (const auto& s : steps) {
        caption.Update(s.step);
        EXPECT_EQ(caption.IsTextVisible(), s.visible) << "at " << caption.m_elapsed << " s";
    }
    EXPECT_FALSE(caption.IsFinished());
    // The total is now 2.84 s, past the limit of 2.5 s.
    caption.Update(2.0f);
    EXPECT_TRUE(caption.IsFinished()) << "past 2.5 s";
}

TEST_F(CaptionTextTest, ANullKeyIsEmptyAndALiteralIsKept) {
    EXPECT_EQ(CaptionText(nullptr).GetText(), "");
    // The second argument marks the text as a literal, so it is not looked up as a key and its %s
    // stays as written.
    EXPECT_EQ(CaptionText("Round %s", true).GetText(), "Round %s");
}

TEST_F(CaptionTextTest, FormattedTextsGoThroughTheCheckedFormatter) {
    fixture::StringTableRecipe strings = fixture::InterfaceStringsRecipe();
    // Rows and cells run in parallel: a key pushed to one needs its set of language texts pushed
    // to the other, and the table must be written before SetTextf looks the key up.
    strings.rows.push_back("caption_round");
    strings.cells.push_back({std::string("Round %i of %s %x%n"), std::string("FR"), std::string("JP")});
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
    CaptionText caption(nullptr);
    caption.SetTextf("caption_round", {3, "five"});
    EXPECT_EQ(caption.GetText(), "Round 3 of five %x%n") << "conversions other than %i %u %s %% are written out";
    caption.SetTextf("caption_round", {});
    EXPECT_EQ(caption.GetText(), "Round %i of %s %x%n") << "no argument: nothing is read";
}

TEST_F(CaptionTextTest, TheStageIntroPicksALineOfTheHerosCampaignOrTheSepiaTower) {
    // After Seed(1) the draws are 575746804 and 519702369: line 575746804 mod 9 = 1, sepia 519702369 mod 3 = 0.
    const struct {
        uint32_t type;
        int32_t state;
        const char* text;
        bool frozen;
    } cases[] = {
        {0, 11, "level_intro_tq_1", false},
        {1, 11, "level_intro_plq_1", false},
        {3, 11, "level_intro_kq_1", false},
        {7, 11, "level_intro_tq_1", false},
        {0, 38, "level_intro_spq_sepia_0", false},
        {2, 11, "level_intro_spq_1", true},
    };
    for (const auto& c : cases) {
        // Seeding again for each case gives every hero the same two draws, so only the type and
        // state can change the chosen line. Type 7 shares the line of type 0.
        g_random.Seed(1);
        SaveManager::Get()->GetActiveRecord().uPlayerType = c.type;
        qzWorldManager::s_currentState = c.state;
        // The caller owns the returned caption, hence the delete at the end of the loop.
        CaptionText* intro = CaptionText::CreateStageIntro();
        EXPECT_EQ(intro->GetText(), MenuText(c.text)) << "type " << c.type << " state " << c.state;
        EXPECT_EQ(intro->m_frozen, c.frozen);
        if (c.frozen) {
            EXPECT_FALSE(intro->IsTextVisible());
            // Five seconds is twice the time after which a running caption is finished.
            intro->Update(5.0f);
            EXPECT_FALSE(intro->IsFinished()) << "a frozen caption never runs out";
        }
        delete intro;
    }
}

}  // namespace caption_text_test
