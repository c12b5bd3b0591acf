// The bindings panel: runs skip the quick-select rows when that option is off, a lone key leaves the alternate
// unbound, repeated and earlier codes are refused (the earlier row flashes), system keys are refused while
// Backspace cancels, the row choice wraps, and a second player's panel leaves the saved bindings alone.
#include "hud/BindControlsPrompt.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hud/CornerCursor.h"
#include "hud/InputIcon.h"
#include "hud/InterfaceRig.h"
#include "hud/RelicIsAttackPanel.h"
#include "player/PlayerLabel.h"
#include "tables/Installation.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzKeyboard.h"
#include "qzMenuManager.h"

namespace bind_controls_prompt_test {

using Plays = std::vector<qzSoundRecorder::Play>;

// Feeds simulated keys and pad buttons to the bindings panel frame by frame and reads back its
// row, slot, state and sounds. A run walks through the rows, takes a primary and then an alternate
// key for each, and writes the result to the controller and, for the first player, to the save
// block. Choosing mode moves a cursor over the same rows instead. The panel reads process-wide
// save, session and edition data, so the fixture copies what it changes and puts it back after
// each test.
class BindControlsPromptTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedInput = SaveData::GetInputBlock();
        m_savedIndicator = SaveManager::Get()->m_indicatorTimer;
        // Quick select starts off, so rows 7 and 8 are absent unless a test turns the option on
        // before it builds the panel.
        SaveData::GetGlobalBlock().uRelicQuickSelect = 0;
        SessionManager::Get()->Reset();
    }
    void TearDown() override {
        // The panel goes before the menu manager it was given. Left to the destructor, members die
        // in reverse order of declaration, and m_menu would go first.
        m_prompt.reset();
        m_menu.reset();
        SessionManager::Get()->Reset();
        SaveData::GetInputBlock() = m_savedInput;
        SaveManager::Get()->m_indicatorTimer = m_savedIndicator;
        SaveData::GetGlobalBlock() = m_savedGlobal;
        // The base class is torn down last, after the panel is gone and the saved blocks are back
        // in place.
        InterfaceRig::TearDown();
    }
    BindControlsPrompt& MakeKeyboardRun() {
        m_prompt = std::make_unique<BindControlsPrompt>(nullptr);
        m_prompt->SetKeyboardMode();
        m_prompt->SetState(BindControlsPrompt::kState_BindAll);
        // Forgets whatever played while the panel opened, so the tests can compare the whole list
        // of sounds.
        m_sounds->Clear();
        return *m_prompt;
    }
    static int KeyOf(char letter) { return qzKeyboard::FindKey(SDL_Keycode(letter)); }
    // One frame with the key newly down, then one with it up.
    void Tap(int key) {
        Key(key, true);
        m_prompt->Update(kStep);
        Key(key, false);
        m_prompt->Update(kStep);
    }
    void Wait(float seconds) {
        // Time passes in whole frames with no key pressed, which lets the panel's wait for an
        // alternate key run out.
        for (float t = 0.0f; t < seconds; t += kStep) m_prompt->Update(kStep);
    }
    void PadTap(int button) {
        Input({button});
        m_prompt->Update(kStep);
        // The empty frame releases the button, so the next tap of the same button counts as a new
        // press.
        Input({});
        m_prompt->Update(kStep);
    }

    std::unique_ptr<BindControlsPrompt> m_prompt;
    std::unique_ptr<qzMenuManager> m_menu;
    SaveGlobalBlock m_savedGlobal;
    SaveInputBlock m_savedInput;
    float m_savedIndicator = 0.0f;
};

