// The pointer button and the yes/no menu.
#include <gtest/gtest.h>

#include <vector>

#include "hud/ConfirmDialog.h"
#include "hud/ConfirmMenu.h"
#include "hud/CornerCursor.h"
#include "hud/InterfaceRig.h"
#include "hud/TiledRectAnim.h"
#include "qzLocalizedStringTable.h"
#include "qzTextComponent.h"

namespace confirm_test {
using Plays = std::vector<qzSoundRecorder::Play>;

class ConfirmTest : public InterfaceRig {
protected:
    // The buttons are set before the update so that this very frame sees them. An empty list is a
    // frame with everything released, which the tests put before each press.
    void Frame(ConfirmMenu& menu, std::initializer_list<int> buttons) {
        Input(buttons);
        menu.Update(kStep);
    }
    // A press of the pointer at (x, y) in interface units, then its release.
    void Tap(ConfirmDialog& dialog, float x, float y) {
        // Pointer positions are stored as fractions of the interface's size: x is divided by 20
        // and y by 12, so (7.4, -11.6) becomes about (0.37, -0.967).
        m_input->GetDevice()->m_pointers[0][0] = qzVec3(x / 20.0f, y / 12.0f, 0.0f);
        Input({kPointerButton});
        dialog.Update(kStep);
        // The release gets its own update, so the next tap starts with the button up and counts as
        // a new press.
        Input({});
        dialog.Update(kStep);
    }
};

TEST_F(ConfirmTest, MenuClosedWithBackAtOnceAnswersNoWithoutAMoveSound) {
    ConfirmMenu menu(9.5f, 7.8f, 0.0f);
    EXPECT_EQ(menu.GetMenu()->m_pSelection->m_key, ConfirmMenu::kResult_No) << "no is the default";
    ASSERT_NE(menu.GetTitle(), nullptr);
    EXPECT_EQ(std::string(menu.GetTitle()->m_renderObject.GetText()), MenuText("confirm"));
    // Item 1 stands 3.4 to the right of the menu's x, 9.5 + 3.4 = 12.9, the same offset the cursor
    // takes when it frames yes.
    EXPECT_FLOAT_EQ(menu.GetItemText(1)->m_position.x, 12.9f);
    EXPECT_FLOAT_EQ(menu.GetItemText(2)->m_position.y, 7.8f - 2.6f - 0.4f);
    Frame(menu, {});
    Frame(menu, {kB});
    EXPECT_EQ(menu.GetResult(), ConfirmMenu::kResult_No);
    // Sound 77 belongs to backing out. A move would have added a 72, so the single entry also
    // shows that the selection never moved audibly.
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 77}}));
}

TEST_F(ConfirmTest, MenuMovesToYesWithASoundAndAcceptsIt) {
    // With the menu at the origin, the cursor's position is the bare offset of the item it frames:
    // -3.4 for no and 3.4 for yes.
    ConfirmMenu menu(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(menu.GetCursor()->m_position.x, -3.4f, 1e-5f) << "framing no";
    Frame(menu, {});
    Frame(menu, {kRight});
    EXPECT_EQ(menu.GetMenu()->m_pSelection->m_key, ConfirmMenu::kResult_Yes);
    EXPECT_NEAR(menu.GetCursor()->m_position.x, 3.4f, 1e-5f) << "framing yes";
    EXPECT_EQ(menu.GetResult(), ConfirmMenu::kResult_None);
    Frame(menu, {});
    Frame(menu, {kA});
    EXPECT_EQ(menu.GetResult(), ConfirmMenu::kResult_Yes);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 72}, {0, 78}}));
}

TEST_F(ConfirmTest, DialogTakesOnePressInsideItsFrameAndNoneWhileHidden) {
    qzLocalizedStringTable strings;
    strings.Bind(InterfaceTables::kMenuStrings);
    ConfirmDialog dialog(nullptr, 11.2f, -9.6f, -4.0f, &strings, "confirm_ok");
    TiledRectAnim* frame = dialog.GetFrame();
    EXPECT_FLOAT_EQ(frame->m_position.x, 7.2f);
    // The sum is -8.8. With x at 11.2 - 4.0 = 7.2, these are the edges the taps below are measured
    // against.
    EXPECT_FLOAT_EQ(frame->m_position.y, -9.6f + 1.6f + 0.8f - 1.6f);
    EXPECT_EQ(std::string(dialog.GetLabel()->m_renderObject.GetText()), MenuText("confirm_ok"));
    EXPECT_TRUE(frame->IsAnimating()) << "it opens";

    dialog.SetSelected(false);
    // This point lies inside the frame, so only the missing selection can keep the press out.
    Tap(dialog, 10.4f, -10.4f);
    EXPECT_FALSE(dialog.IsPressed());
    dialog.SetSelected(true);
    // The frame starts at x = 7.2, so 7.0 misses it by 0.2 and 7.4 below is 0.2 inside.
    Tap(dialog, 7.0f, -10.4f);
    EXPECT_FALSE(dialog.IsPressed()) << "left of the frame";
    Tap(dialog, 7.4f, -11.6f);
    EXPECT_TRUE(dialog.IsPressed()) << "the frame's lower-left corner";
    EXPECT_FALSE(frame->IsVisible());
    EXPECT_FALSE(dialog.GetLabel()->IsVisible());
    // The accepted press has hidden the frame and its label, so the same inside point no longer
    // adds a sound.
    Tap(dialog, 10.4f, -10.4f);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{0, 78}})) << "a second press plays nothing";
}
}  // namespace confirm_test
