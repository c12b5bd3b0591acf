// The crown menu on the interface rig: its seven bars, the hidden world, the ability grid with its wrap, its
// held-direction repeat and its way back, and leaving without the deck's test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/CardCursor.h"
#include "cards/CardDataManager.h"
#include "cards/CrownAbilityBar.h"
#include "cards/CrownAbilityTable.h"
#include "cards/DeckEditor.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzCardDataWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/ItemDefines.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace deck_editor_test {
using Plays = std::vector<qzSoundRecorder::Play>;

class DeckEditorTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        ASSERT_TRUE(fixture::WriteCardGameData(m_root));
        ASSERT_TRUE(CardDataManager::Load());
    }
    void TearDown() override {
        m_editor.reset();
        CardDataManager::Release();
        PaletteInterfaceRig::TearDown();
    }
    void Open() {
        m_editor = std::make_unique<DeckEditor>(DeckEditor::kCrownMode, true);
        Frame({});
        m_sounds->Clear();
    }
    void Frame(std::initializer_list<int> buttons) {
        Input(buttons);
        m_editor->Update(kStep);
    }
    void Press(int button) {
        Frame({button});
        Frame({});
    }
    std::string InfoTitle() const { return m_editor->GetInfoTitle()->m_renderObject.GetText(); }

    std::unique_ptr<DeckEditor> m_editor;
};

TEST_F(DeckEditorTest, TheCrownMenuHidesTheWorldAndShowsSevenBars) {
    for (bool hide : {true, false}) {
        // A pass already off before the editor stays off after it.
        qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 0;
        {
            DeckEditor editor(DeckEditor::kCrownMode, hide);
            for (uint32_t pass = 1; pass < 13; ++pass) {
                const bool hidden = (pass >= 2 && pass <= 5) || pass == 7 || pass == 12;
                EXPECT_EQ(qzRenderPass::Get(pass)->m_enabled != 0, !(hide && hidden) && pass != 12) << pass;
            }
            for (int32_t c = 0; c < 7; ++c) ASSERT_NE(editor.GetBar(c), nullptr) << c;
            EXPECT_EQ(editor.GetState(), DeckEditor::kState_CrownSlots);
        }
        for (uint32_t pass : DeckEditor::kWorldPasses) {
            EXPECT_EQ(qzRenderPass::Get(pass)->m_enabled != 0, pass != 12) << pass;
        }
        qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 1;
    }
    DeckEditor deck(0, false);
    EXPECT_EQ(deck.GetBar(0), nullptr);
    EXPECT_EQ(deck.GetState(), DeckEditor::kState_Library);
}

TEST_F(DeckEditorTest, TheAbilityGridWrapsItsCategoriesAndShowsTheAbilityUnderTheCursor) {
    Open();
    // Right from the crown slots enters the grid at column 0 of the row's third.
    Press(kRight);
    ASSERT_EQ(m_editor->GetState(), DeckEditor::kState_Abilities);
    EXPECT_EQ(m_editor->GetAbilityRow(), 0);
    EXPECT_EQ(m_editor->GetAbilityColumn(), 0);
    EXPECT_TRUE(m_editor->GetCursor()->IsCornerStyle());
    EXPECT_FALSE(m_editor->GetHelp()->IsVisible());
    EXPECT_EQ(InfoTitle(), MenuText("crown_abl_title_1_1"));
    EXPECT_EQ(MenuText("crown_abl_title_1_1"), MenuText(ItemDefines::Get(181).nameKey));
    struct Step {
        int button;
        int32_t row, column;
        const char* title;
    };
    const Step steps[] = {{kUp, 6, 0, "crown_abl_title_7_1"},   {kDown, 0, 0, "crown_abl_title_1_1"},
                          {kUp, 6, 0, "crown_abl_title_7_1"},   {kRight, 6, 1, "crown_abl_title_7_2"},
                          {kRight, 6, 2, "crown_abl_title_7_3"}, {kRight, 6, 3, "crown_abl_title_7_4"},
                          {kDown, 0, 3, "crown_abl_title_1_4"}};
    for (const Step& step : steps) {
        Press(step.button);
        EXPECT_EQ(m_editor->GetAbilityRow(), step.row) << step.title;
        EXPECT_EQ(m_editor->GetAbilityColumn(), step.column) << step.title;
        EXPECT_EQ(InfoTitle(), MenuText(step.title));
    }
    // The cursor glides onto the icon.
    for (int i = 0; i < 10; ++i) Frame({});
    const qzVec3 icon = DeckEditor::AbilityPosition(3, 0);
    EXPECT_NEAR(m_editor->GetCursor()->GetShownPosition().x, icon.x, 1e-4f);
    EXPECT_NEAR(m_editor->GetCursor()->GetShownPosition().y, icon.y, 1e-4f);
    // Right past the last level goes back to the crown slots; back from the grid too, with its sound.
    Press(kRight);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    EXPECT_FALSE(m_editor->GetCursor()->IsCornerStyle());
    EXPECT_TRUE(m_editor->GetHelp()->IsVisible());
    Press(kLeft);
    EXPECT_EQ(m_editor->GetAbilityColumn(), 3);
    m_sounds->Clear();
    Press(kB);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 77}}));
    EXPECT_FALSE(m_editor->IsDone());
}

TEST_F(DeckEditorTest, AHeldDirectionActsAtOnceAgainAfterThreeTenthsThenEveryEighthOfASecond) {
    Open();
    Press(kRight);
    m_sounds->Clear();
    std::vector<int> moveFrames;
    for (int frame = 0; frame < 60; ++frame) {
        const int32_t row = m_editor->GetAbilityRow();
        Frame({kDown});
        if (m_editor->GetAbilityRow() != row) moveFrames.push_back(frame);
    }
    // At 60 frames a second: at once, at 0.3 s (frame 18), then 7.5 frames apart.
    ASSERT_GE(moveFrames.size(), 4u);
    EXPECT_EQ(moveFrames[0], 0);
    EXPECT_EQ(moveFrames[1], 18);
    EXPECT_NEAR(moveFrames[2] - moveFrames[1], 7.5, 1.0);
    EXPECT_NEAR(moveFrames[3] - moveFrames[1], 15.0, 1.0);
    EXPECT_EQ(int(moveFrames.size()), int(m_sounds->Plays().size()));
}

TEST_F(DeckEditorTest, BackLeavesTheCrownMenuWithoutTheDecksTestUnlessTheOwnerHoldsIt) {
    Open();
    m_editor->m_leaveAllowed = false;
    Press(kB);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_CrownSlots);
    EXPECT_TRUE(m_sounds->Plays().empty());
    m_editor->m_leaveAllowed = true;
    Press(kB);
    EXPECT_EQ(m_editor->GetState(), DeckEditor::kState_Leave);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 77}}));
    EXPECT_EQ(m_editor->GetShownId(), DeckEditor::kShownBlank);
    int frames = 0;
    while (!m_editor->IsDone() && frames < 60) {
        Frame({});
        ++frames;
    }
    EXPECT_NEAR(frames, 18, 1) << "done 0.3 s after the back";
}

}  // namespace deck_editor_test