TEST_F(BindControlsPromptTest, ARunSkipsTheShoulderRowsAndALoneKeyLeavesTheAlternateUnbound) {
    BindControlsPrompt& prompt = MakeKeyboardRun();
    EXPECT_EQ(prompt.GetLabel(7), nullptr);
    EXPECT_EQ(prompt.GetLabel(8), nullptr);
    const char letters[] = "abcdefghi";
    std::vector<int32_t> prompted;
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(prompt.GetState(), BindControlsPrompt::kState_BindAll) << "row " << i;
        prompted.push_back(prompt.GetRow());
        Tap(KeyOf(letters[i]));
        // Half a second without a second key is enough to close the alternate's window and bring
        // up the next row.
        Wait(0.5f);
    }
    // Nine letters fill nine rows: the eleven rows 0 to 10 without 7 and 8.
    EXPECT_EQ(prompted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 9, 10}));
    EXPECT_EQ(prompt.GetState(), BindControlsPrompt::kState_Idle);
    EXPECT_TRUE(prompt.IsFinished());
    const SaveInputBlock& saved = SaveData::GetInputBlock();
    EXPECT_EQ(saved.uInputKeyboard[0], uint32_t(KeyOf('a')));
    // Rows and saved ids part ways after row 6. The eighth letter, h, is typed on row 9 but stored
    // under id 7, and i on row 10 goes to id 8. Ids 9 and 10 had no row in this run and are saved
    // as unbound.
    EXPECT_EQ(saved.uInputKeyboard[7], uint32_t(KeyOf('h'))) << "row 9 is the inventory, id 7";
    EXPECT_EQ(saved.uInputKeyboard[8], uint32_t(KeyOf('i')));
    EXPECT_EQ(saved.uInputKeyboardAlt[0], kKeyCodeUnbound);
    EXPECT_EQ(saved.uInputKeyboard[9], kKeyCodeUnbound) << "an unbound primary is saved as no binding";
    EXPECT_EQ(saved.uInputKeyboard[10], kKeyCodeUnbound);
    EXPECT_EQ(saved.bValidKeyboard, 1u);
    // The run changes the live controller as well as the save block.
    EXPECT_EQ(Controller()->GetBinding("up", true, 0), KeyOf('a'));
    EXPECT_FALSE(prompt.GetIcon(0, 1)->GetGlyph()->m_visible) << "an unbound alternate shows no glyph";
}

TEST_F(BindControlsPromptTest, RepeatedAndEarlierCodesAreRefusedAndTheEarlierRowFlashes) {
    BindControlsPrompt& prompt = MakeKeyboardRun();
    Tap(KeyOf('a'));
    ASSERT_EQ(prompt.GetSlot(), 1);
    // Slot 1 is the alternate. Repeating the primary key is refused there, but the row stays open,
    // so the b that follows is still taken as the alternate and the panel moves on to row 1
    // without any waiting.
    Tap(KeyOf('a'));
    EXPECT_EQ(prompt.GetSlot(), 1) << "the primary's key again";
    EXPECT_EQ(m_sounds->Plays().back(), (qzSoundRecorder::Play{1, BindControlsPrompt::kRefusedSound}));
    Tap(KeyOf('b'));
    EXPECT_EQ(prompt.GetNewBinding(0, 1), uint32_t(KeyOf('b'))) << "the window kept running";
    ASSERT_EQ(prompt.GetRow(), 1);

    m_sounds->Clear();
    // The key is pressed by hand rather than with Tap, so the flash timer is read on the very
    // frame of the refusal. The b belongs to row 0 as its alternate, which shows that both slots
    // of earlier rows are searched.
    Key(KeyOf('b'), true);
    prompt.Update(kStep);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, BindControlsPrompt::kRefusedSound}}));
    EXPECT_GT(prompt.GetFlashTimer(0), 0.3f) << "row 0 holds that key";
    EXPECT_EQ(prompt.GetSlot(), 0);
    // The refused key is released first, leaving c as the only new press. Row 1 then accepts it as
    // its primary, so the refusal cost the row nothing.
    Key(KeyOf('b'), false);
    Tap(KeyOf('c'));
    EXPECT_EQ(prompt.GetNewBinding(1, 0), uint32_t(KeyOf('c')));
}

TEST_F(BindControlsPromptTest, SystemKeysAreRefusedAndBackspaceCancels) {
    BindControlsPrompt& prompt = MakeKeyboardRun();
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_F1, SDLK_F14, SDLK_LGUI, SDLK_RGUI}) {
        const int index = qzKeyboard::FindKey(key);
        // A negative index means the keyboard table has no such key, and pressing it would prove
        // nothing.
        ASSERT_GE(index, 0) << key;
        m_sounds->Clear();
        Tap(index);
        // Comparing the full list shows that one refusal sound plays per tap and that the release
        // frame adds none. The slot stays at 0, so the same run can serve for every key in the
        // list.
        EXPECT_EQ(m_sounds->Plays(), (Plays{{1, BindControlsPrompt::kRefusedSound}})) << key;
        EXPECT_EQ(prompt.GetSlot(), 0) << key;
    }
    m_sounds->Clear();
    Tap(qzKeyboard::FindKey(SDLK_BACKSPACE));
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, BindControlsPrompt::kCancelSound}}));
    EXPECT_EQ(prompt.GetState(), BindControlsPrompt::kState_Idle);
    EXPECT_TRUE(prompt.IsFinished());
}

