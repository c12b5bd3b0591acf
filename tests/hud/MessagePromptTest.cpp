// The message prompt: its table, its kinds' input, and the save and load retries.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hud/ButtonTagScope.h"
#include "hud/ConfirmDialog.h"
#include "hud/InterfaceRig.h"
#include "hud/MessagePrompt.h"
#include "hud/TiledRectAnim.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "save/SaveManager.h"

namespace message_prompt_test {
// Message prompts are built by row id and driven frame by frame with scripted pad, key and pointer
// input, then checked for state, texts, sounds, frame geometry and save results. Open first runs a
// prompt through its opening without input, Step then feeds one frame of buttons and one update,
// and RunToEnd lets a closing prompt finish. The order matters, because a press during the opening
// or within the row's minimum time is not the press under test. The language, the save manager,
// the save folder and the sound recorder are shared with the prompt, so the fixture restores the
// language and loops clear the recorder between cases.
class MessagePromptTest : public InterfaceRig {
protected:
    // Notes the language before a test can switch it, so that TearDown can put it back and the
    // next test starts from the same texts.
    void SetUp() override {
        InterfaceRig::SetUp();
        m_language = qzPlatform::Get().GetLanguage();
        // A save manager is made only when there is none yet. If one exists, m_saves stays null
        // and the reset in TearDown leaves that other instance alone.
        if (!SaveManager::Exists()) m_saves = std::make_unique<SaveManager>();
    }
    // Undoes SetUp in reverse, with the base rig last, since the language and the save manager
    // were set up on top of it.
    void TearDown() override {
        qzPlatform::Get().SetLanguage(m_language);
        m_saves.reset();
        InterfaceRig::TearDown();
    }
    // Frames of no input until the prompt shows; false when it never does.
    bool Open(MessagePrompt& prompt) {
        // Gives the opening at most 120 steps, two seconds, and stops at the first frame that
        // leaves it. A prompt that is already shown takes no step, so none of its minimum time is
        // used up here.
        for (int i = 0; i < 120 && prompt.m_state == MessagePrompt::kState_Opening; ++i) Step(prompt, {});
        return prompt.m_state == MessagePrompt::kState_Shown;
    }
    // The input is set before the update, so the prompt sees these buttons in this very frame. An
    // empty list is a frame with no pad button down, which a test needs between two presses of the
    // same button.
    void Step(MessagePrompt& prompt, std::initializer_list<int> buttons) {
        Input(buttons);
        prompt.Update(kStep);
    }
    void RunToEnd(MessagePrompt& prompt) {
        // One second is the limit for the closing. Running out is not reported here, so a caller
        // that cares checks IsFinished itself.
        for (int i = 0; i < 60 && !prompt.IsFinished(); ++i) Step(prompt, {});
    }
    uint32_t m_language = 0;
    // Null when the save manager in use was made elsewhere.
    std::unique_ptr<SaveManager> m_saves;
};

TEST_F(MessagePromptTest, TableRowsAndTheirCloseTimers) {
    // Stops the test on a different row count, because the loop below indexes a list of exactly 42
    // timers.
    ASSERT_EQ(InterfaceTables::kMessageCount, 42);
    // The close timer of every row, by the rules worked out by hand: -1 for 3, 0 for 7, 31 and 32, 3.0 for 41,
    // 0.9 for kind 3, 0.2 for kind 6, 3.0 otherwise.
    const float timers[42] = {3, 3, 3, -1, 3, 3, 3, 0, 0.9f, 0.9f, 0.9f, 3, 3, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f,
                              0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 3, 0, 0, 3, 0.2f, 0.2f, 3, 3, 3, 3, 0.9f, 3};
    for (int32_t id = 0; id < 42; ++id) EXPECT_FLOAT_EQ(MessagePrompt::InitialCloseTimer(id), timers[id]) << id;
    // A few rows compared field by field, so that a shifted or swapped column in the table shows
    // up even where the close timers still agree.
    struct Spot {
        int32_t id, kind, columns, rows;
        float z;
        const char* description;
    };
    for (const Spot& s : {Spot{0, 0, 13, 7, -4.0f, "options_reset_desc"}, Spot{7, 4, 17, 9, -4.0f, "community_error_disabled"},
                          Spot{11, 4, 7, 2, -2.0f, "message_item_totals"}, Spot{32, 5, 18, 10, 14.0f, " "},
                          Spot{39, 7, 14, 9, -4.0f, "message_loaderror_fail"}, Spot{41, 3, 16, 6, -2.0f, "message_patch_delete_desc"}}) {
        const InterfaceTables::MessageRow& row = MessagePrompt::GetRow(s.id);
        EXPECT_EQ(row.kind, s.kind) << s.id;
        EXPECT_EQ(row.columns, s.columns) << s.id;
        EXPECT_EQ(row.rows, s.rows) << s.id;
        EXPECT_FLOAT_EQ(row.z, s.z) << s.id;
        EXPECT_STREQ(row.description, s.description) << s.id;
    }
    EXPECT_EQ(InterfaceTables::kMessages[7].openAnimated, 0);
    // The argument is not the kind column of the table: row 39 has kind 7 there, but it is 8 that
    // leads to message 39 here. Nor is it a plain offset, as 6 gives 38 and 7 gives 37.
    EXPECT_EQ(MessagePrompt::MessageForKind(6), 38);
    EXPECT_EQ(MessagePrompt::MessageForKind(7), 37);
    EXPECT_EQ(MessagePrompt::MessageForKind(8), 39);
    EXPECT_EQ(MessagePrompt::MessageForKind(0), 0);
}

TEST_F(MessagePromptTest, TheDescriptionsButtonTagsShowThePromptsPlayer) {
    ButtonTagScope tags;
    // Two tags in one text, so the result must hold two players. The strings are written before
    // the prompt is built, so it cannot pick up the older text.
    WriteMenuStrings({{"options_reset_desc", "Press <b action=buttonA/> or <b action=buttonB/>"}});
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 0);
    // Set between construction and opening, so the tags have to follow the prompt's own player by
    // the time it is shown.
    prompt.m_playerIndex = 1;
    ASSERT_TRUE(Open(prompt));
    EXPECT_EQ(ButtonTagScope::TagPlayers(prompt.GetDescription()), (std::vector<int32_t>{1, 1}));
}

