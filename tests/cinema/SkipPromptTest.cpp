// The skip line: shown by a press, a second press while it shows raises a one-frame request.
#include <gtest/gtest.h>

#include <vector>

#include "cinema/SceneFixture.h"
#include "cinema/SkipPrompt.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "media/DialogueManager.h"
#include "support/qzOwnProcess.h"
#include "qzTextComponent.h"

namespace skip_prompt_test {
// Each Tick runs one pad update and one prompt update, so the tests choose every time step
// themselves and the numbers they check can be added up by hand.
class SkipPromptTest : public SceneFixture {
protected:
    // One update of dt with start (or another pad button) pressed or not; answers whether it asked to skip.
    bool Tick(float dt, std::initializer_list<int> buttons = {}) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        // All buttons are cleared first, so one left out of the list counts as released in this
        // update.
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        // The controller goes first: the prompt must find this update's press, or it would answer
        // one Tick late.
        m_input->GetController(0)->Update(dt);
        m_prompt->Update(dt);
        return m_prompt->m_skipRequested;
    }
    // Two presses need an update like this between them, because start held over two updates
    // counts as one press.
    void Release(float dt) { Tick(dt); }
    // Alpha is the top byte of the colour: 0 is hidden, 255 is fully shown.
    uint32_t Alpha() const { return m_prompt->GetText()->m_renderObject.m_colour >> 24; }

    void SetUp() override {
        SceneFixture::SetUp();
        m_prompt = std::make_unique<SkipPrompt>();
    }
    void TearDown() override {
        // The prompt goes while the scene it was made in still stands.
        m_prompt.reset();
        SceneFixture::TearDown();
    }
    std::unique_ptr<SkipPrompt> m_prompt;
};
}  // namespace skip_prompt_test

using namespace skip_prompt_test;

TEST_F(SkipPromptTest, OnePressShowsTheLineAndASecondWithinItsTimeSkipsForOneUpdate) {
    EXPECT_EQ(Alpha(), 0u);
    EXPECT_EQ(std::string(m_prompt->GetText()->m_renderObject.GetText()), "start_to_skip");
    EXPECT_FALSE(Tick(0.1f, {kPadStart})) << "the first press only shows the line";
    // The full 2.5 s are left after the press's own update; its 0.1 s is not taken off.
    EXPECT_FLOAT_EQ(m_prompt->m_showTime, 2.5f);
    EXPECT_FALSE(Tick(0.1f, {kPadStart})) << "held, start does not press again";
    EXPECT_EQ(Alpha(), uint32_t(0.1f / 0.3f * 255.0f)) << "fading in over 0.3 s";
    Release(0.1f);
    EXPECT_TRUE(Tick(0.1f, {kPadStart}));
    // By now 0.2 s had run off, so 2.5 can only come from the second press setting the time anew.
    EXPECT_FLOAT_EQ(m_prompt->m_showTime, 2.5f) << "and the line stays another 2.5 s";
    EXPECT_FALSE(Tick(0.1f)) << "the request lasts one update";
}

TEST_F(SkipPromptTest, APressInTheUpdateTheLineRunsOutOnlyShowsItAgain) {
    Tick(0.5f, {kPadStart});
    // Steps of 0.5 s are exact in binary, so the time lands on zero in the fifth update after the
    // press, with no rounding left over.
    for (int i = 0; i < 4; ++i) Tick(0.5f);  // 2.5 - 4 x 0.5 = 0.5 s left
    EXPECT_FALSE(Tick(0.5f, {kPadStart})) << "the show time ran out in this update";
    EXPECT_FLOAT_EQ(m_prompt->m_showTime, 2.5f);
    Release(0.1f);
    EXPECT_TRUE(Tick(0.1f, {kPadStart}));

    // Unpressed, it runs out and fades over 0.3 s.
    for (int i = 0; i < 26; ++i) Tick(0.1f);
    // 26 updates make 2.6 s, one more than the show time needs, so rounding can't leave a
    // remainder; the 0.3 s fade has begun but is not over.
    EXPECT_EQ(m_prompt->m_showTime, 0.0f);
    EXPECT_GT(Alpha(), 0u);
    // One update as long as the whole fade is enough to end it.
    Tick(0.3f);
    EXPECT_EQ(Alpha(), 0u);
}

TEST_F(SkipPromptTest, OtherButtonsOnlyShowTheLineAndDisablingHidesItAtOnce) {
    m_prompt->m_showOtherButtons = true;
    EXPECT_FALSE(Tick(0.1f, {kPadA}));
    EXPECT_FLOAT_EQ(m_prompt->m_showTime, 2.5f);
    Release(0.1f);
    // The line already shows here, so start in place of A would have skipped.
    EXPECT_FALSE(Tick(0.1f, {kPadA})) << "buttonA never skips";
    Tick(0.1f);
    EXPECT_GT(Alpha(), 0u);

    m_prompt->m_enabled = false;
    EXPECT_FALSE(Tick(0.1f, {kPadStart}));
    EXPECT_EQ(Alpha(), 0u) << "no fade-out";
    EXPECT_FALSE(m_prompt->GetText()->IsVisible());
    EXPECT_EQ(m_prompt->m_showTime, 0.0f);
    // Start has to be let go, or the next Tick would see it held and not pressed.
    Release(0.1f);
    m_prompt->m_enabled = true;
    // Had the shown line outlived the disabling, this would be its second press and would skip.
    EXPECT_FALSE(Tick(0.1f, {kPadStart})) << "enabled again, a press starts over";
}

TEST_F(SkipPromptTest, WhileADialogueRunsTheLineStaysHiddenAndPressesDoNothing) {
    QZ_OWN_PROCESS();  // the dialogue manager is process-wide
    fixture::AnbRecipe portrait;
    portrait.images = {fixture::SolidAnbImage(8, 8, 0xff00ff00u)};
    portrait.sequences = {{"Default", {{0, 0.1f, {}}}, {}}};
    m_folder->Write("dialogue/portrait.anb", fixture::WriteAnb(portrait));
    fixture::StringTableRecipe speakers;
    speakers.columns = {"Speaker", "Portrait", "English"};
    speakers.rows = {"unused", "sage"};  // the first row is the table's header
    speakers.cells = {{}, {std::string("sage"), std::string("dialogue/portrait.anb"), std::string("Sage")}};
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
    fixture::StringTableRecipe lines;
    lines.columns = {"Speaker", "English"};
    lines.rows = {"line"};
    lines.cells = {{std::string("sage"), std::string("Hello")}};
    m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(lines));
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.Init();
    // Without a running dialogue the checks below would prove nothing.
    ASSERT_TRUE(dialogue.Start("line", false));
    ASSERT_FALSE(dialogue.IsFinished());

    EXPECT_FALSE(Tick(0.1f, {kPadStart}));
    Release(0.1f);
    // With the press before it, this would be a skip if no dialogue ran.
    EXPECT_FALSE(Tick(0.1f, {kPadStart}));
    EXPECT_EQ(m_prompt->m_showTime, 0.0f) << "enabled by its owner, but a dialogue runs";
    EXPECT_EQ(Alpha(), 0u);
    dialogue.Close();
    Release(0.1f);
    EXPECT_FALSE(Tick(0.1f, {kPadStart}));
    EXPECT_FLOAT_EQ(m_prompt->m_showTime, 2.5f) << "the dialogue over, a press shows the line";
}