TEST_F(BindControlsPromptTest, ChoosingARowWrapsAtBothEnds) {
    m_prompt = std::make_unique<BindControlsPrompt>(nullptr);
    EXPECT_EQ(m_prompt->GetPlayerLabel(), nullptr) << "one player: no label";
    m_prompt->SetState(BindControlsPrompt::kState_Choosing);
    std::vector<int32_t> rows;
    for (int i = 0; i < 9; ++i) {
        PadTap(kDown);
        rows.push_back(m_prompt->GetRow());
    }
    // Going down from row 6 jumps to row 9, and going down from row 10 returns to row 0. One step
    // up from 0 then lands on 10.
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 9, 10, 0}));
    PadTap(kUp);
    EXPECT_EQ(m_prompt->GetRow(), 10);
}

TEST_F(BindControlsPromptTest, TheChosenRowHasTheCursorItsOverlayPlayingAndTheRelicNoteOnAttackRows) {
    // Both values are set before the panel is built, because its rows, overlays and relic icons
    // come from them at construction.
    SaveData::GetGlobalBlock().uRelicQuickSelect = 1;
    SaveData::GetGlobalBlock().uRelicInputType = 4;  // the armoured hero and the alchemist keep a relic button
    m_prompt = std::make_unique<BindControlsPrompt>(nullptr);
    BindControlsPrompt& prompt = *m_prompt;
    EXPECT_FALSE(prompt.GetCursor()->IsShown());
    for (int32_t row : {6, 7, 8}) {
        ASSERT_NE(prompt.GetOverlay(row), nullptr) << row;
        // An overlay that is not on the chosen row rests on frame 1, so the frame index tells a
        // held overlay from one that has just started.
        EXPECT_EQ(prompt.GetOverlay(row)->GetFrameIndex(), 1u) << "held on its second frame";
    }
    EXPECT_EQ(prompt.GetOverlay(5), nullptr);
    EXPECT_FLOAT_EQ(prompt.GetOverlay(6)->m_position.y, 3.0f + 5.01f) << "the relic button's overlay sits lower";
    EXPECT_FLOAT_EQ(prompt.GetOverlay(7)->m_position.y, 3.0f + 5.25f);
    ASSERT_EQ(prompt.GetRelicPanel()->GetIconCount(), 2);
    EXPECT_FALSE(prompt.GetRelicPanel()->IsVisible());

    prompt.SetState(BindControlsPrompt::kState_Choosing);
    prompt.Update(kStep);
    EXPECT_TRUE(prompt.GetCursor()->IsShown());
    struct Step {
        int32_t row;
        bool note;
    };
    // With quick select on, the cursor passes through row 7 instead of skipping it. The relic note
    // is expected on rows 5 and 6 and must be gone again on row 7.
    const Step steps[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, true}, {6, true}, {7, false}};
    for (const Step& step : steps) {
        PadTap(kDown);
        ASSERT_EQ(prompt.GetRow(), step.row);
        EXPECT_EQ(prompt.GetRelicPanel()->IsVisible(), step.note) << "row " << step.row;
    }
    EXPECT_EQ(prompt.GetOverlay(6)->GetFrameIndex(), 1u) << "left behind: held again";
    EXPECT_EQ(prompt.GetOverlay(7)->GetFrameIndex(), 0u) << "the chosen row's overlay plays from its start";

    Tap(qzKeyboard::FindKey(SDLK_BACKSPACE));
    EXPECT_TRUE(prompt.IsFinished());
    EXPECT_FALSE(prompt.GetCursor()->IsShown());
    EXPECT_FALSE(prompt.GetRelicPanel()->IsVisible());
    // Cancelling also puts the chosen row's overlay back on its resting frame.
    EXPECT_EQ(prompt.GetOverlay(7)->GetFrameIndex(), 1u);

    // Every hero with its relic on attack: no note.
    SaveData::GetGlobalBlock().uRelicInputType = 7;
    // Mask 7 has all three bits set, which leaves no hero with a separate relic button.
    EXPECT_FALSE(RelicIsAttackPanel::IsNeeded());
    prompt.SetState(BindControlsPrompt::kState_Choosing);
    // Five steps down reach row 5 only if choosing starts again from row 0. Continuing from row 7,
    // where the last choice was cancelled, they would wrap round to row 1.
    for (int i = 0; i < 5; ++i) PadTap(kDown);
    ASSERT_EQ(prompt.GetRow(), 5);
    EXPECT_FALSE(prompt.GetRelicPanel()->IsVisible());
}