// A notice's words draw over its frame, not under it: the screen pass draws the far first, and the frame stands at
// its row's depth, nearer than the notice's own place.
TEST_F(MessagePromptTest, ItsWordsDrawOverItsFrame) {
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    for (int32_t id : {8, 13, 0}) {
        // Built on the real screen pass, where other tests pass null, because the check reads the
        // order of the pass's own object list.
        MessagePrompt prompt(pass, 0.0f, 0.0f, 0.0f, id);
        ASSERT_TRUE(Open(prompt)) << id;
        ASSERT_TRUE(prompt.GetFrame() && prompt.GetTitle() && prompt.GetDescription()) << id;
        // Sorted by hand with the pass's comparator, as no frame is drawn here. After this a
        // higher index in the list means drawn later, and so on top.
        qzRenderPass::SortByDepth(pass->m_objects, pass->m_comparator);
        // Minus one stands for not found. The frame must be found, at 0 or above, so a title or
        // description missing from the list stays at -1 and fails the comparison too.
        int32_t index = 0, frame = -1, title = -1, description = -1;
        for (const qzListNode<qzRenderObject>* node = pass->m_objects.GetHead(); node; node = node->next, ++index) {
            if (node->owner == &prompt.GetFrame()->GetRenderObject()) frame = index;
            if (node->owner == &prompt.GetTitle()->m_renderObject) title = index;
            if (node->owner == &prompt.GetDescription()->m_renderObject) description = index;
        }
        ASSERT_GE(frame, 0) << id;
        EXPECT_GT(title, frame) << id;
        EXPECT_GT(description, frame) << id;
    }
}

TEST_F(MessagePromptTest, SaveNoticeShowsAtOnceAndNeverClosesByItself) {
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 3);
    // Checked straight after construction, without Open: this row has no opening to wait for.
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown);
    ASSERT_NE(prompt.GetFrame(), nullptr);
    EXPECT_EQ(prompt.GetFrame()->GetColumns(), 6u);
    // The frame starts half its width to the left: 6 columns of 1.6 are 9.6, and half of that is
    // 4.8.
    EXPECT_FLOAT_EQ(prompt.GetFrame()->m_position.x, -4.8f);
    EXPECT_FLOAT_EQ(prompt.GetFrame()->m_position.y, 1.6f + 0.8f - 1.6f);
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), MenuText("save_display"));
    // Ten seconds of alternating buttons, so each frame brings a new press. With a close timer of
    // -1 neither the time nor a press may close the notice.
    for (int i = 0; i < 600; ++i) Step(prompt, {i % 2 ? kA : kB});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown);
    // It re-texts itself when the language changes.
    qzPlatform::Get().SetLanguage(1);
    // Nobody tells the prompt about the new language; a single update has to be enough for it to
    // notice.
    Step(prompt, {});
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), std::string("FR:") + MenuText("save_display"));
}

TEST_F(MessagePromptTest, AnyKeyNoticeWaitsItsMinimumAndTakesOnlyNewPresses) {
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 8);
    Key(6, true);  // held from before the notice shows
    ASSERT_TRUE(Open(prompt));
    EXPECT_EQ(std::string(prompt.GetTitle()->m_renderObject.GetText()), MenuText("message_nosteam_title"));
    EXPECT_EQ(prompt.GetTitle()->m_renderObject.m_colour, 0xff0038fcu);
    // The first of two presses that come too early. With the 50 idle frames and the second press
    // that makes 52 steps, about 0.87 s, just short of the row's 0.9 s.
    Step(prompt, {kA});
    for (int i = 0; i < 50; ++i) Step(prompt, {});
    Step(prompt, {kA});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown) << "within 0.9 s";
    // Two more seconds carry the prompt well past its minimum, so from here on only the lack of a
    // new press can keep it open.
    for (int i = 0; i < 120; ++i) {
        Key(6, true);
        Step(prompt, {});
    }
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown) << "a held key is no press";
    // Released and pressed again between two updates, so the prompt never sees a frame with the
    // key up. The new press must count all the same.
    Key(6, false);
    Key(6, true);
    Step(prompt, {});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Closing);
    // The words go as soon as the closing starts, before the prompt is finished.
    EXPECT_FALSE(prompt.GetTitle()->IsVisible());
    RunToEnd(prompt);
    EXPECT_TRUE(prompt.IsFinished());
    // A notice without a choice ends as not accepted, even though a press closed it.
    EXPECT_FALSE(prompt.m_accepted);
}

TEST_F(MessagePromptTest, ButtonsAnsweredByPointer) {
    struct Case {
        int32_t message;
        float x, y;  // on the button, in interface units
        bool accepted;
        int noSounds, okSounds;
    };
    // Message 6 has both buttons, yes on the right and no on the left. Message 4 has a single OK,
    // which is held as the yes button but makes a sound of its own.
    const Case cases[] = {{6, 10.4f, -10.4f, true, 0, 0}, {6, -10.4f, -10.4f, false, 1, 0}, {4, 10.4f, -10.4f, true, 0, 1}};
    for (const Case& c : cases) {
        // The recorder keeps its plays across prompts, so without this the counts of the earlier
        // cases would be added in.
        m_sounds->Clear();
        MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, c.message);
        ASSERT_TRUE(Open(prompt));
        ASSERT_NE(prompt.GetYesButton(), nullptr);
        EXPECT_EQ(prompt.GetNoButton() != nullptr, c.message == 6);
        // The device takes the pointer as a fraction of half the screen: 10.4 units across become
        // 10.4 / 20 = 0.52, and -10.4 down become -10.4 / 12 = -0.87.
        m_input->GetDevice()->m_pointers[0][0] = qzVec3(c.x / 20.0f, c.y / 12.0f, 0.0f);
        // A click is two frames, button down and then up, and the state is read only after both.
        Step(prompt, {kPointerButton});
        Step(prompt, {});
        EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Closing) << c.message << " at " << c.x;
        RunToEnd(prompt);
        EXPECT_TRUE(prompt.IsFinished());
        EXPECT_EQ(prompt.m_accepted, c.accepted) << c.message << " at " << c.x;
        EXPECT_EQ(m_sounds->Count(77), c.noSounds) << "the no button's press sound";
        EXPECT_EQ(m_sounds->Count(78), c.okSounds) << "the OK button's; the yes button has none";
    }
}