TEST_F(BindControlsPromptTest, TheRelicNoteShowsTheHeroesOfTheInstallationWithTheirOwnRelicButton) {
    struct Case {
        int32_t edition;
        uint32_t inputType;
        int32_t icons;
    };
    // Each set bit of the input type takes one hero's icon away: in edition 0, mask 0 shows three
    // icons, 4 shows two and 6 shows one. Edition 2 has a single icon to begin with, and mask 2
    // removes it.
    const Case cases[] = {{0, 0, 3}, {0, 4, 2}, {0, 6, 1}, {2, 0, 1}, {2, 2, 0}, {3, 1, 1}};
    // The edition is shared by the whole process, so it is remembered here and put back after the
    // loop.
    const int32_t edition = Installation::GetEdition();
    for (const Case& c : cases) {
        Installation::SetEdition(c.edition);
        SaveData::GetGlobalBlock().uRelicInputType = c.inputType;
        RelicIsAttackPanel panel(qzVec3(-8.8f, -3.8f, 0.0f), nullptr);
        EXPECT_EQ(panel.GetIconCount(), c.icons) << c.edition << " " << c.inputType;
        EXPECT_EQ(RelicIsAttackPanel::IsNeeded(), c.icons > 0) << c.edition << " " << c.inputType;
        if (c.icons == 1) {
            // A lone icon sits at y = -3.8 + 0.8 - 1.5 = -4.5, measured from the position the
            // panel was given.
            EXPECT_NEAR(panel.GetIcon(0)->m_position.y, -3.8f + 0.8f - 1.5f, 1e-4f);
        }
        if (c.icons == 3) {
            EXPECT_NEAR(panel.GetIcon(2)->m_position.x, -8.8f - 7.75f + 0.9f, 1e-4f);
        }
    }
    Installation::SetEdition(edition);
}

TEST_F(BindControlsPromptTest, ASecondPlayersPanelLeavesTheSavedBindingsButRequestsASave) {
    SessionManager::Get()->m_multiplayer = 1;
    m_menu = std::make_unique<qzMenuManager>(nullptr);
    // The menu's first channel is what makes this the second player's panel: the label and the
    // controller it changes both follow index 1.
    m_menu->m_firstChannel = 1;
    m_input->GetController(1)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "second map"));
    // A copy, not a reference, so later writes to the live block would show up as differences.
    const SaveInputBlock before = SaveData::GetInputBlock();
    m_prompt = std::make_unique<BindControlsPrompt>(m_menu.get());
    EXPECT_EQ(m_prompt->m_applyToSave, 0);
    ASSERT_NE(m_prompt->GetPlayerLabel(), nullptr) << "a two-player game names the panel's player";
    EXPECT_EQ(m_prompt->GetPlayerLabel()->m_shown, 1);
    EXPECT_EQ(m_prompt->GetPlayerLabel()->m_playerIndex, 1);
    m_prompt->SetKeyboardMode();
    m_prompt->SetState(BindControlsPrompt::kState_BindAll);
    const char letters[] = "abcdefghi";
    for (int i = 0; i < 9; ++i) {
        Tap(KeyOf(letters[i]));
        Wait(0.5f);
    }
    ASSERT_TRUE(m_prompt->IsFinished());
    EXPECT_EQ(m_input->GetController(1)->GetBinding("up", true, 0), KeyOf('a')) << "the controller changes";
    EXPECT_EQ(SaveData::GetInputBlock().uInputKeyboard[0], before.uInputKeyboard[0]);
    EXPECT_EQ(SaveData::GetInputBlock().bValidKeyboard, before.bValidKeyboard);

    // Zeroed so that a positive value afterwards can only come from the cancel below. The save is
    // requested even though m_applyToSave is 0 and the block itself keeps its old bindings.
    SaveManager::Get()->m_indicatorTimer = 0.0f;
    m_prompt->SetState(BindControlsPrompt::kState_Choosing);
    Tap(qzKeyboard::FindKey(SDLK_BACKSPACE));
    EXPECT_TRUE(m_prompt->IsFinished());
    EXPECT_GT(SaveManager::Get()->m_indicatorTimer, 0.0f) << "an input save is requested all the same";
    EXPECT_EQ(SaveData::GetInputBlock().uInputKeyboard[0], before.uInputKeyboard[0]);
}

}  // namespace bind_controls_prompt_test