TEST_F(MessagePromptTest, ConfirmNoticeTakesTheConfirmButtonAfterItsMinimum) {
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 34);
    ASSERT_TRUE(Open(prompt));
    Step(prompt, {kA});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown) << "within 0.2 s";
    // With the early press this makes 13 steps, about 0.22 s, just over the minimum of 0.2 s. The
    // back button that follows is therefore refused for what it is, not for coming too soon.
    for (int i = 0; i < 12; ++i) Step(prompt, {});
    Step(prompt, {kB});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown) << "back is no confirm";
    Step(prompt, {kA});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Closing);
    // The whole list is compared, so a sound from the early press or from the back button would
    // fail here as well.
    EXPECT_EQ(m_sounds->Plays(), (std::vector<qzSoundRecorder::Play>{{0, 77}}));
}

TEST_F(MessagePromptTest, UnlockNoticesSoundAsTheyOpen) {
    // 12 and 30 are the neighbours just outside the range 13 to 29, and must stay silent.
    for (int32_t message : {12, 13, 29, 30}) {
        m_sounds->Clear();
        MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, message);
        ASSERT_TRUE(Open(prompt));
        EXPECT_EQ(m_sounds->Count(291), message >= 13 && message <= 29 ? 1 : 0) << message;
    }
}

TEST_F(MessagePromptTest, SaveRetryThatSucceedsClosesOnlyAfterASecond) {
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 38);
    ASSERT_TRUE(Open(prompt));
    ASSERT_NE(prompt.GetButtonLine(0), nullptr);
    EXPECT_EQ(std::string(prompt.GetButtonLine(0)->m_renderObject.GetText()), MenuText("confirm_yes"));
    EXPECT_EQ(std::string(prompt.GetButtonLine(1)->m_renderObject.GetText()), MenuText("confirm_no"));
    Step(prompt, {kA});
    ASSERT_EQ(prompt.m_state, MessagePrompt::kState_SaveRetry);
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), MenuText("message_saveerror_retrying"));
    EXPECT_FALSE(prompt.GetButtonLine(0)->IsVisible());
    // The save is over within the step that pressed the button. The second of waiting that follows
    // only keeps the retry text on screen.
    EXPECT_EQ(SaveManager::Get()->GetSaveStatus(), 0) << "the save ran at once and succeeded";
    for (int i = 0; i < 59; ++i) Step(prompt, {});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_SaveRetry) << "59 frames: not yet a second";
    // Steps 60 and 61: the change may fall on either frame, so the test does not hang on how sixty
    // added steps round.
    Step(prompt, {});
    Step(prompt, {});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Closing);
    // Looks for the file on disk as well, since the status alone would not show that something was
    // written.
    EXPECT_TRUE(std::filesystem::exists(std::string(qzFileReader::GetSaveFolder()) + "/saveData.bin"));
}

TEST_F(MessagePromptTest, SaveRetryIntoAnUnwritableFolderShowsTheWriteErrorAgain) {
    // The save file's place is taken by a folder: the write fails.
    std::filesystem::create_directories(std::string(qzFileReader::GetSaveFolder()) + "/saveData.bin/taken");
    // Starts on 37, not 38, so that the id read after the failure shows that the prompt really
    // changed its message.
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 37);
    ASSERT_TRUE(Open(prompt));
    Step(prompt, {kA});
    ASSERT_EQ(prompt.m_state, MessagePrompt::kState_SaveRetry);
    EXPECT_EQ(SaveManager::Get()->GetSaveStatus(), SaveManager::kResult_WriteFailed);
    // A failed save also keeps its retry text for a while, so the loop waits for the state to
    // change, with 70 frames as the limit.
    for (int i = 0; i < 70 && prompt.m_state == MessagePrompt::kState_SaveRetry; ++i) Step(prompt, {});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown);
    EXPECT_EQ(prompt.GetMessageId(), 38);
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), MenuText("message_saveerror_write"));
    // The retry hid both buttons; without them back, the player could not answer the error.
    EXPECT_TRUE(prompt.GetButtonLine(0)->IsVisible());
    EXPECT_TRUE(prompt.GetButtonLine(1)->IsVisible());
    Step(prompt, {kB});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Closing) << "cancel";
    EXPECT_FALSE(prompt.m_accepted);
}

TEST_F(MessagePromptTest, LoadRetryShowsTheErrorWhileTheFileStaysUnreadable) {
    const std::string save = std::string(qzFileReader::GetSaveFolder()) + "/saveData.bin";
    // An empty file exists but holds no save, which makes the load fail as unreadable instead of
    // finding nothing there.
    ASSERT_TRUE(fixture::WriteFile(save, {}));
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 39);
    ASSERT_TRUE(Open(prompt));
    Step(prompt, {kA});
    ASSERT_EQ(prompt.m_state, MessagePrompt::kState_LoadRetry);
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), MenuText("message_loaderror_retrying"));
    EXPECT_EQ(SaveManager::Get()->GetLoadStatus(), SaveManager::kLoadStatus_Unreadable) << "the load ran at once";
    for (int i = 0; i < 59; ++i) Step(prompt, {});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_LoadRetry);
    Step(prompt, {});
    Step(prompt, {});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Shown) << "the error again";
    EXPECT_EQ(prompt.GetMessageId(), 39);
    EXPECT_TRUE(prompt.GetButtonLine(0)->IsVisible());
    // The damaged file was set aside: the next retry loads the defaults and the prompt closes.
    Step(prompt, {kA});
    // The retry's second has to pass again, even though this load succeeds.
    for (int i = 0; i < 61; ++i) Step(prompt, {});
    EXPECT_EQ(prompt.m_state, MessagePrompt::kState_Closing);
    EXPECT_EQ(SaveManager::Get()->GetLoadStatus(), 0);
}

TEST_F(MessagePromptTest, ReloadLanguageOnOtherMessagesOnlyLogs) {
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 0);
    ASSERT_TRUE(Open(prompt));
    qzPlatform::Get().SetLanguage(1);
    // Capture starts right before the call, so the line that is found comes from ReloadLanguage
    // and not from the opening.
    StartLogCapture();
    prompt.ReloadLanguage();
    const std::string log = StopLogCapture();
    EXPECT_NE(log.find("MessagePrompt::ReloadLanguage only supported for save/community disabled messages"), std::string::npos);
    // MenuText gives the text without the FR: mark that language 1 adds, so equality means the old
    // words stayed.
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), MenuText("options_reset_desc"));
}

TEST_F(MessagePromptTest, InfoBarSwitchesItsTextInPlaceAndHidesWhole) {
    MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 12);
    ASSERT_TRUE(Open(prompt));
    // Kept across the change of message and the hiding below: the prompt must go on using this
    // same frame object.
    TiledRectAnim* frame = prompt.GetFrame();
    const float* v = frame->GetVertices();
    // A column takes four vertices of five floats, with the depth third. With 7 columns the second
    // row's first depth is float 7 * 4 * 5 + 2 = 142, and a hidden depth there means that the row
    // is not seen.
    EXPECT_EQ(v[(frame->GetColumns() * 4) * 5 + 2], TiledRectAnim::kHiddenZ) << "a one-row bar";
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), MenuText("message_info"));
    prompt.SetMessage(11);
    EXPECT_EQ(std::string(prompt.GetDescription()->m_renderObject.GetText()), MenuText("message_item_totals"));
    prompt.SetShown(false);
    EXPECT_FALSE(frame->IsVisible());
    EXPECT_FALSE(prompt.GetDescription()->IsVisible());
    prompt.SetShown(true);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_TRUE(prompt.GetDescription()->IsVisible());
    // Row 11 of the table is two rows high, and showing the frame again must not bring its second
    // row up. The vertices are asked for anew instead of through v, in case the array has moved.
    EXPECT_EQ(frame->GetVertices()[(frame->GetColumns() * 4) * 5 + 2], TiledRectAnim::kHiddenZ) << "still one row";
}

TEST_F(MessagePromptTest, PatchNoticeSwitchesToKanjiForItsLifetime) {
    qzPlatform::Get().SetLanguage(3);
    {
        // The block ends the prompt's life before the last check. The constructor switches the
        // language without an update, and the destructor must bring back 3, the language found,
        // not a fixed default.
        MessagePrompt prompt(nullptr, 0.0f, 0.0f, 0.0f, 41);
        EXPECT_EQ(qzPlatform::Get().GetLanguage(), 5u);
        EXPECT_FLOAT_EQ(prompt.m_closeTimer, 3.0f);
    }
    EXPECT_EQ(qzPlatform::Get().GetLanguage(), 3u);
}
}  // namespace message_prompt_test
